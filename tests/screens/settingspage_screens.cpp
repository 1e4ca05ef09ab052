/*
 * Registers the settings page, its dialogs and its rig, rotator and Advanced sections with the
 * screens runner. Each page builder first copies the variant's theme and language, plus sample
 * values, into the in-memory preference store, then builds a SettingsPage and pumps events until
 * it reports that it has loaded. The rig and rotator screens point the services at test doubles
 * that answer at once, reset the connection preferences, optionally run a test, and scroll to the
 * end. The Advanced screen follows each change of the scroll range to keep its header in view. The
 * dialog builders turn off delete-on-close because the runner deletes the returned widget itself.
 */
#include "screens.h"

#include "globaldata.h"
#include "platform/preference_store.h"
#include "settings/settings_dialogs.h"
#include "settings_page.h"

#include "services/rig_service.h"
#include "services/rotor_service.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// The page reads the appearance from the store, so the store holds the variant's.
void seedStore()
{
    // With no current store, nothing is seeded and the page is built from whatever it reads.
    auto store = PreferenceStore::current();
    if (!store)
        return;
    // These come from the globals the runner sets for each variant, so the page's stored
    // appearance matches the variant being rendered.
    store->set(QStringLiteral("dark_mode_enabled"), PrefValue(GlobalData::darkModeEnabled));
    store->set(QStringLiteral("language_code"), PrefValue(GlobalData::languageCode));
    store->set(QStringLiteral("default_callsign"), PrefValue(QStringLiteral("Z9QXV")));
    store->set(QStringLiteral("default_grid_location"), PrefValue(QStringLiteral("JO62qm")));
    store->set(QStringLiteral("min_pass_angle"), PrefValue(15.0));
    for (const char *sat : {"ISS", "AO-91", "SO-50", "RS-44"})
        store->set(QStringLiteral("sat_") + QString::fromLatin1(sat), PrefValue(true));
}

SettingsPage *loadedPage()
{
    seedStore();
    auto *page = new SettingsPage(true);
    // Pumps at most 200 passes; a page that has not loaded by then is still rebuilt and returned.
    for (int i = 0; i < 200 && !page->loaded(); ++i)
        QCoreApplication::processEvents();
    page->rebuild();
    return page;
}

// Accepts any settings_dialogs show function and opens the dialog with no parent.
QWidget *dialogOver(QDialog *(*show)(QWidget *))
{
    QDialog *d = show(nullptr);
    // The runner owns and deletes the returned widget; with the flag on, closing the dialog would
    // also schedule its deletion.
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    return d;
}

const screens::Registrar page({QStringLiteral("settings_page"), QSize(720, 1500), [] {
    return static_cast<QWidget *>(loadedPage());
}});

const screens::Registrar easyView({QStringLiteral("settings_easy_view"), QSize(460, 760), [] {
    SettingsPage *p = loadedPage();
    // The dialog is opened from a loaded page, so it sees the store that seedStore filled.
    QDialog *d = p->showSatelliteAccessibilityDialog();
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    return static_cast<QWidget *>(d);
}});

const screens::Registrar reset({QStringLiteral("settings_reset_dialog"), QSize(440, 480), [] {
    return static_cast<QWidget *>(settings_dialogs::buildResetDialog(nullptr));
}});

const screens::Registrar resetLargeText({QStringLiteral("settings_reset_dialog_text_1_4"), QSize(440, 0), [] {
    // The application font and fontScale are raised only while the dialog is built, and both are
    // restored before it is returned, so its layout and its own height are set at the larger text.
    // Because the Screen's fontScale is also 1.4, the runner raises the text again after showing
    // it; a 10 pt font becomes 14 pt.
    GlobalData::fontScale = 1.4;
    QFont scaled = QApplication::font();
    const QFont plain = scaled;
    scaled.setPointSizeF(plain.pointSizeF() * 1.4);
    QApplication::setFont(scaled);
    QWidget *dialog = settings_dialogs::buildResetDialog(nullptr);
    QApplication::setFont(plain);
    GlobalData::fontScale = 1.0;
    return dialog;
}, 1.4});

const screens::Registrar remember({QStringLiteral("settings_remember_callsign"), QSize(440, 260), [] {
    return static_cast<QWidget *>(settings_dialogs::buildRememberCallsignDialog(nullptr, QStringLiteral("Z9AAA"), QStringLiteral("Z9QXV")));
}});

