#include "aprs_callsign_changed_notifier.h"
#include "callsign_changed_notifier.h"
#include "globaldata.h"
#include "location_settings_notifier.h"
#include "platform/preference_store.h"
#include "platform/secure_store.h"
#include "rig_control/geo_transverter.h"
#include "satellite_settings_notifier.h"
#include "settings_page.h"
#include "support/memory_secure_store.h"
#include "support/scoped_stores.h"
#include "support/test_support.h"
#include "theme_notifier.h"
#include "widgets/app_snackbar.h"
#include "zaro_zeroduz_notifier.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Passes everything to the real file store and records the keys written or removed.
class RecordingStore : public PreferenceStore {
public:
    explicit RecordingStore(std::shared_ptr<PreferenceStore> inner) : m_inner(std::move(inner)) {}
    std::optional<PrefValue> value(const QString &key) const override { return m_inner->value(key); }
    QStringList keys() const override { return m_inner->keys(); }
    QCoro::Task<bool> set(QString key, PrefValue value) override
    {
        writes << key;
        return m_inner->set(key, std::move(value));
    }
    QCoro::Task<bool> remove(QString key) override
    {
        removed << key;
        return m_inner->remove(key);
    }
    // The product keys written, without the save bracket's own bookkeeping.
    QStringList settingWrites() const
    {
        QStringList out;
        for (const QString &k : writes)
            if (k != QLatin1String("settings_save_in_flight") && k != QLatin1String("settings_atomic_snapshot"))
                out << k;
        return out;
    }

    QStringList writes;
    QStringList removed;

private:
    std::shared_ptr<PreferenceStore> m_inner;
};

// Runs the event loop for a while (no timing is asserted).
void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void typeText(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &release);
    }
}

template <typename Pred>
bool waitUntil(Pred pred, int rounds = 2000)
{
    for (int i = 0; i < rounds && !pred(); ++i)
        pump(2);
    return pred();
}

class SettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GlobalData::resetToDefaults();
        SettingsPage::setRememberAnswerForTests(false);
        ASSERT_TRUE(dir.isValid());
        auto file = runTask(JsonFilePreferenceStore::open(dir.filePath(QStringLiteral("prefs.json"))));
        store = std::make_shared<RecordingStore>(file);
        secure = std::make_shared<MemorySecureStore>();
        stores.emplace(store, secure);
    }
    void TearDown() override
    {
        host.reset();
        QCoreApplication::processEvents();
        SettingsPage::setRememberAnswerForTests(std::nullopt);
        stores.reset();
        GlobalData::resetToDefaults();
    }

    void put(const QString &key, PrefValue v) { runTask<bool>(store->set(key, std::move(v))); }

    SettingsPage *open()
    {
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        page = new SettingsPage(true, host.get());
        layout->addWidget(page);
        host->resize(700, 900);
        snacks = AppSnackBarHost::install(host.get());
        EXPECT_TRUE(waitUntil([&] { return page->loaded() || page->loadFailed(); }));
        store->writes.clear();
        store->removed.clear();
        return page;
    }

    void save() { runTask(page->saveChanges()); }

    QString snack() const
    {
        auto *bar = snacks ? snacks->currentBar() : nullptr;
        return bar ? bar->message() : QString();
    }

    QTemporaryDir dir;
    std::shared_ptr<RecordingStore> store;
    std::shared_ptr<MemorySecureStore> secure;
    std::optional<ScopedStores> stores;
    std::unique_ptr<QWidget> host;
    SettingsPage *page = nullptr;
    AppSnackBarHost *snacks = nullptr;
};

TEST_F(SettingsPageTest, EmptyStoreShowsEveryDefault)
{
    open();
    ASSERT_TRUE(page->loaded());
    EXPECT_EQ(page->field("rig_port")->text(), "4532");
    EXPECT_EQ(page->field("rotor_port")->text(), "4533");
    EXPECT_EQ(page->field("rotor_min_az")->text(), "0");
    EXPECT_EQ(page->field("rotor_max_az")->text(), "360");
    EXPECT_EQ(page->field("rotor_max_el")->text(), "90");
    EXPECT_EQ(page->field("rig_usb_port_index")->text(), "");
    EXPECT_EQ(page->field("rig_geo_tx_lo_mhz")->text(), "");
    EXPECT_EQ(page->languageCode(), "en");
    for (const auto &entry : page->satelliteSelection())
        EXPECT_FALSE(entry.second) << entry.first.toStdString();
    EXPECT_EQ(page->satelliteSelection().size(), 101u);
}

