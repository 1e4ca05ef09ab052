#include "api_hit_counter.h"

#include "platform/clock.h"
#include "platform/preference_store.h"
#include "services/app_secrets.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace api_hit_counter_detail {

// Per-run state shared by every caller: whether each warning has shown since the last reset, and
// the function that presents warnings.
struct RunState {
    bool nearLimitWarned = false;
    bool limitWarned = false;
    ApiHitCounter::WarningPresenter presenter;
};

RunState &runState()
{
    static RunState state;
    return state;
}

// The stored values are read leniently: a value of the wrong type (a hand-edited
// file) counts as absent, so it cannot make every N2YO request fail; the next
// reset overwrites it.
qint64 storedCount(const PreferenceStore &store)
{
    const auto v = store.value(ApiHitCounter::counterKey);
    if (!v)
        return 0;
    if (const qint64 *i = std::get_if<qint64>(&*v))
        return *i;
    return 0;
}

std::optional<QString> storedText(const PreferenceStore &store, const QString &key)
{
    const auto v = store.value(key);
    if (!v)
        return std::nullopt;
    if (const QString *s = std::get_if<QString>(&*v))
        return *s;
    return std::nullopt;
}

QStringList storedList(const PreferenceStore &store, const QString &key)
{
    const auto v = store.value(key);
    if (!v)
        return {};
    if (const QStringList *l = std::get_if<QStringList>(&*v))
        return *l;
    return {};
}

double fractionOf(qint64 count)
{
    // The count as a fraction of the daily limit, clamped to 0..1, so counts past the limit still
    // read as 1.0.
    return std::clamp(double(count) / ApiHitCounter::limit, 0.0, 1.0);
}

// A write the store could not complete is a store failure for the caller.
QCoro::Task<> storeOrThrow(PreferenceStore &store, QString key, PrefValue value)
{
    // The result is named: g++ 12 never frees the frame of a coroutine that ends
    // on an `if (co_await ...)` whose branch leaves it.
    const bool stored = co_await store.set(key, std::move(value));
    if (!stored)
        throw PrefStoreError(("cannot store " + key).toStdString());
}

// 32-bit FNV-1a: each byte is XORed in, then the hash is multiplied by the FNV prime, starting
// from the caller's basis.
quint32 fnv1a(const QByteArray &bytes, quint32 basis)
{
    quint32 h = basis;
    for (char c : bytes) {
        h ^= quint32(quint8(c));
        h *= 0x01000193u;
    }
    return h;
}

} // namespace api_hit_counter_detail

void HitPercentageNotifier::setValue(double v)
{
    // Only a real change notifies listeners, so setting the same fraction twice wakes no one.
    if (v == m_value)
        return;
    m_value = v;
    notifyListeners();
}

HitPercentageNotifier &ApiHitCounter::percentageNotifier()
{
    // Deliberately never destroyed: it outlives every view that listens to it.
    static HitPercentageNotifier *notifier = new HitPercentageNotifier();
    return *notifier;
}

QString ApiHitCounter::keyFingerprint(const QString &key)
{
    // An empty key maps to an empty fingerprint rather than a hash.
    if (key.isEmpty())
        return QString();
    const QByteArray bytes = key.toUtf8();
    const quint32 a = api_hit_counter_detail::fnv1a(bytes, 0x811C9DC5u);
    const quint32 b = api_hit_counter_detail::fnv1a(bytes, 0x050C5D1Fu);
    // Two hashes of the UTF-8 bytes under different bases, each as eight zero-padded hex digits
    // after fp1:, make a 20-character text that stands for the key in the store.
    return QStringLiteral("fp1:%1%2").arg(a, 8, 16, QLatin1Char('0')).arg(b, 8, 16, QLatin1Char('0'));
}

QString ApiHitCounter::asFingerprint(const QString &stored)
{
    // Empty and already fingerprinted values pass through unchanged; anything else is taken as a
    // raw stored key and hashed, so the conversion can run on every check.
    if (stored.isEmpty() || stored.startsWith(QLatin1String("fp1:")))
        return stored;
    return keyFingerprint(stored);
}