// Each info dialog goes through dialogOver, so all of them render with no parent and without
// delete-on-close.
const screens::Registrar grid({QStringLiteral("settings_info_grid"), QSize(420, 360), [] { return dialogOver(settings_dialogs::showGridLocationInfoDialog); }});
const screens::Registrar api({QStringLiteral("settings_info_api"), QSize(420, 340), [] { return dialogOver(settings_dialogs::showApiInfoDialog); }});
const screens::Registrar angle({QStringLiteral("settings_info_min_angle"), QSize(420, 300), [] { return dialogOver(settings_dialogs::showMinAngleInfoDialog); }});
const screens::Registrar tips({QStringLiteral("settings_info_tips"), QSize(420, 300), [] { return dialogOver(settings_dialogs::showTipsInfoDialog); }});
const screens::Registrar aprs({QStringLiteral("settings_info_aprs"), QSize(460, 760), [] { return dialogOver(settings_dialogs::showAprsInfoDialog); }});
const screens::Registrar rig({QStringLiteral("settings_info_rig"), QSize(460, 760), [] { return dialogOver(settings_dialogs::showRigInfoDialog); }});
const screens::Registrar rotor({QStringLiteral("settings_info_rotor"), QSize(460, 420), [] { return dialogOver(settings_dialogs::showRotorInfoDialog); }});
const screens::Registrar rigRotor({QStringLiteral("settings_info_rig_rotor"), QSize(460, 280), [] { return dialogOver(settings_dialogs::showRigRotorInfoDialog); }});

} // namespace

namespace {

// The rig and rotator rows, scrolled into view, with test results from doubles
// that answer at once.
class AnsweringRig : public RigService {
public:
    // Ignores its arguments and completes at once with a successful result carrying a fixed rig
    // state, so the page shows a passed test without any connection.
    QCoro::Task<RigTestResult> testCat(QString, QString, int) override
    {
        RigTestResult r;
        r.ok = true;
        r.state = RigState{145'900'000, QStringLiteral("USB"), std::nullopt, false, false, {}};
        co_return r;
    }
};

class AnsweringRotor : public RotorService {
public:
    // Completes at once with a position and limits, and marks the limits as discovered.
    QCoro::Task<RotorTestResult> testRotor(RotorConnectionProfile) override
    {
        RotorTestResult r;
        r.ok = true;
        r.position = RotorPosition{123.4, 45.6};
        r.limits = RotorLimits{0, 450, 0, 90, false, QStringLiteral("AzEl"), RotorLimitsSource::dumpState};
        r.limitsDiscovered = true;
        co_return r;
    }
};

QWidget *rigRotorPage(const QList<std::pair<QString, PrefValue>> &values, bool testRig, bool testRotor)
{
    // The doubles are created once and never deleted, so the service instances stay valid for
    // every later screen and variant, even after each page is deleted.
    static AnsweringRig *rig = nullptr;
    static AnsweringRotor *rotor = nullptr;
    if (!rig) {
        rig = new AnsweringRig;
        rotor = new AnsweringRotor;
    }
    RigService::setInstanceForTests(rig);
    RotorService::setInstanceForTests(rotor);
    // The store is shared by all screens, so the rig and rotor keys are reset to off, rigctld and
    // one profile each time; the caller's values are applied afterwards and override these
    // defaults.
    if (auto store = PreferenceStore::current()) {
        for (const char *k : {"rig_enabled", "rotor_enabled", "rotor_limits_declared"})
            store->set(QString::fromLatin1(k), PrefValue(false));
        store->set(QStringLiteral("rig_transport_kind"), PrefValue(QStringLiteral("rigctld")));
        store->set(QStringLiteral("rig_profile_id"), PrefValue(QStringLiteral("icom_ic9700")));
        for (const auto &[key, value] : values)
            store->set(key, value);
    }
    SettingsPage *page = loadedPage();
    if (testRig)
        page->runRigTest();
    if (testRotor)
        page->runRotorTest();
    // Fifty passes give the double's coroutine results time to reach the page before it is
    // returned.
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    // Once shown and laid out, scroll to the end, where the section sits.
    QTimer::singleShot(0, page, [page] {
        if (auto *scroll = page->findChild<QScrollArea *>())
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    });
    return page;
}

const screens::Registrar rigRowsRigctld({QStringLiteral("settings_rig_rigctld"), QSize(720, 1300), [] {
    // Rig on over the default rigctld transport, with a host and an LO value, and the rig test
    // run.
    return rigRotorPage({{QStringLiteral("rig_enabled"), PrefValue(true)},
                         {QStringLiteral("rig_host"), PrefValue(QStringLiteral("127.0.0.1"))},
                         {QStringLiteral("rig_geo_rx_lo_mhz"), PrefValue(9750.0)}},
                        true, false);
}});

const screens::Registrar rigRowsKns({QStringLiteral("settings_rig_kns"), QSize(720, 1300), [] {
    // Switches the transport kind and profile that rigRotorPage preset, and runs no test.
    return rigRotorPage({{QStringLiteral("rig_enabled"), PrefValue(true)},
                         {QStringLiteral("rig_transport_kind"), PrefValue(QStringLiteral("kns"))},
                         {QStringLiteral("rig_profile_id"), PrefValue(QStringLiteral("kenwood_ts890s"))},
                         {QStringLiteral("rig_host"), PrefValue(QStringLiteral("192.168.1.20"))}},
                        false, false);
}});

const screens::Registrar rigRowsIcom({QStringLiteral("settings_rig_icom_udp"), QSize(720, 1300), [] {
    return rigRotorPage({{QStringLiteral("rig_enabled"), PrefValue(true)},
                         {QStringLiteral("rig_transport_kind"), PrefValue(QStringLiteral("icom_udp"))},
                         {QStringLiteral("rig_profile_id"), PrefValue(QStringLiteral("icom_ic705"))},
                         {QStringLiteral("rig_civ_address"), PrefValue(QStringLiteral("A4"))},
                         {QStringLiteral("rig_min_freq_change"), PrefValue(qint64(30))}},
                        false, false);
}});

// Rotator on with declared limits from -180 to 450 and a park azimuth, with the rotator test run.
const screens::Registrar rotorRows({QStringLiteral("settings_rotor"), QSize(720, 1300), [] {
    return rigRotorPage({{QStringLiteral("rotor_enabled"), PrefValue(true)},
                         {QStringLiteral("rotor_host"), PrefValue(QStringLiteral("127.0.0.1"))},
                         {QStringLiteral("rotor_limits_declared"), PrefValue(true)},
                         {QStringLiteral("rotor_protocol"), PrefValue(QStringLiteral("prosistel_d"))},
                         {QStringLiteral("rotor_min_az"), PrefValue(-180.0)},
                         {QStringLiteral("rotor_max_az"), PrefValue(450.0)},
                         {QStringLiteral("rotor_park_az"), PrefValue(180.0)}},
                        false, true);
}});

} // namespace

