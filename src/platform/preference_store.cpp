/*
 * Adds typed getters, a batch default and a lazily opened process-wide handle to the abstract
 * store, and implements two stores over an ordered vector of key-value pairs. The JSON store
 * serves reads from that vector; each change edits it, serialises the whole vector and queues the
 * bytes on a one-thread pool that rewrites the file, so writes reach disk in request order.
 * Opening reads and parses the file on that same pool. The memory store only edits its vector.
 */
#include "platform/preference_store.h"

#include "platform/atomic_file.h"
#include "platform/background_work.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent>

#include <nlohmann/json.hpp>

#include <cmath>

using ordered_json = nlohmann::ordered_json;

// Builds the message from key and type name, e.g. key "dark" and wanted "boolean" give: preference
// "dark" is not a boolean.
PrefTypeError::PrefTypeError(const QString &key, const char *wanted)
    : std::runtime_error(QStringLiteral("preference \"%1\" is not a %2").arg(key, QLatin1String(wanted)).toStdString())
{
}

namespace {

// No conversion between types: a key holding the integer 1 makes getBool throw rather than return
// true; only an absent key gives nullopt.
template <typename T>
std::optional<T> typed(const PreferenceStore &store, const QString &key, const char *wanted)
{
    const auto v = store.value(key);
    if (!v)
        return std::nullopt;
    if (const T *p = std::get_if<T>(&*v))
        return *p;
    throw PrefTypeError(key, wanted);
}

// handle is the open shared store, empty until instance() succeeds or a test installs one; opener,
// when set, replaces opening the default JSON file.
struct SharedStoreState {
    std::shared_ptr<PreferenceStore> handle;
    PreferenceStore::Opener opener;
};

SharedStoreState &sharedState()
{
    static SharedStoreState state;
    return state;
}

QCoro::Task<std::shared_ptr<PreferenceStore>> openDefaultStore()
{
    auto opening = JsonFilePreferenceStore::open(JsonFilePreferenceStore::defaultPath());
    co_return co_await std::move(opening);
}

QThreadPool &writerPool()
{
    // One thread: writes reach the disk in the order they were asked for.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool();
        p->setMaxThreadCount(1);
        // An expiry of -1 keeps the single thread alive between writes instead of letting it exit
        // when idle.
        p->setExpiryTimeout(-1);
        background_work::registerPool(p);
        return p;
    }();
    return *pool;
}

} // namespace

std::optional<bool> PreferenceStore::getBool(const QString &key) const { return typed<bool>(*this, key, "boolean"); }
std::optional<qint64> PreferenceStore::getInt(const QString &key) const { return typed<qint64>(*this, key, "integer"); }
std::optional<QString> PreferenceStore::getString(const QString &key) const { return typed<QString>(*this, key, "text"); }
std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const { return typed<QStringList>(*this, key, "text list"); }

// Accepts a stored integer as well: 3 gives 3.0; a bool or text throws, and an absent key gives
// nullopt.
std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    if (const double *d = std::get_if<double>(&*v))
        return *d;
    if (const qint64 *i = std::get_if<qint64>(&*v))
        return static_cast<double>(*i);
    throw PrefTypeError(key, "double");
}

// Applies the changes one at a time in order and keeps going after a failure: set ok, remove
// failed, set ok applies both sets and returns false.
QCoro::Task<bool> PreferenceStore::change(std::vector<PrefChange> changes)
{
    bool ok = true;
    for (PrefChange &c : changes) {
        bool done = false;
        if (c.value)
            done = co_await set(c.key, std::move(*c.value));
        else
            done = co_await remove(c.key);
        ok = done && ok;
    }
    co_return ok;
}

QCoro::Task<std::shared_ptr<PreferenceStore>> PreferenceStore::instance()
{
    // co_return hands a copy: QCoro's return_value(U&&) would move out of an
    // lvalue member and empty the shared handle.
    auto &state = sharedState();
    if (state.handle)
        co_return std::shared_ptr<PreferenceStore>(state.handle);
    auto opener = state.opener ? state.opener : PreferenceStore::Opener(openDefaultStore);
    // If opening throws, the exception leaves instance() with the handle still empty, so the next
    // call tries to open again.
    auto store = co_await opener();
    // Two overlapping first calls may both open; the first handle wins.
    if (!state.handle)
        state.handle = store;
    co_return std::shared_ptr<PreferenceStore>(state.handle);
}

std::shared_ptr<PreferenceStore> PreferenceStore::current()
{
    return sharedState().handle;
}

