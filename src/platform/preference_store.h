#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

// A typed value of the preference store.
using PrefValue = std::variant<bool, qint64, double, QString, QStringList>;

// One change of a batch: the key set to the value, or removed when there is none.
struct PrefChange {
    QString key;
    std::optional<PrefValue> value;
};

// Thrown by the typed getters when a key holds a value of another type.
class PrefTypeError : public std::runtime_error {
public:
    explicit PrefTypeError(const QString &key, const char *wanted);
};

// Thrown when the store cannot be opened or written.
class PrefStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The key-value preference store: typed values, key listing, removal. Reads are
// served from memory; every change is written to disk before its task completes.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    virtual std::optional<PrefValue> value(const QString &key) const = 0;
    virtual QStringList keys() const = 0;
    // Stores the value; completes once the write reached disk (false when it failed).
    // Keys by value: a task may outlive the caller's temporaries.
    virtual QCoro::Task<bool> set(QString key, PrefValue value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
    // Several changes that must reach disk together: after a crash either all
    // of them or none are there. This default makes them one by one, which is
    // enough for a store that keeps nothing on disk.
    virtual QCoro::Task<bool> change(std::vector<PrefChange> changes);

    bool contains(const QString &key) const { return value(key).has_value(); }

    // Typed reads: absent gives nullopt, another type throws PrefTypeError.
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    // Doubles accept a stored integer too (a whole number written by hand).
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    QCoro::Task<bool> setBool(const QString &key, bool v) { return set(key, PrefValue(v)); }
    QCoro::Task<bool> setInt(const QString &key, qint64 v) { return set(key, PrefValue(v)); }
    QCoro::Task<bool> setDouble(const QString &key, double v) { return set(key, PrefValue(v)); }
    QCoro::Task<bool> setString(const QString &key, const QString &v) { return set(key, PrefValue(v)); }
    QCoro::Task<bool> setStringList(const QString &key, const QStringList &v) { return set(key, PrefValue(v)); }

    // The shared store of the process: opened once, the same handle afterwards.
    // Throws PrefStoreError when it cannot be opened (a later call tries again).
    static QCoro::Task<std::shared_ptr<PreferenceStore>> instance();
    // The handle when already open, else nullptr.
    static std::shared_ptr<PreferenceStore> current();
    // Replaces how the shared store is opened (tests); resets the held handle.
    using Opener = std::function<QCoro::Task<std::shared_ptr<PreferenceStore>>()>;
    static void setOpener(Opener opener);
    static void setInstanceForTests(std::shared_ptr<PreferenceStore> store);
};

// The store as one JSON file. The file is written whole through a temporary file,
// flushed to disk and renamed over the old one, on a worker thread, in call order.
class JsonFilePreferenceStore final : public PreferenceStore, public std::enable_shared_from_this<JsonFilePreferenceStore> {
public:
    // Reads the file on a worker thread (path by value: it is used after the
    // coroutine resumes). A missing file gives an empty store; an
    // unreadable one is kept aside as "<name>.unreadable_<ms>" and the store starts empty.
    static QCoro::Task<std::shared_ptr<JsonFilePreferenceStore>> open(QString path);
    static QString defaultPath();

    std::optional<PrefValue> value(const QString &key) const override;
    QStringList keys() const override;
    QCoro::Task<bool> set(QString key, PrefValue value) override;
    QCoro::Task<bool> remove(QString key) override;
    // All changes in one rewrite of the file.
    QCoro::Task<bool> change(std::vector<PrefChange> changes) override;

    QString path() const { return m_path; }
    // Keys dropped at load because their value had no supported type.
    QStringList skippedKeys() const { return m_skipped; }

    // Parses file contents; exposed for tests and the benchmark.
    static std::optional<std::vector<std::pair<QString, PrefValue>>> parse(const QByteArray &bytes, QStringList *skipped);
    static QByteArray serialise(const std::vector<std::pair<QString, PrefValue>> &entries);

private:
    explicit JsonFilePreferenceStore(QString path) : m_path(std::move(path)) {}
    QCoro::Task<bool> persist();

    QString m_path;
    std::vector<std::pair<QString, PrefValue>> m_entries; // insertion order, kept on rewrite
    QStringList m_skipped;
    std::shared_ptr<void> m_writeChain; // serialises writes
};

// A store held only in memory.
class MemoryPreferenceStore : public PreferenceStore {
public:
    std::optional<PrefValue> value(const QString &key) const override;
    QStringList keys() const override;
    QCoro::Task<bool> set(QString key, PrefValue value) override;
    QCoro::Task<bool> remove(QString key) override;

protected:
    std::vector<std::pair<QString, PrefValue>> m_entries;
};
