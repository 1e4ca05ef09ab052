#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

// Thrown by a SecureStore when the platform store itself fails.
class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's secure credential store: texts by key. Arguments are taken by
// value: a task may outlive the caller's temporaries.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    // The stored text, nullopt when there is none; throws SecureStoreError on a store failure.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Throws SecureStoreError when the text could not be stored.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;

    static SecureStore &instance();
    // Replaces the process store (tests); nullptr restores the keychain.
    static void setInstance(std::shared_ptr<SecureStore> store);
    // The installed store's handle, so a test can put it back afterwards.
    static std::shared_ptr<SecureStore> current();
};

// The desktop keychain (Secret Service on Linux) through QtKeychain, with its
// plain-text fallback switched off.
class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Pelorin"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};
