#include "support/memory_secure_store.h"

QCoro::Task<std::optional<QString>> MemorySecureStore::read(const QString &key)
{
    if (failReads)
        throw SecureStoreError("secure store unavailable");
    auto it = values.constFind(key);
    if (it == values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(const QString &key, const QString &value)
{
    if (failWrites)
        throw SecureStoreError("secure store refused the write");
    values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(const QString &key)
{
    if (failWrites)
        throw SecureStoreError("secure store refused the removal");
    values.remove(key);
    co_return;
}
