#include "screens.h"

#include "globaldata.h"
#include "platform/preference_store.h"
#include "settings/settings_dialogs.h"
#include "settings_page.h"

#include <QCoreApplication>
#include <QDialog>

namespace {

// The page reads the appearance from the store, so the store holds the variant's.
void seedStore()
{
    auto store = PreferenceStore::current();
    if (!store)
        return;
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
    for (int i = 0; i < 200 && !page->loaded(); ++i)
        QCoreApplication::processEvents();
    page->rebuild();
    return page;
}

QWidget *dialogOver(QDialog *(*show)(QWidget *))
{
    QDialog *d = show(nullptr);
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    return d;
}

const screens::Registrar page({QStringLiteral("settings_page"), QSize(720, 1500), [] {
    return static_cast<QWidget *>(loadedPage());
}});

const screens::Registrar easyView({QStringLiteral("settings_easy_view"), QSize(460, 760), [] {
    SettingsPage *p = loadedPage();
    QDialog *d = p->showSatelliteAccessibilityDialog();
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    return static_cast<QWidget *>(d);
}});

const screens::Registrar reset({QStringLiteral("settings_reset_dialog"), QSize(440, 480), [] {
    return static_cast<QWidget *>(settings_dialogs::buildResetDialog(nullptr));
}});

const screens::Registrar remember({QStringLiteral("settings_remember_callsign"), QSize(440, 260), [] {
    return static_cast<QWidget *>(settings_dialogs::buildRememberCallsignDialog(nullptr, QStringLiteral("Z9AAA"), QStringLiteral("Z9QXV")));
}});

const screens::Registrar grid({QStringLiteral("settings_info_grid"), QSize(420, 360), [] { return dialogOver(settings_dialogs::showGridLocationInfoDialog); }});
const screens::Registrar api({QStringLiteral("settings_info_api"), QSize(420, 340), [] { return dialogOver(settings_dialogs::showApiInfoDialog); }});
const screens::Registrar angle({QStringLiteral("settings_info_min_angle"), QSize(420, 300), [] { return dialogOver(settings_dialogs::showMinAngleInfoDialog); }});
const screens::Registrar tips({QStringLiteral("settings_info_tips"), QSize(420, 300), [] { return dialogOver(settings_dialogs::showTipsInfoDialog); }});
const screens::Registrar aprs({QStringLiteral("settings_info_aprs"), QSize(460, 760), [] { return dialogOver(settings_dialogs::showAprsInfoDialog); }});
const screens::Registrar rig({QStringLiteral("settings_info_rig"), QSize(460, 760), [] { return dialogOver(settings_dialogs::showRigInfoDialog); }});
const screens::Registrar rotor({QStringLiteral("settings_info_rotor"), QSize(460, 420), [] { return dialogOver(settings_dialogs::showRotorInfoDialog); }});
const screens::Registrar rigRotor({QStringLiteral("settings_info_rig_rotor"), QSize(460, 280), [] { return dialogOver(settings_dialogs::showRigRotorInfoDialog); }});

} // namespace