void PreferenceStore::setOpener(Opener opener)
{
    sharedState().opener = std::move(opener);
    // Dropping the handle makes the next instance() open through the new opener; callers already
    // holding the old store keep it alive.
    sharedState().handle.reset();
}

void PreferenceStore::setInstanceForTests(std::shared_ptr<PreferenceStore> store)
{
    sharedState().handle = std::move(store);
}

// ---------------------------------------------------------------------------

QString JsonFilePreferenceStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
}

std::optional<std::vector<std::pair<QString, PrefValue>>> JsonFilePreferenceStore::parse(const QByteArray &bytes, QStringList *skipped)
{
    // The nullptr callback and false allow_exceptions make bad JSON a discarded value instead of
    // an exception; a top-level array or number is rejected too, and both give nullopt.
    ordered_json doc = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return std::nullopt;
    std::vector<std::pair<QString, PrefValue>> out;
    out.reserve(doc.size());
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        const auto &v = it.value();
        if (v.is_boolean()) {
            out.emplace_back(key, PrefValue(v.get<bool>()));
        } else if (v.is_number_integer()) {
            // Unsigned values beyond the signed range are not ours: skip them.
            if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
                if (skipped) skipped->append(key);
                continue;
            }
            out.emplace_back(key, PrefValue(static_cast<qint64>(v.get<std::int64_t>())));
        } else if (v.is_number_float()) {
            out.emplace_back(key, PrefValue(v.get<double>()));
        } else if (v.is_string()) {
            out.emplace_back(key, PrefValue(QString::fromStdString(v.get<std::string>())));
        } else if (v.is_array() && std::all_of(v.begin(), v.end(), [](const auto &e) { return e.is_string(); })) {
            QStringList list;
            for (const auto &e : v)
                list.append(QString::fromStdString(e.get<std::string>()));
            out.emplace_back(key, PrefValue(list));
        } else if (skipped) {
            skipped->append(key);
        }
    }
    return out;
}

QByteArray JsonFilePreferenceStore::serialise(const std::vector<std::pair<QString, PrefValue>> &entries)
{
    ordered_json doc = ordered_json::object();
    // Entries are written in vector order; a repeated key would overwrite the earlier one in place
    // through doc[k].
    for (const auto &[key, value] : entries) {
        const std::string k = key.toStdString();
        std::visit([&](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>) {
                doc[k] = v.toStdString();
            } else if constexpr (std::is_same_v<T, QStringList>) {
                ordered_json arr = ordered_json::array();
                for (const auto &s : v)
                    arr.push_back(s.toStdString());
                doc[k] = std::move(arr);
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no NaN or infinity; such a value is not stored.
                if (std::isfinite(v))
                    doc[k] = v;
            } else {
                doc[k] = v;
            }
        }, value);
    }
    // Indent of one space, non-ASCII kept as UTF-8, and invalid UTF-8 replaced by U+FFFD instead
    // of throwing; the trailing newline ends the file.
    const std::string text = doc.dump(1, ' ', false, ordered_json::error_handler_t::replace);
    return QByteArray::fromStdString(text + "\n");
}

QCoro::Task<std::shared_ptr<JsonFilePreferenceStore>> JsonFilePreferenceStore::open(QString path)
{
    struct Loaded {
        bool ok = true;
        QString error;
        std::vector<std::pair<QString, PrefValue>> entries;
        QStringList skipped;
    };
    // The lambda and the future are named locals: g++ 12 destroys temporaries of a
    // co_await full-expression twice (a double free of the captured path).
    auto readFile = [path]() {
        Loaded r;
        // A missing file is not an error: ok stays true with no entries.
        if (!QFile::exists(path))
            return r;
        // Without waiting, and only a regular file: a pipe in the file's place
        // would otherwise hold the start for good.
        QString error;
        const std::optional<QByteArray> read = atomic_file::readRegular(path, &error);
        if (!read) {
            r.ok = false;
            r.error = error;
            return r;
        }
        const QByteArray &bytes = *read;
        // Whitespace counts as empty too, so a file of only a newline opens as an empty store.
        if (bytes.trimmed().isEmpty())
            return r; // an empty file is an empty store
        auto parsed = parse(bytes, &r.skipped);
        if (!parsed) {
            // Keep the damaged file for the user instead of overwriting it. If it
            // cannot be set aside, refuse to open: the next write would destroy it.
            const QString aside = path + QStringLiteral(".unreadable_") + QString::number(QDateTime::currentMSecsSinceEpoch());
            // Rename moves the file aside; when that fails a copy still preserves it, leaving the
            // original to be overwritten by the next write.
            if (!QFile::rename(path, aside) && !QFile::copy(path, aside)) {
                r.ok = false;
                r.error = QStringLiteral("the unreadable file could not be set aside");
                return r;
            }
            // "*" in skippedKeys marks that the whole file was set aside, not one key.
            r.skipped.append(QStringLiteral("*"));
            return r;
        }
        r.entries = std::move(*parsed);
        return r;
    };
    // Reading on the writer pool queues it behind any writes already submitted there.
    QFuture<Loaded> pending = QtConcurrent::run(&writerPool(), std::move(readFile));
    Loaded loaded = co_await pending;
    // The store is built only on success; on a read failure no store exists and the caller gets
    // PrefStoreError.
    if (!loaded.ok)
        throw PrefStoreError("cannot read the preference file: " + loaded.error.toStdString());
    auto store = std::shared_ptr<JsonFilePreferenceStore>(new JsonFilePreferenceStore(path));
    store->m_entries = std::move(loaded.entries);
    store->m_skipped = std::move(loaded.skipped);
    co_return store;
}

