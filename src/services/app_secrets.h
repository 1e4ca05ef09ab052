#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <stdexcept>

// Thrown when a key is not one of the secret keys: a programming error.
class SecretKeyError : public std::invalid_argument {
public:
    explicit SecretKeyError(const QString &key);
    QString argumentName() const { return QStringLiteral("key"); }
    QString invalidValue() const { return m_key; }

private:
    QString m_key;
};

// The only way to read or write the secret keys. They live in the secure
// credential store; a value still found in the preference store is moved
// there on first read (or by migrate) and removed from the preference store.
class AppSecrets {
public:
    static const QStringList &keys();

    // Throws SecretKeyError ("not one of AppSecrets.keys") for any other key.
    static void check(const QString &key);

    // The secret, or empty text when it is missing or cannot be read. Arguments
    // are taken by value: the coroutine outlives its caller's temporaries.
    static QCoro::Task<QString> read(QString key);
    // Stores the secret. Returns false when the secure store refused it, so the
    // caller can tell the user it was not saved; it never throws for a store failure.
    static QCoro::Task<bool> write(QString key, QString value);
    // Moves secrets left in the preference store into the secure store; returns
    // how many moved. A store failure propagates.
    static QCoro::Task<int> migrate();
    // Nothing to purge on this platform.
    static QCoro::Task<> purgeIfFreshInstall();
};
