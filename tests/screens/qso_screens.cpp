/*
 * Builds the QSO entry-form and QSO-list screens. Entry screens construct HomePage2 blank, from a
 * sample record, with typed text, or with a token picker opened by a field's mark action. List
 * screens rewrite the stored log, set the global grouping flag, build MyQsoListPage and pump
 * events until it stops loading. Dialog, menu and picture screens drive the page to produce their
 * widget, keep or detach that widget, and then either delete the page or tie its lifetime to the
 * widget.
 */
#include "screens.h"

#include "globaldata.h"
#include "homepage2.h"
#include "myqsolistpage.h"
#include "services/qso_storage_manager.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "widgets/qso_card_list.h"
#include "widgets/pushed_page.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QCalendarWidget>
#include <QMenu>
#include <QDialog>
#include <QLineEdit>
#include <QTimeZone>
#include <QTimer>

namespace {

const screens::Registrar qsoEntry({QStringLiteral("qso_entry"), QSize(560, 640), [] {
    return static_cast<QWidget *>(new HomePage2());
}});

const screens::Registrar qsoEntryUpdate({QStringLiteral("qso_entry_update"), QSize(560, 640), [] {
    // The same record as in qsoEntryUpdatePushed, given to the page to edit.
    QsoRecord r("DL1ABC", "AO-7", "20260101", "01:02:03", "USB", "JO62qm", "2M", "145.950", "10M", "29.450", "G0XYZ",
                "IO91wm", QDateTime::fromMSecsSinceEpoch(1767225600000, QTimeZone::utc()));
    return static_cast<QWidget *>(new HomePage2(r, 0));
}});

// Gives the field the keyboard focus once its window shows, as Tab would.
void focusWhenShown(QLineEdit *field)
{
    // A zero timeout runs once control returns to the event loop, after the window is shown. With
    // the field as context, the call is dropped if the field is deleted first.
    QTimer::singleShot(0, field, [field] {
        // The window is made active first, because a widget in an inactive window does not show as
        // focused.
        QApplication::setActiveWindow(field->window());
        field->setFocus(Qt::TabFocusReason);
    });
}

// A call sign being typed: the field with the focus shows its edge.
const screens::Registrar qsoEntryTyping({QStringLiteral("qso_entry_typing"), QSize(560, 640), [] {
    auto *page = new HomePage2();
    page->field(HomePage2::callsign)->setText(QStringLiteral("DL1AB"));
    focusWhenShown(page->field(HomePage2::callsign));
    return static_cast<QWidget *>(page);
}});

// The form after choosing a receive-only satellite: TX hints, marks on mode and RX band.
const screens::Registrar qsoEntryReceiveOnly({QStringLiteral("qso_entry_receive_only"), QSize(560, 640), [] {
    auto *page = new HomePage2();
    page->field(HomePage2::satellite)->setText(QStringLiteral("NOAA-15"));
    // The TX frequency uses a comma as its decimal mark.
    page->field(HomePage2::txFreq)->setText(QStringLiteral("145,990"));
    return static_cast<QWidget *>(page);
}});

QWidget *tokenPicker(HomePage2::Field f, const QString &text)
{
    auto *page = new HomePage2();
    page->field(f)->setText(text);
    // The trigger has to open the picker before it returns, because the dialog is used straight
    // away.
    page->markAction(f)->trigger();
    QDialog *d = page->tokenPicker();
    // Keeps the dialog alive when it is closed.
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    return d;
}

const screens::Registrar qsoBandNotAdif({QStringLiteral("qso_adif_picker_band_warning"), QSize(360, 460), [] {
    return tokenPicker(HomePage2::rxBand, QStringLiteral("137MHZ"));
}});

const screens::Registrar qsoModePicker({QStringLiteral("qso_adif_picker_mode"), QSize(360, 380), [] {
    return tokenPicker(HomePage2::mode, QStringLiteral("SSB"));
}});

const screens::Registrar qsoFreqNotAdif({QStringLiteral("qso_adif_picker_freq_warning"), QSize(360, 220), [] {
    return tokenPicker(HomePage2::txFreq, QStringLiteral("0"));
}});

// The log the list pages show: a few contacts over two years.
void storeContacts(bool any)
{
    // Runs even when any is false, which is what gives the empty-log screen.
    runTask(QsoStorageManager::instance().clearAll());
    if (!any)
        return;
    const struct {
        const char *call, *sat, *date, *time, *mode, *grid;
    } contacts[] = {
        {"DL1ABC", "AO-7", "20260103", "01:02:03", "USB", "JO62qm"},
        {"K1XYZ", "SO-50", "20260102", "18:40:00", "FM", "FN31pr"},
        {"JA1AAA", "ISS", "20251230", "09:15:00", "FM", "PM95vr"},
        {"VK2DEF", "RS-44", "20251104", "22:05:00", "CW", "QF56od"},
        {"PY2GHI", "AO-91", "20250611", "13:30:00", "FM", "GG66pd"},
    };
    // Each save runs to completion in turn, so all five contacts are stored before the page loads.
    for (const auto &c : contacts) {
        runTask(QsoStorageManager::instance().saveQso(
            QsoRecord(c.call, c.sat, c.date, c.time, c.mode, c.grid, "2M", "145.950", "70CM", "435.300", "G0XYZ",
                      "IO91wm", QDateTime::fromMSecsSinceEpoch(1767225600000, QTimeZone::utc()))));
    }
}

QWidget *listPage(bool grouped, bool any, const QString &filter = QString())
{
    storeContacts(any);
    // Set before the page is built so the page is built with the chosen layout. It stays set
    // afterwards, and each listPage call sets it again.
    GlobalData::collapsibleQsoList = grouped;
    auto *page = new MyQsoListPage();
    QElapsedTimer t;
    t.start();
    // Waits in 20 ms slices for up to 10 seconds. A page still loading after that is returned as
    // it is.
    while (page->isLoading() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The filter is typed only after loading, so it narrows the contacts already loaded.
    if (!filter.isEmpty())
        page->callsignFilter()->setText(filter);
    return page;
}

const screens::Registrar qsoListGrouped({QStringLiteral("qso_list_grouped"), QSize(560, 760), [] {
    return listPage(true, true);
}});

const screens::Registrar qsoListFlat({QStringLiteral("qso_list_flat"), QSize(560, 760), [] {
    return listPage(false, true);
}});

// A call sign filter being typed: the field with the focus shows its edge.
const screens::Registrar qsoListFiltering({QStringLiteral("qso_list_filtering"), QSize(560, 760), [] {
    auto *page = static_cast<MyQsoListPage *>(listPage(false, true, QStringLiteral("K1")));
    focusWhenShown(page->callsignFilter());
    return static_cast<QWidget *>(page);
}});

const screens::Registrar qsoListEmpty({QStringLiteral("qso_list_empty"), QSize(560, 480), [] {
    return listPage(true, false);
}});

const screens::Registrar qsoListNoMatch({QStringLiteral("qso_list_no_match"), QSize(560, 480), [] {
    // No stored call holds "ZZ", so the empty result comes from the filter and not from an empty
    // log.
    return listPage(false, true, QStringLiteral("ZZ"));
}});

// A from-date picked: its caption still names the bound.
const screens::Registrar qsoListDated({QStringLiteral("qso_list_dated"), QSize(560, 760), [] {
    auto *page = static_cast<MyQsoListPage *>(listPage(true, true));
    // The field's first action opens the date picker, which openDialog then returns.
    page->fromDateField()->actions().constFirst()->trigger();
    // If no picker opened, the page is returned with no date set.
    if (auto *picker = page->openDialog()) {
        picker->findChild<QCalendarWidget *>()->setSelectedDate(QDate(2025, 12, 1));
        picker->accept();
    }
    return static_cast<QWidget *>(page);
}});

// The question a card's delete button asks, asked through that button.
const screens::Registrar qsoDeleteQuestion({QStringLiteral("qso_delete_question"), QSize(380, 0), [] {
    auto *page = static_cast<MyQsoListPage *>(listPage(false, true));
    page->resize(560, 760);
    // Shown without reaching the screen, so the list lays out and the button rectangles have real
    // geometry before the click.
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->show();
    // Lets the show and layout events run.
    QCoreApplication::processEvents();
    QsoCardListView *list = page->flatList();
    // listPage was asked for the flat layout; without a flat list the screen ends with nullptr.
    if (!list)
        return static_cast<QWidget *>(nullptr);
    // Clicks the centre of the first card's remove button, as a user would.
    ui_input::sendClick(list->viewport(), list->buttonRect(0, QsoCardDelegate::Button::remove).center());
    QDialog *dialog = page->openDialog();
    if (!dialog) {
        delete page;
        return static_cast<QWidget *>(nullptr);
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    // The page is still needed while the dialog shows, so it is deleted later, once the returned
    // dialog is destroyed.
    QObject::connect(dialog, &QObject::destroyed, page, &QObject::deleteLater);
    return static_cast<QWidget *>(dialog);
}});

// The page's menu with every entry.
const screens::Registrar qsoListMenu({QStringLiteral("qso_list_menu"), QSize(300, 0), [] {
    auto *page = static_cast<MyQsoListPage *>(listPage(true, true));
    QMenu *menu = page->buildMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    // Detached as a top-level popup so that deleting the page below leaves the menu alive.
    // adjustSize then gives the menu its natural size.
    menu->setParent(nullptr, Qt::Popup);
    menu->adjustSize();
    delete page;
    return static_cast<QWidget *>(menu);
}});

// The picture "Share as Image" makes of the newest contacts: left to right in every language.
const screens::Registrar qsoListPicture({QStringLiteral("qso_list_picture"), QSize(600, 0), [] {
    auto *page = static_cast<MyQsoListPage *>(listPage(true, true));
    const QList<QsoRecord> records = page->filteredQsos();
    // Every filtered record is passed to the overlay, together with the count.
    QWidget *picture = page->buildExportOverlay(records, records.size());
    // Detached so the page's deletion leaves it alone, and moved to the origin so it loses its
    // position inside the page.
    picture->setParent(nullptr);
    picture->move(0, 0);
    delete page;
    return picture;
}});

// The edit form as the list opens it over the shell: one title row, no bar.
const screens::Registrar qsoEntryUpdatePushed({QStringLiteral("qso_entry_update_pushed"), QSize(560, 640), [] {
    QsoRecord r("DL1ABC", "AO-7", "20260101", "01:02:03", "USB", "JO62qm", "2M", "145.950", "10M", "29.450", "G0XYZ",
                "IO91wm", QDateTime::fromMSecsSinceEpoch(1767225600000, QTimeZone::utc()));
    return static_cast<QWidget *>(new PushedPage(new HomePage2(r, 0), QStringLiteral("QSO Entry Update")));
}});

} // namespace