namespace {

// The Advanced panel with grid hunting and APRS on, scrolled to the end.
const screens::Registrar advanced({QStringLiteral("settings_advanced"), QSize(720, 1100), [] {
    if (auto store = PreferenceStore::current()) {
        // These values stay in the shared store after this screen is built.
        for (const char *k : {"grid_hunting_enabled", "place_worked_grids", "place_grid_lines", "aprs_enabled"})
            store->set(QString::fromLatin1(k), PrefValue(true));
        store->set(QStringLiteral("aprs_callsign"), PrefValue(QStringLiteral("Z9QXV-9")));
        store->set(QStringLiteral("font_scale"), PrefValue(1.0));
    }
    SettingsPage *page = loadedPage();
    // The page settles its height over several layout passes after it is shown
    // (the satellite grid is long), so follow every change of the scroll range
    // and keep the Advanced panel's header at the top of the view.
    auto *scroll = page->findChild<QScrollArea *>();
    // The header is found by its object name; if it or the scroll area is missing, the page
    // renders from the top.
    auto *header = page->findChild<QWidget *>(QStringLiteral("advancedHeader"));
    if (scroll && header) {
        QScrollBar *bar = scroll->verticalScrollBar();
        // Using the page as the context object ends the connection when the page is deleted.
        QObject::connect(bar, &QScrollBar::rangeChanged, page, [scroll, header, bar] {
            if (!scroll->widget())
                return;
            // Takes the header's y within the scrolled content, less 8 pixels; a header at 940
            // gives 932. The value is clamped, so a page too short to reach it ends at the bottom.
            const int top = header->mapTo(scroll->widget(), QPoint(0, 0)).y() - 8;
            bar->setValue(std::clamp(top, bar->minimum(), bar->maximum()));
        });
    }
    return static_cast<QWidget *>(page);
}});

} // namespace
