#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include "platform/preference_store.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>
#include <vector>

// One feature tip, with its title and text per language code.
struct AppTip {
    int id = 0;
    std::vector<std::pair<QString, QString>> title; // language code -> text, in asset order
    std::vector<std::pair<QString, QString>> body;

    // Throws std::invalid_argument when the object has no integer "id" or no
    // text "category".
    static AppTip fromJson(const nlohmann::ordered_json &j);
    // The entry for the language, else English, else the first one, else "".
    QString titleFor(const QString &languageCode) const;
    QString bodyFor(const QString &languageCode) const;
};

// Mirrors the tips switch for whoever shows it.
class TipsEnabledNotifier : public QObject {
    Q_OBJECT
public:
    bool value() const { return m_value; }
    void setValue(bool v);

Q_SIGNALS:
    void valueChanged(bool value);

private:
    bool m_value = true;
};

// Chooses and paces the feature tips: at most two in a seven-day window, at
// least three days apart, none before the first-time dialog was confirmed, and
// each tip once per cycle. Each holder has its own instance and tip list; the
// pacing lives in the preference store. Store failures reach the caller.
class TipsService {
public:
    explicit TipsService(QString assetPath = QStringLiteral(":/assets/tips.json"));

    static constexpr qint64 gapMs = 259200000;    // 3 days between tips
    static constexpr qint64 windowMs = 604800000; // a 7-day window
    static constexpr int tipsPerWindow = 2;

    static TipsEnabledNotifier &enabledNotifier();

    QCoro::Task<bool> isTipsEnabled();
    QCoro::Task<> enableTips();
    // The store changes enableTips makes, for a caller that writes them with
    // others in one batch (and then tells enabledNotifier itself).
    std::vector<PrefChange> enableTipsChanges() const;
    QCoro::Task<> disableTips();
    QCoro::Task<bool> shouldShowTip();
    QCoro::Task<std::optional<AppTip>> getNextTip();
    QCoro::Task<> markTipShown(int tipId);

    const QList<AppTip> &tips() const { return m_tips; }

private:
    void loadTips();
    static QList<int> parseShownIds(const std::optional<QString> &text);

    QString m_assetPath;
    QList<AppTip> m_tips;
};
