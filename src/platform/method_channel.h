#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// A named channel to native device code (serial adapters the operating system
// does not expose as sockets). No such code exists on this desktop, so every
// call fails at once; tests watch the calls through the observer.
class MethodChannel {
public:
    static inline const QString kNoNativeCode = QStringLiteral("No native code answers on this computer.");

    explicit MethodChannel(QString name) : m_name(std::move(name)) {}

    QString name() const { return m_name; }
    // The error of the call; absent would mean it succeeded (never, here).
    std::optional<QString> invoke(const QString &method, const QVariantMap &arguments = {}) const;

    // Sees every call (channel, method, arguments); tests only.
    using Observer = std::function<void(const QString &, const QString &, const QVariantMap &)>;
    static void setObserverForTests(Observer observer);

private:
    QString m_name;
};
