// A save record left by a save cut short, replayed at start-up, from in-memory
// stores so that the replay runs to its end within the call.
#include "fuzz_support.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "services/settings_manager.h"

#include <QHash>

namespace {

class MemorySecrets final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const auto it = values.constFind(key);
        co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }
    QHash<QString, QString> values;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto store = std::make_shared<MemoryPreferenceStore>();
    PreferenceStore::setInstanceForTests(store);
    SecureStore::setInstance(std::make_shared<MemorySecrets>());
    // The record is stored as text; the store holds what it was given, valid UTF-8 or not.
    [](std::shared_ptr<MemoryPreferenceStore> s, QString record) -> QCoro::Task<> {
        co_await s->setBool(QStringLiteral("settings_save_in_flight"), true);
        co_await s->setString(QStringLiteral("settings_atomic_snapshot"), record);
        co_await SettingsManager::instance().recoverFromSnapshotIfNeeded();
    }(store, QString::fromUtf8(fuzzBytes(data, size)));
    PreferenceStore::setInstanceForTests(nullptr);
    SecureStore::setInstance(nullptr);
    return 0;
}