TEST_F(SettingsPageTest, LoadFollowedBySaveWritesNothing)
{
    put("default_email", QStringLiteral("ops@example.org"));
    put("default_callsign", QStringLiteral("Z9QXV"));
    put("min_pass_angle", 30.0);
    put("rig_usb_port_index", qint64(-1));
    put("rotor_max_az", 360.0);
    put("rotor_min_az", 12.5);
    put("rig_geo_rx_lo_mhz", 9750.0);
    put("sat_ISS", true);
    secure->values.insert("n2yo_api_key", "ABCDEF-123456-GHIJKL-7890");
    open();
    EXPECT_EQ(page->field("rotor_min_az")->text(), "12.5");
    EXPECT_EQ(page->field("rig_geo_rx_lo_mhz")->text(), "9750");
    save();
    EXPECT_TRUE(store->writes.isEmpty()) << store->writes.join(",").toStdString();
}

TEST_F(SettingsPageTest, TypingAndMovingFocusWritesOneKeyOnce)
{
    open();
    host->show();
    QApplication::setActiveWindow(host.get());
    QLineEdit *call = page->field("default_callsign");
    QLineEdit *grid = page->field("default_grid_location");
    call->setFocus();
    ASSERT_TRUE(waitUntil([&] { return call->hasFocus(); }));
    typeText(call, "z9qxv");
    pump(20);
    EXPECT_TRUE(store->writes.isEmpty()) << "typing alone saves nothing";
    EXPECT_EQ(call->text(), "Z9QXV");
    grid->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !store->settingWrites().isEmpty() && !page->saving(); }));
    pump(20);
    EXPECT_EQ(store->settingWrites(), QStringList{"default_callsign"});
    EXPECT_EQ(store->value("default_callsign"), PrefValue(QStringLiteral("Z9QXV")));
    EXPECT_EQ(snack(), "Details saved");
}

// Each change fires exactly the notifiers of its keys, in the save's order.
struct NotifierCase {
    const char *name;
    std::function<void(SettingsPage *)> change;
    QStringList fired;
};

TEST_F(SettingsPageTest, EachNotifierFiresForItsKeysAndNoOther)
{
    const std::vector<NotifierCase> cases = {
        {"grid", [](SettingsPage *p) { p->field("default_grid_location")->setText("JO62QM"); }, {"satellite", "location"}},
        {"callsign", [](SettingsPage *p) { p->field("default_callsign")->setText("Z9QXV"); }, {"zaro", "callsign"}},
        {"email", [](SettingsPage *p) { p->field("default_email")->setText("ops@example.org"); }, {}},
        {"angle", [](SettingsPage *p) { p->setMinPassAngle(12); }, {"satellite"}},
        {"satellite", [](SettingsPage *p) { p->setSatellite("ISS", true); }, {"satellite"}},
        {"n2yo key", [](SettingsPage *p) { p->field("n2yo_api_key")->setText("ABCDEF-123456-GHIJKL-7890"); }, {"satellite"}},
        {"skedwire key", [](SettingsPage *p) { p->field("skedwire_api_key")->setText("sk-123"); }, {}},
        {"language", [](SettingsPage *p) { p->chooseLanguage("de"); }, {"theme"}},
        {"aprs passcode", [](SettingsPage *p) { p->field("aprs_is_passcode")->setText("12345"); }, {"aprs"}},
    };
    open();
    QStringList fired;
    QObject context;
    auto listen = [&](ChangeNotifier &n, const char *name) {
        QObject::connect(&n, &ChangeNotifier::changed, &context, [&fired, name] { fired << QString::fromLatin1(name); });
    };
    listen(SatelliteSettingsNotifier::instance(), "satellite");
    listen(ZaroZeroduzNotifier::instance(), "zaro");
    listen(LocationSettingsNotifier::instance(), "location");
    listen(CallsignChangedNotifier::instance(), "callsign");
    listen(ThemeNotifier::instance(), "theme");
    listen(AprsCallsignChangedNotifier::instance(), "aprs");
    for (const NotifierCase &c : cases) {
        fired.clear();
        c.change(page);
        save();
        EXPECT_EQ(fired, c.fired) << c.name;
    }
    GlobalData::languageCode = QStringLiteral("en");
}

