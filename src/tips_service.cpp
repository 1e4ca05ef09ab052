/*
 * Loads feature tips from a JSON asset and paces how often one is offered, keeping the pacing
 * state in the preference store. loadTips fills the per-instance list on first use, and
 * shouldShowTip, getNextTip and markTipShown each call it before relying on the list. A caller
 * asks shouldShowTip, takes a tip from getNextTip, then records it with markTipShown, which
 * advances the last-shown time, the window count and the ids seen this cycle. The switch calls
 * keep the process-wide TipsEnabledNotifier in step with the stored value.
 */
#include "tips_service.h"

#include "platform/clock.h"
#include "platform/preference_store.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <random>
#include <stdexcept>

// The tips live in a resource of the static core library: make sure its
// initialiser is linked in and has run.
static void tips_service_initResources()
{
    // The flag makes every call after the first do nothing, so loadTips can call this before each
    // load attempt.
    static bool done = false;
    if (done)
        return;
    done = true;
    Q_INIT_RESOURCE(tips);
}

namespace tips_service_detail {

// now - stamp for a stamp read from the store, held within the range of the type
// (a damaged file may hold any integer).
qint64 elapsedSince(qint64 now, qint64 stamp)
{
    qint64 out = 0;
    // On overflow the true difference lies beyond the type, so the nearest limit is returned. For
    // now = 1 and stamp = INT64_MIN the result is the maximum, which reads as a gap and window
    // long past.
    if (__builtin_sub_overflow(now, stamp, &out))
        return stamp < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

const QString kEnabled = QStringLiteral("tips_enabled");
const QString kLastShown = QStringLiteral("tips_last_shown_ms");
const QString kWeekStart = QStringLiteral("tips_week_start_ms");
const QString kWeekCount = QStringLiteral("tips_shown_this_week_count");
const QString kShownIds = QStringLiteral("tips_shown_ids");
const QString kFirstTime = QStringLiteral("first_time_launch");

QString jsonText(const nlohmann::ordered_json &v)
{
    if (v.is_null())
        return QString();
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

std::vector<std::pair<QString, QString>> languageMap(const nlohmann::ordered_json &j, const char *key)
{
    // A plain string counts as the English entry, and an object keeps one entry per key in asset
    // order. A missing key or any other type gives a single empty English entry, so the vector is
    // never empty.
    auto it = j.find(key);
    if (it != j.end() && it->is_string())
        return {{QStringLiteral("en"), QString::fromStdString(it->get<std::string>())}};
    if (it != j.end() && it->is_object()) {
        std::vector<std::pair<QString, QString>> out;
        for (auto e = it->begin(); e != it->end(); ++e)
            out.emplace_back(QString::fromStdString(e.key()), jsonText(e.value()));
        return out;
    }
    return {{QStringLiteral("en"), QString()}};
}

QString pick(const std::vector<std::pair<QString, QString>> &map, const QString &lang)
{
    for (const auto &[code, text] : map) {
        if (code == lang)
            return text;
    }
    for (const auto &[code, text] : map) {
        if (code == QLatin1String("en"))
            return text;
    }
    return map.empty() ? QString() : map.front().second;
}

} // namespace tips_service_detail

AppTip AppTip::fromJson(const nlohmann::ordered_json &j)
{
    using namespace tips_service_detail;
    if (!j.is_object())
        throw std::invalid_argument("tip is not an object");
    auto id = j.find("id");
    if (id == j.end() || !id->is_number_integer())
        throw std::invalid_argument("tip without an integer id");
    auto category = j.find("category");
    if (category == j.end() || !category->is_string())
        throw std::invalid_argument("tip without a category");
    AppTip tip;
    tip.id = id->get<int>();
    tip.title = languageMap(j, "title");
    tip.body = languageMap(j, "body");
    return tip;
}

QString AppTip::titleFor(const QString &languageCode) const
{
    return tips_service_detail::pick(title, languageCode);
}

QString AppTip::bodyFor(const QString &languageCode) const
{
    return tips_service_detail::pick(body, languageCode);
}

void TipsEnabledNotifier::setValue(bool v)
{
    if (v == m_value)
        return;
    m_value = v;
    Q_EMIT valueChanged(v);
}

TipsService::TipsService(QString assetPath)
    : m_assetPath(std::move(assetPath))
{
}

TipsEnabledNotifier &TipsService::enabledNotifier()
{
    static TipsEnabledNotifier *notifier = new TipsEnabledNotifier(); // lives as long as the process
    return *notifier;
}

void TipsService::loadTips()
{
    // A non-empty list is never reloaded; an empty one, from a failed or empty asset, is tried
    // again on every call.
    if (!m_tips.isEmpty())
        return;
    tips_service_initResources();
    try {
        QFile file(m_assetPath);
        if (!file.open(QIODevice::ReadOnly))
            return;
        // parse, at and fromJson all throw on bad input. The catch below then leaves m_tips as it
        // was, since the list is only assigned once every element has been read, so one bad tip
        // drops them all.
        const auto doc = nlohmann::ordered_json::parse(file.readAll().toStdString());
        const auto &list = doc.at("tips");
        if (!list.is_array())
            return;
        QList<AppTip> loaded;
        for (const auto &element : list)
            loaded.append(AppTip::fromJson(element));
        m_tips = std::move(loaded);
    } catch (...) {
        // No tips this time; the next operation tries again.
    }
}

QList<int> TipsService::parseShownIds(const std::optional<QString> &text)
{
    // A missing value parses as an empty array. Parsing without exceptions marks bad text as
    // discarded, which, like any non-integer or out-of-range entry, yields an empty list rather
    // than a partial one.
    const auto j = nlohmann::ordered_json::parse(text.value_or(QStringLiteral("[]")).toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_array())
        return {};
    QList<int> ids;
    for (const auto &v : j) {
        if (!v.is_number_integer())
            return {};
        // A number beyond the range of an id is a damaged entry, not a wrapped id.
        const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
                                                 : v.get<qint64>() >= std::numeric_limits<int>::min() && v.get<qint64>() <= std::numeric_limits<int>::max();
        if (!fits)
            return {};
        ids.append(v.get<int>());
    }
    return ids;
}

QCoro::Task<bool> TipsService::isTipsEnabled()
{
    auto prefs = co_await PreferenceStore::instance();
    // An absent switch counts as on, and the notifier is brought in step with what was read.
    const bool enabled = prefs->getBool(tips_service_detail::kEnabled).value_or(true);
    enabledNotifier().setValue(enabled);
    co_return enabled;
}

QCoro::Task<> TipsService::enableTips()
{
    using namespace tips_service_detail;
    auto prefs = co_await PreferenceStore::instance();
    co_await prefs->change(enableTipsChanges());
    enabledNotifier().setValue(true);
}

std::vector<PrefChange> TipsService::enableTipsChanges() const
{
    using namespace tips_service_detail;
    // The four pacing keys are paired with nullopt; where they read back as absent, the value_or
    // defaults in shouldShowTip make the gap and window checks pass at once.
    return {{kEnabled, PrefValue(true)},
            {kLastShown, std::nullopt},
            {kWeekCount, std::nullopt},
            {kWeekStart, std::nullopt},
            {kShownIds, std::nullopt}};
}

QCoro::Task<> TipsService::disableTips()
{
    auto prefs = co_await PreferenceStore::instance();
    co_await prefs->setBool(tips_service_detail::kEnabled, false);
    enabledNotifier().setValue(false);
}

QCoro::Task<bool> TipsService::shouldShowTip()
{
    using namespace tips_service_detail;
    loadTips();
    if (m_tips.isEmpty())
        co_return false;
    auto prefs = co_await PreferenceStore::instance();
    // Only a stored false blocks here, while an absent switch allows tips. The first-time key
    // works the other way: anything but a stored false blocks, absence included.
    if (prefs->getBool(kEnabled) == std::optional<bool>(false))
        co_return false;
    if (prefs->getBool(kFirstTime) != std::optional<bool>(false))
        co_return false; // the first-time dialog has not been confirmed yet
    const qint64 now = Clock::instance().nowMs();
    // A missing last-shown time counts as 0, so with a present-day clock the gap is long past. For
    // example, a tip last shown 2 days ago gives 172800000 < gapMs, so no tip is shown.
    if (elapsedSince(now, prefs->getInt(kLastShown).value_or(0)) < gapMs)
        co_return false;
    // Once the window has run out the stored count is stale and a tip may be shown; markTipShown
    // is what starts the next window.
    if (elapsedSince(now, prefs->getInt(kWeekStart).value_or(0)) >= windowMs)
        co_return true;
    co_return prefs->getInt(kWeekCount).value_or(0) < tipsPerWindow;
}

QCoro::Task<std::optional<AppTip>> TipsService::getNextTip()
{
    loadTips();
    if (m_tips.isEmpty())
        co_return std::nullopt;
    auto prefs = co_await PreferenceStore::instance();
    const QList<int> shown = parseShownIds(prefs->getString(tips_service_detail::kShownIds));
    QList<int> candidates;
    // Candidates are the ids not yet seen this cycle, or every id when all were seen. The list is
    // therefore never empty here, which keeps the distribution bounds valid.
    for (const auto &t : m_tips) {
        if (!shown.contains(t.id))
            candidates.append(t.id);
    }
    if (candidates.isEmpty()) {
        for (const auto &t : m_tips)
            candidates.append(t.id);
    }
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<qsizetype> dist(0, candidates.size() - 1);
    const int chosen = candidates.at(dist(rng));
    for (const auto &t : m_tips) {
        if (t.id == chosen)
            co_return t;
    }
    co_return std::nullopt;
}

QCoro::Task<> TipsService::markTipShown(int tipId)
{
    using namespace tips_service_detail;
    auto prefs = co_await PreferenceStore::instance();
    const qint64 now = Clock::instance().nowMs();
    co_await prefs->setInt(kLastShown, now);

    const qint64 weekStart = prefs->getInt(kWeekStart).value_or(0);
    qint64 count = prefs->getInt(kWeekCount).value_or(0);
    if (elapsedSince(now, weekStart) < windowMs) {
        // For example, a stored count of 7 is clamped to 2 and becomes 3, and a negative one
        // becomes 1.
        count = std::clamp(count, qint64(0), qint64(tipsPerWindow)) + 1; // a damaged count cannot wrap or go negative
    } else {
        co_await prefs->setInt(kWeekStart, now);
        count = 1;
    }
    co_await prefs->setInt(kWeekCount, count);

    QList<int> shown = parseShownIds(prefs->getString(kShownIds));
    if (!shown.contains(tipId))
        shown.append(tipId);
    loadTips();
    // With 5 tips and 4 ids seen, marking the fifth makes 5 >= 5 and the list is emptied. If the
    // tips could not be loaded, m_tips is empty and the list is always emptied.
    if (shown.size() >= m_tips.size())
        shown.clear(); // every tip was seen: a new cycle begins
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (int id : shown)
        arr.push_back(id);
    co_await prefs->setString(kShownIds, QString::fromStdString(arr.dump()));
}

#include "moc_tips_service.cpp"
