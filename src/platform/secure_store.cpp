/*
 * Keeps one process-wide store, a keychain store by default, and runs each keychain operation as a
 * QtKeychain job owned by a unique_ptr for the whole coroutine, awaited through run() and judged
 * by its error code afterwards.
 */
#include "platform/secure_store.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace {
std::shared_ptr<SecureStore> &storeSlot()
{
    static std::shared_ptr<SecureStore> slot = std::make_shared<KeychainSecureStore>();
    return slot;
}

template <typename Job>
void prepare(Job *job, const QString &key)
{
    // The caller's unique_ptr deletes the job, so the job must not delete itself after finishing.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
}

// Starts the job and waits for it, also when it finishes during start().
QCoro::Task<> run(QKeychain::Job *job)
{
    bool finished = false;
    // Connected before start(): a job that finishes synchronously would emit finished before any
    // await, and waiting for it afterwards would never return.
    auto conn = QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    if (!finished) {
        auto done = qCoro(job, &QKeychain::Job::finished);
        co_await std::move(done);
    }
    QObject::disconnect(conn);
}
} // namespace

SecureStore &SecureStore::instance()
{
    return *storeSlot();
}

std::shared_ptr<SecureStore> SecureStore::current()
{
    return storeSlot();
}

void SecureStore::setInstance(std::shared_ptr<SecureStore> store)
{
    // nullptr installs a fresh keychain store, so instance() always has one to dereference.
    storeSlot() = store ? std::move(store) : std::make_shared<KeychainSecureStore>();
}

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    prepare(job.get(), key);
    co_await run(job.get());
    // A missing entry is an answer, not a failure: it reads as nullopt.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError("keychain read failed: " + job->errorString().toStdString());
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    prepare(job.get(), key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError("keychain write failed: " + job->errorString().toStdString());
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    prepare(job.get(), key);
    co_await run(job.get());
    // Deleting an entry that does not exist counts as done.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStoreError("keychain delete failed: " + job->errorString().toStdString());
}