TEST_F(SettingsPageTest, ResetWritesDefaultsAndKeepsTheKeptKeys)
{
    put("default_callsign", QStringLiteral("Z9QXV"));
    put("default_email", QStringLiteral("ops@example.org"));
    put("default_grid_location", QStringLiteral("JO62QM"));
    put("previous_callsigns", QStringList{"Z9AAA"});
    put("sat_ISS", true);
    put("min_pass_angle", 20.0);
    put("dark_mode_enabled", true);
    put("rig_host", QStringLiteral("10.0.0.5"));
    put("rotor_port", qint64(4600));
    put("language_code", QStringLiteral("de"));
    put("collapsible_qso_list", false);
    put("sstv_last_shift", qint64(3));
    secure->values.insert("n2yo_api_key", "ABCDEF-123456-GHIJKL-7890");
    secure->values.insert("rig_password", "secret");
    open();
    runTask(page->resetConfirmed());
    EXPECT_EQ(store->value("default_callsign"), PrefValue(QString()));
    EXPECT_EQ(store->value("default_email"), PrefValue(QString()));
    EXPECT_EQ(store->value("previous_callsigns"), PrefValue(QStringList()));
    EXPECT_EQ(store->value("sat_ISS"), PrefValue(false));
    EXPECT_EQ(store->value("min_pass_angle"), PrefValue(0.0));
    EXPECT_EQ(store->value("dark_mode_enabled"), PrefValue(false));
    EXPECT_EQ(secure->values.value("n2yo_api_key"), "");
    EXPECT_FALSE(store->value("sstv_last_shift").has_value());
    // Kept: rig, rotator, language and QSO-list layout.
    EXPECT_EQ(store->value("rig_host"), PrefValue(QStringLiteral("10.0.0.5")));
    EXPECT_EQ(store->value("rotor_port"), PrefValue(qint64(4600)));
    EXPECT_EQ(store->value("language_code"), PrefValue(QStringLiteral("de")));
    EXPECT_EQ(store->value("collapsible_qso_list"), PrefValue(false));
    EXPECT_EQ(secure->values.value("rig_password"), "secret");
    for (const QString &k : store->writes)
        EXPECT_FALSE(k.startsWith("rig_") || k.startsWith("rotor_") || k == "language_code") << k.toStdString();
    EXPECT_TRUE(page->loaded());
    EXPECT_EQ(snack(), "Settings reset to defaults and saved successfully!");
    // The page now matches the store: nothing is left to save.
    store->writes.clear();
    save();
    EXPECT_TRUE(store->writes.isEmpty()) << store->writes.join(",").toStdString();
}

TEST_F(SettingsPageTest, ValidatorMessagesWordForWord)
{
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> cases = {
        {SettingsPage::validateEmail("not-an-address"), QString("Please enter a valid email address")},
        {SettingsPage::validateEmail("ops@example"), QString("Please enter a valid email address")},
        {SettingsPage::validateEmail("ops@example.org\nx"), QString("Please enter a valid email address")},
        {SettingsPage::validateEmail("  "), std::nullopt},
        {SettingsPage::validateEmail("OPS@EXAMPLE.ORG"), std::nullopt},
        {SettingsPage::validateApiKey("123456789"), QString("API key seems too short")},
        {SettingsPage::validateApiKey("ABCDEFGHIJ"), QString("API key format should contain dashes (-)")},
        {SettingsPage::validateApiKey(""), std::nullopt},
        {SettingsPage::validateApiKey("ABCDE-FGHIJ"), std::nullopt},
        {geo_transverter::validateGeoLoMHz("2400", 2400), QString("LO must be below 2400.000 MHz")},
        {geo_transverter::validateGeoLoMHz("10489.5", 10489.5), QString("LO must be below 10489.500 MHz")},
        {geo_transverter::validateGeoLoMHz("-1", 2400), QString("LO in MHz, e.g. 9750")},
        {geo_transverter::validateGeoLoMHz("abc", 2400), QString("LO in MHz, e.g. 9750")},
        {geo_transverter::validateGeoLoMHz("2399.999", 2400), std::nullopt},
        {geo_transverter::validateGeoLoMHz("0", 2400), std::nullopt},
        {geo_transverter::validateGeoLoMHz("", 2400), std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].first, cases[i].second) << i;
}