QString ApiHitCounter::dateText(qint64 msSinceEpoch)
{
    // The UTC date as YYYY-MM-DD, so the day rolls over at UTC midnight: 0 ms gives 1970-01-01.
    const QDate d = QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString ApiHitCounter::limitWarningText()
{
    return QStringLiteral("\U0001F6AB You've reached your daily N2YO API limit");
}

QString ApiHitCounter::nearLimitWarningText()
{
    return QStringLiteral("\u26A0\uFE0F You've reached 80% of your N2YO API limit");
}

void ApiHitCounter::setWarningPresenter(WarningPresenter presenter)
{
    api_hit_counter_detail::runState().presenter = std::move(presenter);
}

void ApiHitCounter::showWarning(QObject *context, const QString &text)
{
    const auto &presenter = api_hit_counter_detail::runState().presenter;
    // Without a presenter or a context, nothing is shown.
    if (context && presenter)
        presenter(context, text, warningDurationMs);
}

void ApiHitCounter::resetRunStateForTests()
{
    auto &st = api_hit_counter_detail::runState();
    st.nearLimitWarned = false;
    st.limitWarned = false;
    percentageNotifier().setValue(0.0);
}

QCoro::Task<> ApiHitCounter::checkAndResetIfNeeded()
{
    using namespace api_hit_counter_detail;
    auto store = co_await PreferenceStore::instance();
    const QString current = keyFingerprint(co_await AppSecrets::read(QStringLiteral("n2yo_api_key")));
    // The date is taken after the key read, so a check that straddles midnight
    // compares against the day it stores.
    const QString today = dateText(Clock::instance().nowMs());

    const std::optional<QString> lastReset = storedText(*store, lastResetDateKey);
    const QString storedLast = storedText(*store, lastApiKeyKey).value_or(QString());
    const QStringList used = storedList(*store, usedApiKeysTodayKey);

    const QString last = asFingerprint(storedLast);
    QStringList migrated;
    migrated.reserve(used.size());
    for (const QString &entry : used)
        migrated.append(asFingerprint(entry));

    // The stored key and list are written back only when converting them to fingerprints changed
    // something.
    if (last != storedLast)
        co_await storeOrThrow(*store, lastApiKeyKey, last);
    if (migrated != used)
        co_await storeOrThrow(*store, usedApiKeysTodayKey, migrated);

    // A reset is due on a new day, on the first check ever, or when a different non-empty key is
    // in use.
    const bool newDay = !lastReset || *lastReset != today;
    const bool keyChanged = !current.isEmpty() && current != last;
    if (!newDay && !keyChanged)
        co_return;
    // On the same day, returning to a key already used today leaves the stored count and last key
    // as they are.
    if (keyChanged && !newDay && migrated.contains(current))
        co_return;

    co_await storeOrThrow(*store, counterKey, qint64(0));
    co_await storeOrThrow(*store, lastResetDateKey, today);
    co_await storeOrThrow(*store, lastApiKeyKey, current);
    // Same day, so a key change led here: the key joins today's list; on a new day the list starts
    // over with only the current key.
    if (lastReset && *lastReset == today) {
        if (!migrated.contains(current))
            migrated.append(current);
        co_await storeOrThrow(*store, usedApiKeysTodayKey, migrated);
    } else {
        QStringList onlyCurrent;
        onlyCurrent.append(current);
        co_await storeOrThrow(*store, usedApiKeysTodayKey, onlyCurrent);
    }

    auto &st = runState();
    // Cleared flags let both warnings show again as the fresh count climbs.
    st.nearLimitWarned = false;
    st.limitWarned = false;
    percentageNotifier().setValue(0.0);
}

QCoro::Task<> ApiHitCounter::incrementAndCheck(QObject *context)
{
    return incrementByAndCheck(context, 1);
}

QCoro::Task<> ApiHitCounter::incrementByAndCheck(QObject *context, int n)
{
    using namespace api_hit_counter_detail;
    // A zero or negative amount adds nothing and touches no stored value.
    if (n <= 0)
        co_return;
    // The context may be destroyed while the store is awaited; the guarded pointer then reads null
    // and the warning is skipped.
    const QPointer<QObject> page(context);
    auto store = co_await PreferenceStore::instance();
    // Read, add and store without a suspension in between, so two callers
    // counting at the same time both get counted.
    const qint64 count = storedCount(*store) + n;
    co_await storeOrThrow(*store, counterKey, count);

    percentageNotifier().setValue(fractionOf(count));

    auto &st = runState();
    // At most one warning per call, the limit warning first; each flag stops its warning repeating
    // until the next reset.
    if (count >= limit && !st.limitWarned) {
        st.limitWarned = true;
        if (page)
            showWarning(page, limitWarningText());
    } else if (count >= warningThreshold && !st.nearLimitWarned) {
        st.nearLimitWarned = true;
        if (page)
            showWarning(page, nearLimitWarningText());
    }
}

QCoro::Task<qint64> ApiHitCounter::getCurrentCount()
{
    auto store = co_await PreferenceStore::instance();
    co_return api_hit_counter_detail::storedCount(*store);
}

QCoro::Task<double> ApiHitCounter::getHitPercentage()
{
    const qint64 count = co_await getCurrentCount();
    co_return api_hit_counter_detail::fractionOf(count);
}
