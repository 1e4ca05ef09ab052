#pragma once

#include "platform/secure_store.h"

#include <QMap>

// An in-memory secure store; can be told to refuse reads or writes.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

    QMap<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
};