std::optional<PrefValue> JsonFilePreferenceStore::value(const QString &key) const
{
    for (const auto &[k, v] : m_entries)
        if (k == key)
            return v;
    return std::nullopt;
}

QStringList JsonFilePreferenceStore::keys() const
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(m_entries.size()));
    for (const auto &e : m_entries)
        out.append(e.first);
    return out;
}

QCoro::Task<bool> JsonFilePreferenceStore::set(QString key, PrefValue value)
{
    // JSON cannot hold NaN or infinity: refuse instead of dropping the key on disk.
    if (const double *d = std::get_if<double>(&value); d && !std::isfinite(*d))
        co_return false;
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto &e) { return e.first == key; });
    // An existing key keeps its position; a new key goes to the end, which is the order serialise
    // writes.
    if (it != m_entries.end())
        it->second = std::move(value);
    else
        m_entries.emplace_back(key, std::move(value));
    // The vector is already changed before the write; when persist returns false, memory keeps the
    // new value while the file may still hold the old one.
    co_return co_await persist();
}

QCoro::Task<bool> JsonFilePreferenceStore::remove(QString key)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto &e) { return e.first == key; });
    if (it == m_entries.end())
        co_return true;
    m_entries.erase(it);
    co_return co_await persist();
}

QCoro::Task<bool> JsonFilePreferenceStore::change(std::vector<PrefChange> changes)
{
    // Every value is checked before any change, so one non-finite double rejects the whole batch
    // with nothing applied.
    for (const PrefChange &c : changes)
        if (const double *d = c.value ? std::get_if<double>(&*c.value) : nullptr; d && !std::isfinite(*d))
            co_return false;
    // Changes apply in order and a later one for the same key wins: set a, then remove a leaves a
    // absent.
    for (PrefChange &c : changes) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto &e) { return e.first == c.key; });
        if (!c.value) {
            if (it != m_entries.end())
                m_entries.erase(it);
        } else if (it != m_entries.end()) {
            it->second = std::move(*c.value);
        } else {
            m_entries.emplace_back(c.key, std::move(*c.value));
        }
    }
    // One persist for the whole batch: a single rewrite of the file carries every change.
    co_return co_await persist();
}

QCoro::Task<bool> JsonFilePreferenceStore::persist()
{
    // Bytes and path are copied into the job now, so changes made while this write waits do not
    // alter it; they bring their own later write.
    const QByteArray bytes = serialise(m_entries);
    const QString path = m_path;
    // Named locals, not temporaries of the co_await expression (see open()).
    auto write = [path, bytes]() { return atomic_file::writeWhole(path, bytes); };
    QFuture<bool> pending = QtConcurrent::run(&writerPool(), std::move(write));
    const bool ok = co_await pending;
    co_return ok;
}

// ---------------------------------------------------------------------------

std::optional<PrefValue> MemoryPreferenceStore::value(const QString &key) const
{
    for (const auto &[k, v] : m_entries)
        if (k == key)
            return v;
    return std::nullopt;
}

QStringList MemoryPreferenceStore::keys() const
{
    QStringList out;
    for (const auto &e : m_entries)
        out.append(e.first);
    return out;
}

QCoro::Task<bool> MemoryPreferenceStore::set(QString key, PrefValue value)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto &e) { return e.first == key; });
    if (it != m_entries.end())
        it->second = std::move(value);
    else
        m_entries.emplace_back(key, std::move(value));
    co_return true;
}

QCoro::Task<bool> MemoryPreferenceStore::remove(QString key)
{
    // Removes every pair with the key; an absent key is not an error.
    std::erase_if(m_entries, [&](const auto &e) { return e.first == key; });
    co_return true;
}
