/*
 * Reads and writes a fixed list of secret keys through the secure store. Any value still left in
 * the preference store is moved into the secure store and deleted from the preferences. Every
 * value read, written or migrated is registered with the redaction helper so later error texts can
 * hide it. read and write swallow store failures, while migrate lets them propagate.
 */
#include "services/app_secrets.h"

#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "utils/secret_redaction.h"

SecretKeyError::SecretKeyError(const QString &key)
    : std::invalid_argument("not one of AppSecrets.keys"), m_key(key)
{
}

const QStringList &AppSecrets::keys()
{
    static const QStringList k = {
        QStringLiteral("n2yo_api_key"),     QStringLiteral("skedwire_api_key"), QStringLiteral("vellox_api_key"),
        QStringLiteral("aprs_is_passcode"), QStringLiteral("rig_password"),     QStringLiteral("rotor_password"),
        QStringLiteral("rig_kns_default_password"),
    };
    return k;
}

void AppSecrets::check(const QString &key)
{
    if (!keys().contains(key))
        throw SecretKeyError(key);
}

// The secure store wins; the preference store is consulted only when it has nothing, and a
// non-text preference value counts as missing. The legacy value is written to the secure store
// before being removed, so a failure between the steps leaves it in both stores, not in neither.
QCoro::Task<QString> AppSecrets::read(QString key)
{
    check(key);
    try {
        if (auto stored = co_await SecureStore::instance().read(key)) {
            secret_redaction::remember(*stored);
            co_return *stored;
        }
        auto prefs = co_await PreferenceStore::instance();
        const auto legacy = prefs->value(key);
        if (!legacy)
            co_return QString();
        const QString *text = std::get_if<QString>(&*legacy);
        if (!text)
            co_return QString();
        const QString value = *text;
        secret_redaction::remember(value);
        co_await SecureStore::instance().write(key, value);
        co_await prefs->remove(key);
        co_return value;
    } catch (const std::exception &) {
        // An unreadable secret is the same as a missing one.
        co_return QString();
    }
}

QCoro::Task<bool> AppSecrets::write(QString key, QString value)
{
    check(key);
    // Held from now on, whether or not the store takes it: the value is in memory.
    secret_redaction::remember(value);
    try {
        co_await SecureStore::instance().write(key, value);
    } catch (const std::exception &) {
        co_return false;
    }
    try {
        auto prefs = co_await PreferenceStore::instance();
        if (prefs->contains(key))
            co_await prefs->remove(key);
    } catch (const std::exception &) {
        // The secret itself is stored; a stale copy is moved again at the next start.
    }
    co_return true;
}

// A remove reporting false throws instead of counting, so the count covers only keys actually gone
// from the preference store.
QCoro::Task<int> AppSecrets::migrate()
{
    auto prefs = co_await PreferenceStore::instance();
    int moved = 0;
    for (const QString &key : keys()) {
        const auto legacy = prefs->value(key);
        if (!legacy)
            continue;
        const QString *text = std::get_if<QString>(&*legacy);
        if (!text)
            continue;
        secret_redaction::remember(*text);
        co_await SecureStore::instance().write(key, *text);
        if (!co_await prefs->remove(key))
            throw PrefStoreError("cannot remove a secret from the preference store");
        ++moved;
    }
    co_return moved;
}

QCoro::Task<> AppSecrets::purgeIfFreshInstall()
{
    co_return;
}
