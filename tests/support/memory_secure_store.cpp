/*
 * Keeps secure-store entries in the public values map. Setting failReads or failWrites makes the
 * coroutines throw SecureStoreError instead, so tests can check how callers handle a failing
 * store.
 */
#include "support/memory_secure_store.h"

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    if (failReads)
        throw SecureStoreError("secure store unavailable");
    auto it = values.constFind(key);
    // A missing key gives nullopt, not an error.
    if (it == values.constEnd())
        co_return std::nullopt;
    co_return QString(*it); // a copy: co_return moves from what it is given
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    if (failWrites)
        throw SecureStoreError("secure store refused the write");
    values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    if (failWrites)
        throw SecureStoreError("secure store refused the removal");
    values.remove(key);
    co_return;
}