TEST_F(SettingsPageTest, InvalidFieldKeepsStoredValueAndWarnsOnce)
{
    secure->values.insert("n2yo_api_key", "ABCDEF-123456-GHIJKL-7890");
    open();
    page->field("n2yo_api_key")->setText("123456789");
    save();
    EXPECT_EQ(secure->values.value("n2yo_api_key"), "ABCDEF-123456-GHIJKL-7890");
    EXPECT_EQ(snack(), "N2YO API Key was not saved — API key seems too short");
    EXPECT_EQ(page->findChild<QLabel *>("n2yo_api_key_message")->text(), "API key seems too short");
    // The same text is not reported again.
    snacks->hideCurrent();
    pump(300);
    save();
    EXPECT_EQ(snack(), "");

    page->field("default_email")->setText("bad@");
    save();
    EXPECT_EQ(snack(), "Email Address was not saved — Please enter a valid email address");
    EXPECT_FALSE(store->value("default_email").has_value());
}

TEST_F(SettingsPageTest, HostileTextIsNeverStoredUncheckedAndNothingCrashes)
{
    const QStringList hostile = {
        QStringLiteral("ops@example.org\nBcc: x@y.zz"), QStringLiteral("ops\r@example.org"),
        QStringLiteral("ops@exa\u0001mple.org"), QStringLiteral("\u202Egro.elpmaxe@spo"),
        QStringLiteral("ops@example.org\u200F"), QString(10000, QLatin1Char('a')) + QStringLiteral("@example.org\t"),
        QStringLiteral("ABCDE-\u200FFGHIJ"), QStringLiteral("ABCDE-FGHIJ\nKLM"), QStringLiteral("ABC\u0000DE-FGHIJ"),
        QString(10000, QLatin1Char('-')) + QStringLiteral("\u202E"),
    };
    secure->values.insert("n2yo_api_key", "ABCDEF-123456-GHIJKL-7890");
    open();
    for (const QString &text : hostile) {
        for (const char *key : {"default_email", "n2yo_api_key", "default_callsign", "default_grid_location"}) {
            page->field(key)->setText(text);
            save();
        }
        const QString storedEmail = store->value("default_email") ? std::get<QString>(*store->value("default_email")) : QString();
        const QString storedKey = secure->values.value("n2yo_api_key");
        EXPECT_FALSE(SettingsPage::validateEmail(storedEmail).has_value()) << storedEmail.left(40).toStdString();
        EXPECT_FALSE(SettingsPage::validateApiKey(storedKey).has_value()) << storedKey.left(40).toStdString();
        EXPECT_EQ(storedKey, "ABCDEF-123456-GHIJKL-7890");
    }
    EXPECT_TRUE(page->loaded());
}

TEST_F(SettingsPageTest, UnreadableStoreRefusesEverySave)
{
    put("dark_mode_enabled", QStringLiteral("yes"));
    open();
    ASSERT_TRUE(page->loadFailed());
    EXPECT_FALSE(page->loaded());
    pump(20);
    EXPECT_TRUE(snack().startsWith("Error loading settings: ")) << snack().toStdString();
    page->field("default_callsign")->setText("Z9QXV");
    page->setSatellite("ISS", true);
    save();
    EXPECT_EQ(snacks->queuedCount() + (snack().isEmpty() ? 0 : 1) >= 1, true);
    pump(20);
    runTask(SettingsPage::finishPendingSaves());
    EXPECT_TRUE(store->writes.isEmpty()) << store->writes.join(",").toStdString();
    EXPECT_FALSE(store->value("default_callsign").has_value());
}

TEST_F(SettingsPageTest, KeychainRefusalSaysNotSavedAndRetriesLater)
{
    open();
    secure->failWrites = true;
    page->field("skedwire_api_key")->setText("sk-live-123");
    save();
    EXPECT_EQ(snack(), "Skedwire API Key was not saved — the keychain refused it");
    EXPECT_FALSE(page->savedState().contains("skedwire_api_key") &&
                 page->savedState()["skedwire_api_key"] == "sk-live-123");
    secure->failWrites = false;
    save();
    EXPECT_EQ(secure->values.value("skedwire_api_key"), "sk-live-123");
}

