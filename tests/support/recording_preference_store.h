#pragma once

#include "platform/preference_store.h"

#include <QStringList>

#include <vector>

// An in-memory preference store that records every write it is asked for: a
// set or a remove is one write of one change, a batch is one write of all its
// changes. Each write also adds "write" to the journal, where a test may note
// other events to see what came first.
class RecordingPreferenceStore : public MemoryPreferenceStore {
public:
    QCoro::Task<bool> set(QString key, PrefValue value) override;
    QCoro::Task<bool> remove(QString key) override;
    QCoro::Task<bool> change(std::vector<PrefChange> changes) override;

    // The keys of one write, in the order they were given.
    static QStringList keysOf(const std::vector<PrefChange> &write);

    std::vector<std::vector<PrefChange>> writes;
    QStringList journal;
};
