/*
 * Records each write request before handing it to the in-memory base store, so a test sees the
 * write even when the store refuses it. Each single set or remove, and each batch, appends one
 * entry to writes and one "write" to the journal; keysOf reads the keys back out of one entry.
 */
#include "support/recording_preference_store.h"

QCoro::Task<bool> RecordingPreferenceStore::set(QString key, PrefValue value)
{
    writes.push_back({{key, value}});
    journal << QStringLiteral("write");
    const bool done = co_await MemoryPreferenceStore::set(key, value);
    co_return done;
}

QCoro::Task<bool> RecordingPreferenceStore::remove(QString key)
{
    // A remove is recorded as one change with no value, the same shape change() applies as a
    // removal.
    writes.push_back({{key, std::nullopt}});
    journal << QStringLiteral("write");
    const bool done = co_await MemoryPreferenceStore::remove(key);
    co_return done;
}

QCoro::Task<bool> RecordingPreferenceStore::change(std::vector<PrefChange> changes)
{
    writes.push_back(changes);
    journal << QStringLiteral("write");
    bool ok = true;
    // The base class's own set and remove, so the batch counts once.
    for (PrefChange &c : changes) {
        // One co_await per statement: g++ 12 mishandles them inside a conditional expression.
        bool done = false;
        if (c.value)
            done = co_await MemoryPreferenceStore::set(c.key, *c.value);
        else
            done = co_await MemoryPreferenceStore::remove(c.key);
        // ok turns false at the first refused change, but the later changes are still applied.
        ok = ok && done;
    }
    co_return ok;
}

QStringList RecordingPreferenceStore::keysOf(const std::vector<PrefChange> &write)
{
    QStringList out;
    for (const PrefChange &c : write)
        out << c.key;
    return out;
}