TEST_F(SettingsPageTest, QuittingRightAfterAnEditLosesNothing)
{
    open();
    page->field("default_callsign")->setText("Z9QXV");
    page->setSatellite("AO-91", true);
    // No turn of the event loop in between: the exit path starts the save itself.
    runTask(SettingsPage::finishPendingSaves());
    EXPECT_EQ(store->value("default_callsign"), PrefValue(QStringLiteral("Z9QXV")));
    EXPECT_EQ(store->value("sat_AO-91"), PrefValue(true));
}

TEST_F(SettingsPageTest, ClosingThePageSavesItsValues)
{
    open();
    page->field("default_email")->setText("ops@example.org");
    delete page;
    page = nullptr;
    runTask(SettingsPage::finishPendingSaves());
    // The e-mail field upper-cases what it is given, as it does while typing.
    EXPECT_EQ(store->value("default_email"), PrefValue(QStringLiteral("OPS@EXAMPLE.ORG")));
}

TEST_F(SettingsPageTest, RememberDialogKeepsTheOldCallsign)
{
    put("default_callsign", QStringLiteral("Z9AAA"));
    SettingsPage::setRememberAnswerForTests(true);
    open();
    page->field("default_callsign")->setText("Z9BBB");
    save();
    EXPECT_EQ(store->value("previous_callsigns"), PrefValue(QStringList{"Z9AAA"}));
    EXPECT_EQ(page->previousCallsigns(), QStringList{"Z9AAA"});
    store->writes.clear();
    save();
    EXPECT_TRUE(store->writes.isEmpty());
}

TEST_F(SettingsPageTest, GridShowsAHundredRowsAndAllOffReachesEverySatellite)
{
    open();
    const QStringList rows = page->gridSatellites();
    EXPECT_EQ(rows.size(), 100);
    EXPECT_FALSE(rows.contains("Silent-Ghost"));
    page->setAllSatellites(true);
    page->toggleSatelliteFilter("FM");
    EXPECT_LT(page->gridSatellites().size(), 101);
    page->findChild<QPushButton *>("allOff")->click();
    for (const auto &entry : page->satelliteSelection())
        EXPECT_FALSE(entry.second) << entry.first.toStdString();
    page->toggleSatelliteFilter("FM");
    EXPECT_FALSE(page->satelliteFilter().has_value());
}

TEST_F(SettingsPageTest, EasyViewAppliesOnlyOnApply)
{
    open();
    QDialog *dialog = page->showSatelliteAccessibilityDialog();
    dialog->findChild<QPushButton *>("easyAllOn")->click();
    dialog->findChild<QPushButton *>("easyCancel")->click();
    pump(10);
    for (const auto &entry : page->satelliteSelection())
        EXPECT_FALSE(entry.second);
    dialog = page->showSatelliteAccessibilityDialog();
    EXPECT_NE(dialog->findChild<QCheckBox *>("easy_Silent-Ghost"), nullptr);
    dialog->findChild<QPushButton *>("easyAllOn")->click();
    dialog->findChild<QPushButton *>("easyApply")->click();
    ASSERT_TRUE(waitUntil([&] { return store->settingWrites().size() >= 101 && !page->saving(); }));
    EXPECT_EQ(store->settingWrites().size(), 101);
    for (const auto &entry : page->satelliteSelection())
        EXPECT_TRUE(entry.second);
}

TEST_F(SettingsPageTest, SettingsMapFallbacks)
{
    EXPECT_EQ(SettingsPage::parseRigPort("0"), 4532);
    EXPECT_EQ(SettingsPage::parseRigPort("65536"), 4532);
    EXPECT_EQ(SettingsPage::parseRigPort("abc"), 4532);
    EXPECT_EQ(SettingsPage::parseRotorPort("65536"), 4533);
    EXPECT_EQ(SettingsPage::parseRotorPort(" 4600 "), 4600);
    EXPECT_EQ(SettingsPage::parseRotorDeg("-", 7.0), 7.0);
    EXPECT_EQ(SettingsPage::parseRotorDeg("720", 7.0), 720.0);
    EXPECT_EQ(SettingsPage::fmtDeg(360.0), "360");
    EXPECT_EQ(SettingsPage::fmtDeg(12.5), "12.5");
}

} // namespace
