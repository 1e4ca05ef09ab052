/*
 * Shows the logged QSOs as a flat card list or as collapsible year and month groups, filtered by
 * callsign, satellite and a date range, with a menu for import, export, sharing and clearing the
 * log. The records flow in one direction: loadQsos reads the store into m_filter, applyFilters
 * turns the filter fields into m_filtered (positions into m_filter.all()), and redraw rebuilds the
 * body from those two. Edits, deletes and clear-all go through the storage manager, then run
 * loadQsos again and notify listeners. Long work runs as detached coroutines that hold a QPointer
 * to the page and stop once it is gone, and m_dialog keeps a second dialog from opening while one
 * is set.
 */
#include "myqsolistpage.h"

#include "widgets/calendar_picker.h"
#include "widgets/picker_field.h"
#include "widgets/confirm_buttons.h"
#include "widgets/qso_card_list.h"
#include "widgets/qso_group_list.h"
#include "widgets/qsl_card_export.h"

#include "globaldata.h"
#include "globallables.h"
#include "homepage2.h"
#include "label_key.h"
#include "myapp.h"
#include "platform/async_util.h"
#include "platform/clock.h"
#include "services/diagnostics_service.h"
#include "services/export_handover.h"
#include "services/qso_storage_manager.h"
#include "utils/maidenhead_grid_formatter.h"
#include "utils/theme_colors.h"
#include "utils/upper_case_text_formatter.h"
#include "widgets/app_snackbar.h"
#include "widgets/background.h"
#include "widgets/leading_edge.h"
#include "widgets/material_icons.h"
#include "widgets/pushed_page.h"
#include "zaro_zeroduz_notifier.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionMenuItem>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// How long the short list messages stay up, in milliseconds: two seconds.
constexpr qint64 kListMessageMs = 2000;

// Gives the word with its leading space, so callers append it straight after a number: 1 gives "
// QSO", while 0 or 5 give " QSOs".
QString qsoPlural(int n) { return n == 1 ? QStringLiteral(" QSO") : QStringLiteral(" QSOs"); }

// A delete or clear the store refused; the reason when the store knows it.
void showChangeFailed(QWidget *page)
{
    // A reason from the store is a warning kept for ten seconds. Without one, only the generic
    // failure text shows, for the short time.
    if (const std::optional<QString> why = QsoStorageManager::instance().lastWriteProblemNotice())
        AppSnackBar::warn(page, *why, 10000);
    else
        AppSnackBar::autoTone(page, globallables::tr(LabelKey::snackOpFailed), kListMessageMs);
}

// Sink for errors that escape the detached tasks below. They are recorded with this page's name as
// the source and an empty second field.
void onListError(const QString &error)
{
    DiagnosticsService::instance().recordError(error, QString(), QStringLiteral("MyQsoListPage"));
}

// Opaque ARGB colours: the first tints the filter field icons, the second marks the clear-the-log
// entry and its dialogs.
const QColor kFieldIconColour = QColor::fromRgba(0xFF1976D2);
const QColor kClearListColour = QColor::fromRgba(0xFFD32F2F);

// A filter field under its caption, its icon at its start.
QVBoxLayout *captioned(QLineEdit *field, const QString &caption, char16_t glyph)
{
    // The layout is returned without a parent. The caller's addLayout takes ownership of it and of
    // the label and field inside it.
    auto *box = new QVBoxLayout();
    box->setSpacing(2);
    auto *label = new QLabel(caption);
    // The caption's mnemonic moves focus to the field.
    label->setBuddy(field);
    // Over the field's leading edge: a label would align by its own text's direction.
    const bool rtl = globallables::isRtlLang(GlobalData::languageCode);
    label->setAlignment(leading_edge::alignment(rtl ? Qt::RightToLeft : Qt::LeftToRight) | Qt::AlignVCenter);
    // Added as the field's leading action. For the date fields this is their first action, and the
    // constructor connects to it as the calendar button.
    field->addAction(material_icons::icon(glyph, kFieldIconColour, 18), QLineEdit::LeadingPosition);
    box->addWidget(label);
    box->addWidget(field);
    return box;
}

// The page's menu: an entry marked destructive draws its label in red.
class QsoListMenu : public QMenu {
public:
    // Property name set to true on an action to get the red label; buildMenu sets it only on the
    // clear-list entry.
    static constexpr const char *destructive = "destructive";
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override
    {
        // The base class fills the option first, so only the colours are overridden. All three
        // text roles are set because a style may read any of them for the label.
        QMenu::initStyleOption(option, action);
        if (action && action->property(destructive).toBool()) {
            for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
                option->palette.setColor(role, kClearListColour);
        }
    }
};

} // namespace

// Builds a header, the filter rows and the body inside one scrolling content widget, then starts
// the first load.
MyQsoListPage::MyQsoListPage(QWidget *parent) : QWidget(parent)
{
    // Everything goes into this widget, which later becomes the scroll area's widget, so the whole
    // page scrolls as one.
    auto *content = new QWidget();
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(12, 12, 12, 12);

    auto *header = new QHBoxLayout();
    auto *back = new QToolButton();
    // Back points towards the edge it sits on.
    back->setText(globallables::isRtlLang(GlobalData::languageCode) ? QStringLiteral("→") : QStringLiteral("←"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &MyQsoListPage::closePage);
    header->addWidget(back);
    m_title = new QLabel();
    QFont tf = m_title->font();
    tf.setBold(true);
    // The title is bold and 1.2 times the default point size. redraw fills in its text with the
    // count.
    tf.setPointSizeF(tf.pointSizeF() * 1.2);
    m_title->setFont(tf);
    // Beside the back arrow in either direction, not by the far end's menu.
    leading_edge::follow(m_title);
    header->addWidget(m_title, 1);
    m_menuButton = new QToolButton();
    m_menuButton->setText(QStringLiteral("⋮"));
    m_menuButton->setAutoRaise(true);
    // A fresh menu is built on each click, so its entries and counts match the list at that
    // moment. buildMenu marks it delete-on-close, so each one is freed after use.
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        QMenu *menu = buildMenu();
        // Opens just below the button's bottom-left corner, in global coordinates.
        menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    });
    header->addWidget(m_menuButton);
    outer->addLayout(header);

    auto *filters = new QHBoxLayout();
    m_callFilter = new QLineEdit();
    // Each filter field gets its own validator object, parented to the field so it is deleted with
    // it.
    m_callFilter->setValidator(new UpperCaseTextFormatter(m_callFilter));
    m_satFilter = new QLineEdit();
    m_satFilter->setValidator(new UpperCaseTextFormatter(m_satFilter));
    m_clearFilters = new QToolButton();
    m_clearFilters->setText(QStringLiteral("✕"));
    m_clearFilters->setToolTip(globallables::tr(LabelKey::qsoListClearFiltersTooltip));
    connect(m_clearFilters, &QToolButton::clicked, this, &MyQsoListPage::clearFilters);
    filters->addLayout(captioned(m_callFilter, QStringLiteral("Filter Callsign"), material_icons::person), 1);
    filters->addLayout(captioned(m_satFilter, QStringLiteral("Filter Satellite"), material_icons::satellite), 1);
    filters->addWidget(m_clearFilters, 0, Qt::AlignBottom);
    outer->addLayout(filters);

    auto *dates = new QHBoxLayout();
    m_fromField = new QLineEdit();
    m_toField = new QLineEdit();
    // Both date fields share this setup. from records which bound a field edits, and each lambda
    // captures it.
    for (QLineEdit *f : {m_fromField, m_toField}) {
        const bool from = f == m_fromField;
        // Read-only, so a date can only come from the picker, which also writes the field's text.
        f->setReadOnly(true);
        f->setPlaceholderText(QStringLiteral("dd/mm/yyyy"));
        picker_field::openOnClickOrKey(f, [this, from] { pickDate(from); });
        // Once a date is picked the hint is gone: the caption still says which bound it is.
        QVBoxLayout *box = captioned(f, from ? QStringLiteral("From Date") : QStringLiteral("To Date"), material_icons::calendar);
        // The first action is the calendar icon that captioned added, so clicking the icon opens
        // the same picker as clicking the field.
        connect(f->actions().constFirst(), &QAction::triggered, this, [this, from] { pickDate(from); });
        dates->addLayout(box, 1);
    }
    outer->addLayout(dates);

    // The body holds whatever redraw shows. Its layout is emptied and refilled on each redraw,
    // while the header and filters stay put.
    m_body = new QWidget();
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(6);
    outer->addWidget(m_body, 1);

    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own: it shows nothing focused, and it scrolls to each control Tab reaches.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(content);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(new Background(scroll));
    if (globallables::isRtlLang(GlobalData::languageCode))
        setLayoutDirection(Qt::RightToLeft);
    // Its header row has the back arrow and the title with the count: no bar above it.
    setProperty(PushedPage::drawsOwnHeader, true);

    // The load runs detached. If the page is already deleted when the task starts, nothing runs,
    // and its errors go to onListError.
    QPointer<MyQsoListPage> self(this);
    async_util::detach([self]() -> QCoro::Task<> {
        if (self) {
            auto loading = self->loadQsos();
            co_await std::move(loading);
        }
    }, onListError);
    // Each keystroke in the text filters, and each date the picker writes, runs applyFilters
    // again.
    for (QLineEdit *f : {m_callFilter, m_satFilter, m_fromField, m_toField})
        connect(f, &QLineEdit::textChanged, this, &MyQsoListPage::applyFilters);
    // Temp files and QSL bulk folders left by earlier exports are swept each time the page opens.
    cleanupOldTempFiles();
    qsl_card_export::sweepQslBulkFolders();
    // Draws the body for the state at this point. loadQsos redraws again as loading starts and
    // ends.
    redraw();
}

MyQsoListPage::~MyQsoListPage()
{
    // The dialog is a child of the page, so deleteLater only ensures it is gone if it outlives
    // this destructor's caller.
    if (m_dialog)
        m_dialog->deleteLater();
    // The picture waiting outside the visible area belongs to the window, not the page.
    delete m_exportOverlay;
}

// Copies the filtered records in view order by looking each stored position up in the full log.
QList<QsoRecord> MyQsoListPage::filteredQsos() const
{
    QList<QsoRecord> out;
    for (int p : m_filtered)
        out.append(m_filter.all()[p]);
    return out;
}

// A page pushed on the app's stack and still visible is popped. Otherwise it was shown on its own
// and deletes itself.
void MyQsoListPage::closePage()
{
    if (MyApp *app = MyApp::instance(); app && app->depth() > 0 && isVisible())
        app->pop();
    else
        deleteLater();
}

// Loads the whole log and then reapplies the filters. It also runs again after each edit, delete
// and clear.
QCoro::Task<> MyQsoListPage::loadQsos()
{
    QPointer<MyQsoListPage> self(this);
    m_isLoading = true;
    m_loadFailed = false;
    // The redraw shows the loading label while the store is read.
    redraw();
    auto loading = QsoStorageManager::instance().tryLoadQsos();
    std::optional<QList<QsoRecord>> list = co_await std::move(loading);
    // The page may have closed while the store was read. Nothing below may touch it then.
    if (!self)
        co_return;
    // An empty optional means the read failed. The view is emptied and m_loadFailed makes the
    // empty view show the unreadable-log text.
    if (!list) {
        m_filter.setRecords({});
        m_filtered.clear();
        m_loadFailed = true;
        m_isLoading = false;
        redraw();
        // A link to a log out of reach says so; other logs may be damaged.
        const QsoStorageManager &store = QsoStorageManager::instance();
        // The store's own recovery notice is used only when it reports a missing link target and
        // also has a notice. Otherwise the generic corruption warning shows for six seconds.
        AppSnackBar::warn(this,
                          store.lastLinkTargetMissing && store.lastRecoveryNotice
                              ? *store.lastRecoveryNotice
                              : QStringLiteral("⚠️ Could not read QSO log — the file may be corrupted. Your data is not deleted. Try importing a backup."),
                          6000);
        co_return;
    }
    m_filter.setRecords(std::move(*list));
    m_isLoading = false;
    // applyFilters recomputes m_filtered and redraws with m_isLoading already cleared.
    applyFilters();
    const auto &notice = QsoStorageManager::instance().lastRecoveryNotice;
    // The recovery notice shows once per page. Later reloads after edits or deletes would
    // otherwise repeat it.
    if (notice && !m_recoveryNoticeShown) {
        m_recoveryNoticeShown = true;
        AppSnackBar::warn(this, *notice, 8000);
    }
}

void MyQsoListPage::applyFilters()
{
    // Filters by the two texts and the optional date bounds. The result holds positions into
    // m_filter.all(), not records.
    m_filtered = m_filter.filter({m_callFilter->text(), m_satFilter->text(), m_fromDate, m_toDate});
    updateDefaultExpansion();
    redraw();
}

// Opens the newest year and month among the filtered records. For records from 2023-11, 2024-02
// and 2024-01 it picks year 2024, month 2.
void MyQsoListPage::updateDefaultExpansion()
{
    // With nothing filtered there is nothing to open, and the sets stay as they are.
    if (m_filtered.isEmpty())
        return;
    int year = 0, month = 0;
    for (int p : m_filtered) {
        const int y = m_filter.yearOf(p), m = m_filter.monthOf(p);
        if (y > year || (y == year && m > month)) {
            year = y;
            month = m;
        }
    }
    // If no filtered position gives a year above zero, nothing is opened.
    if (year <= 0)
        return;
    // Only inserts: groups the user opened stay open. The newest group reopens on every filter
    // change even if the user closed it.
    m_expandedYears.insert(year);
    m_expandedMonths.insert(QsoListFilter::monthKey(year, month));
}

// Bounds are reset before the fields are cleared, so the filter runs triggered by each field's
// textChanged already see no dates. The final call covers the case where every field was empty and
// no signal fired.
void MyQsoListPage::clearFilters()
{
    m_fromDate.reset();
    m_toDate.reset();
    m_fromField->clear();
    m_toField->clear();
    m_callFilter->clear();
    m_satFilter->clear();
    applyFilters();
}

void MyQsoListPage::pickDate(bool from)
{
    // One dialog at a time: a picker, delete or clear dialog already open blocks this.
    if (m_dialog)
        return;
    const std::optional<QDateTime> &bound = from ? m_fromDate : m_toDate;
    const QDate first(2000, 1, 1), last(2100, 1, 1);
    // The calendar opens at the current bound, or at today in UTC, clamped to the range. No bound
    // and a date after 2100-01-01 would open at 2100-01-01.
    const QDate start = std::clamp(bound ? bound->date() : Clock::instance().nowUtc().date(), first, last);
    QPointer<MyQsoListPage> self(this);
    // In the callback the bound is stored as midnight UTC before the field text is set. The
    // textChanged that follows then filters with the new bound.
    m_dialog = calendar_picker::open(this, from ? QStringLiteral("qsoFromDatePicker") : QStringLiteral("qsoToDatePicker"),
                                     first, last, start, [self, from](QDate d) {
                                         // The page may have been deleted while the calendar was
                                         // open.
                                         if (!self)
                                             return;
                                         (from ? self->m_fromDate : self->m_toDate) = QDateTime(d, QTime(0, 0), QTimeZone::utc());
                                         (from ? self->m_fromField : self->m_toField)->setText(d.toString(QStringLiteral("dd/MM/yyyy")));
                                     });
}

// Rebuilds the body in four cases: loading label, empty view, grouped list or flat list. The title
// always shows the filtered count.
void MyQsoListPage::redraw()
{
    m_title->setText(QStringLiteral("QSO List (%1)").arg(m_filtered.size()));
    // Takes every item out of the body layout. The two list views are parented to m_body, so
    // taking them out does not delete them.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (m_flatList && item->widget() == m_flatList) {
            // Kept for the next flat redraw; it holds no rows while hidden.
            m_flatList->hide();
            m_flatList->cardModel()->reset(nullptr, {});
        } else if (m_groupList && item->widget() == m_groupList) {
            // Kept as the flat list is: one view whatever is opened or closed.
            if (!(GlobalData::collapsibleQsoList && !m_isLoading && !m_filtered.isEmpty())) {
                m_groupList->hide();
                m_groupList->showRows(nullptr, {}, {}, {});
            }
        } else if (QWidget *w = item->widget()) {
            // Hidden at once: it leaves the layout now and is deleted on the next turn.
            w->hide();
            w->deleteLater();
        }
        // Deletes the layout item only, not the widget it held.
        delete item;
    }
    if (m_isLoading) {
        auto *l = new QLabel(QStringLiteral("…"));
        l->setObjectName(QStringLiteral("qsoListLoading"));
        l->setAlignment(Qt::AlignCenter);
        m_bodyLayout->addWidget(l);
    } else if (m_filtered.isEmpty()) {
        m_bodyLayout->addWidget(buildEmptyView());
    } else if (GlobalData::collapsibleQsoList) {
        // Built once, on the first grouped redraw, and kept for the page's lifetime, so its row
        // signals are connected just once.
        if (!m_groupList) {
            m_groupList = new QsoGroupListView(m_body);
            QsoGroupDelegate *rows = m_groupList->groupDelegate();
            connect(rows, &QsoGroupDelegate::yearToggled, this, [this](int year) {
                // remove returns false when the year was closed, so the year is opened. Either way
                // the view redraws with the new sets.
                if (!m_expandedYears.remove(year))
                    m_expandedYears.insert(year);
                redraw();
            });
            connect(rows, &QsoGroupDelegate::monthToggled, this, [this](int year, int month) {
                const QString key = QsoListFilter::monthKey(year, month);
                if (!m_expandedMonths.remove(key))
                    m_expandedMonths.insert(key);
                redraw();
            });
            connect(rows, &QsoGroupDelegate::editRequested, this, &MyQsoListPage::editQso);
            connect(rows, &QsoGroupDelegate::qslRequested, this, &MyQsoListPage::startQslShare);
            connect(rows, &QsoGroupDelegate::deleteRequested, this, &MyQsoListPage::showDeleteConfirmation);
        }
        // The view gets the filter, the visible positions and the open years and months. Its rows
        // call back with indexes into m_filtered.
        m_groupList->showRows(&m_filter, m_filtered, m_expandedYears, m_expandedMonths);
        m_bodyLayout->addWidget(m_groupList, 1);
        m_groupList->show();
        // The list views take the stretch themselves and return early. Only the loading label and
        // the empty view reach the trailing stretch.
        return;
    } else {
        // Created once like the grouped view. redraw hides it and clears its model whenever it is
        // not shown.
        if (!m_flatList) {
            m_flatList = new QsoCardListView(m_body);
            connect(m_flatList->cardDelegate(), &QsoCardDelegate::editRequested, this, &MyQsoListPage::editQso);
            connect(m_flatList->cardDelegate(), &QsoCardDelegate::qslRequested, this, &MyQsoListPage::startQslShare);
            connect(m_flatList->cardDelegate(), &QsoCardDelegate::deleteRequested, this,
                    &MyQsoListPage::showDeleteConfirmation);
        }
        m_flatList->cardModel()->reset(&m_filter, m_filtered);
        m_bodyLayout->addWidget(m_flatList, 1);
        m_flatList->show();
        return;
    }
    m_bodyLayout->addStretch(1);
}

QWidget *MyQsoListPage::buildEmptyView() const
{
    auto *l = new QLabel();
    l->setObjectName(QStringLiteral("qsoListEmpty"));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    // A failed load wins over an empty log, and an empty log wins over filters that hide every
    // record.
    if (m_loadFailed)
        l->setText(QStringLiteral("⛔\nQSO log could not be read.\nThe file may be corrupted.\n\nYour data is not deleted.\nTry importing a backup from the menu."));
    else if (m_filter.all().isEmpty())
        l->setText(QStringLiteral("📥\nNo QSOs yet.\nStart logging your contacts!"));
    else
        l->setText(QStringLiteral("📥\nNo QSOs match your filters"));
    return l;
}

QWidget *MyQsoListPage::buildQsoCard(const QsoRecord &r, int index, bool withButtons)
{
    // Makes a standalone card for one record; index is passed through to the card.
    auto *card = new QsoCardWidget(index, withButtons);
    card->setRecord(r);
    return card;
}

// Maps an index in the filtered view to a position in the full log. It returns the first record
// whose callsign, date, time on, satellite and timestamp all match, or -1 for an index out of
// range or no match.
int MyQsoListPage::logPositionOf(int index) const
{
    if (index < 0 || index >= m_filtered.size())
        return -1;
    // With m_filtered {4, 9}, index 1 looks up record 9, then scans from the start for its first
    // match.
    const QsoRecord &r = m_filter.all()[m_filtered[index]];
    const auto &all = m_filter.all();
    for (int i = 0; i < all.size(); ++i) {
        const QsoRecord &o = all[i];
        if (o.callsign == r.callsign && o.qsoDate == r.qsoDate && o.timeOn == r.timeOn && o.satellite == r.satellite
            && o.timestamp == r.timestamp)
            return i;
    }
    return -1;
}

void MyQsoListPage::editQso(int index)
{
    const int position = logPositionOf(index);
    // Does nothing for an index that maps to no record, or while m_editor is set from an edit
    // already open.
    if (position < 0 || m_editor)
        return;
    auto *page = new HomePage2(m_filter.all()[position], position);
    m_editor = page;
    // The editor is pushed over the shell when this page is itself visible on the stack. Otherwise
    // it opens as its own window.
    if (MyApp *app = MyApp::instance(); app && isVisible() && app->depth() > 0)
        app->push(page, globallables::tr(LabelKey::qsoEntryTitleUpdate));
    else
        page->show();
    QPointer<MyQsoListPage> self(this);
    QPointer<QWidget> watched(page);
    // Waits until the editor widget is destroyed, then reloads so any saved change appears. The
    // page pointer is checked only after the wait.
    async_util::detach([self, watched]() -> QCoro::Task<> {
        async_util::DestroyedAwaiter closed(watched.data());
        co_await closed;
        if (self) {
            auto loading = self->loadQsos();
            co_await std::move(loading);
        }
    }, onListError);
}

// Asks before deleting. Nothing opens while another dialog is set in m_dialog.
void MyQsoListPage::showDeleteConfirmation(int index)
{
    if (m_dialog)
        return;
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("qsoDeleteDialog"));
    // The dialog deletes itself on close, so nothing else has to free it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Delete QSO"));
    auto *v = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Delete QSO"));
    title->setStyleSheet(QStringLiteral("font-weight: bold;"));
    auto *question = new QLabel(QStringLiteral("Are you sure you want to delete this QSO?"));
    question->setObjectName(QStringLiteral("message"));
    // English lines on a mirrored dialog start at its leading side, as its buttons do.
    for (QLabel *line : {title, question}) {
        leading_edge::follow(line);
        v->addWidget(line);
    }
    confirm_buttons::add(dialog, v, QStringLiteral("Cancel"), QStringLiteral("Delete"))
        ->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    QPointer<MyQsoListPage> self(this);
    // Accepting starts the delete detached. The index is resolved to a log position only when
    // deleteQso runs.
    connect(dialog, &QDialog::accepted, this, [self, index] {
        async_util::detach([self, index]() -> QCoro::Task<> {
            if (self) {
                auto deleting = self->deleteQso(index);
                co_await std::move(deleting);
            }
        }, onListError);
    });
    m_dialog = dialog;
    dialog->open();
}

// Deletes one record by position and reloads the log. Listeners are notified only after a
// successful delete.
QCoro::Task<> MyQsoListPage::deleteQso(int index)
{
    QPointer<MyQsoListPage> self(this);
    const int position = logPositionOf(index);
    if (position < 0) {
        AppSnackBar::autoTone(this, globallables::tr(LabelKey::snackOpFailed), kListMessageMs);
        co_return;
    }
    // The record is copied before the await and handed to the store together with its position.
    const QsoRecord expected = m_filter.all()[position];
    auto deleting = QsoStorageManager::instance().deleteQso(position, expected);
    const bool ok = co_await std::move(deleting);
    if (!self)
        co_return;
    if (!ok) {
        // The store refused. The list is left as it was and the reason, if any, is shown.
        showChangeFailed(this);
        co_return;
    }
    AppSnackBar::autoTone(this, globallables::tr(LabelKey::qsoListDeleted), kListMessageMs);
    auto loading = loadQsos();
    co_await std::move(loading);
    // Runs after the reload finishes, even if the page was deleted during it.
    ZaroZeroduzNotifier::instance().notifyListeners();
}

// Builds the overflow menu from the current counts. Import is always offered, exports only when
// something is filtered, and clear only when the log has records.
QMenu *MyQsoListPage::buildMenu()
{
    auto *menu = new QsoListMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor iconColour = palette().color(QPalette::WindowText);
    // Captures by reference, so it must only be called while buildMenu runs. Each action's data is
    // its short ASCII key.
    auto entry = [&](char16_t glyph, const QString &label, const char *value, const QColor &colour) {
        QAction *action = menu->addAction(material_icons::icon(glyph, colour, 20), label);
        action->setData(QString::fromLatin1(value));
        return action;
    };
    auto starts = [&](char16_t glyph, LabelKey label, const char *value, QCoro::Task<> (MyQsoListPage::*operation)()) {
        // {n} in a label becomes the filtered count: with 12 records filtered, the label shows 12.
        const QString text = globallables::tr(label).replace(QStringLiteral("{n}"), QString::number(m_filtered.size()));
        // Each entry starts its operation detached through startDetached when triggered.
        connect(entry(glyph, text, value, iconColour), &QAction::triggered, this, [this, operation] { startDetached(operation); });
    };
    starts(0xE2C6 /* file_upload */, LabelKey::qsoListImportJson, "import", &MyQsoListPage::importFromJson);
    if (!m_filtered.isEmpty()) {
        menu->addSeparator();
        starts(0xE3F4 /* image */, LabelKey::qsoListShareAsImageMenu, "image", &MyQsoListPage::shareAsImage);
        starts(0xE265 /* table_chart */, LabelKey::qsoListPopupExportCsv, "csv", &MyQsoListPage::shareAsCsv);
        starts(0xE86F /* code */, LabelKey::qsoListPopupExportJson, "json", &MyQsoListPage::shareAsJson);
        starts(0xE873 /* description */, LabelKey::qsoListPopupExportAdif, "adif", &MyQsoListPage::shareAsAdif);
        starts(0xE8F7 /* card_membership */, LabelKey::qsoListPopupExportQslCards, "qsl_cards", &MyQsoListPage::shareQslCards);
        starts(0xE0BE /* email */, LabelKey::qsoListPopupEmailShare, "email", &MyQsoListPage::shareViaEmail);
    }
    // Checks the whole log, not the filtered list, so clear stays available when the filters hide
    // every record.
    if (!m_filter.all().isEmpty()) {
        menu->addSeparator();
        QAction *clear = entry(0xE16C /* delete_sweep */, globallables::tr(LabelKey::qsoListClearListMenu), "clear_list",
                               kClearListColour);
        clear->setProperty(QsoListMenu::destructive, true);
        connect(clear, &QAction::triggered, this, &MyQsoListPage::clearAllQsos);
    }
    return menu;
}

void MyQsoListPage::startQslShare(int index)
{
    QPointer<MyQsoListPage> self(this);
    async_util::detach([self, index]() -> QCoro::Task<> {
        if (self) {
            auto sharing = self->shareQslCardOf(index);
            co_await std::move(sharing);
        }
    }, onListError);
}

QCoro::Task<> MyQsoListPage::shareQslCardOf(int index)
{
    // Indexes outside the filtered list are ignored.
    if (index < 0 || index >= m_filtered.size())
        co_return;
    QPointer<QWidget> self(this);
    // Copied before the await, so a reload meanwhile cannot change the record being shared.
    const QsoRecord record = m_filter.all()[m_filtered[index]];
    auto making = qsl_card_export::qslSpecFromPelorin(record);
    const QslSpec details = co_await std::move(making);
    if (!self)
        co_return;
    auto sharing = qsl_card_export::shareQslCard(self, details);
    co_await std::move(sharing);
}

QCoro::Task<> MyQsoListPage::shareQslCards()
{
    // Shares every record that currently passes the filters.
    auto sharing = qsl_card_export::shareQslCards(QPointer<QWidget>(this), filteredQsos());
    co_await std::move(sharing);
}

// Runs a coroutine member detached, by pointer-to-member. The page is checked only when the task
// starts.
void MyQsoListPage::startDetached(QCoro::Task<> (MyQsoListPage::*operation)())
{
    QPointer<MyQsoListPage> self(this);
    async_util::detach([self, operation]() -> QCoro::Task<> {
        if (self) {
            auto running = (self.data()->*operation)();
            co_await std::move(running);
        }
    }, onListError);
}

void MyQsoListPage::clearAllQsos()
{
    // Counts the whole log, ignoring the filters. The count is fixed here and reused in the dialog
    // and the final message.
    const int count = static_cast<int>(m_filter.all().size());
    // An empty log gets the empty-state message instead of a dialog.
    if (count == 0) {
        AppSnackBar::autoTone(this, globallables::tr(LabelKey::qsoListEmptyState), kListMessageMs);
        return;
    }
    if (m_dialog)
        return;
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("qsoClearDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *v = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("⚠ Clear All QSOs"));
    title->setStyleSheet(QStringLiteral("color: #d32f2f; font-weight: bold;"));
    // Builds "all 1 QSO" for a single record and "all 5 QSOs" for five.
    auto *text = new QLabel(QStringLiteral("This will permanently delete all %1%2 from your log. This cannot be undone. Make a backup first.")
                                .arg(count).arg(qsoPlural(count)));
    text->setObjectName(QStringLiteral("message"));
    text->setWordWrap(true);
    for (QLabel *line : {title, text}) {
        leading_edge::follow(line);
        v->addWidget(line);
    }
    confirm_buttons::add(dialog, v, globallables::tr(LabelKey::btnCancel), globallables::tr(LabelKey::btnClearAll))
        ->setStyleSheet(QStringLiteral("color: #d32f2f;"));
    QPointer<MyQsoListPage> self(this);
    connect(dialog, &QDialog::accepted, this, [self, count] {
        async_util::detach([self, count]() -> QCoro::Task<> {
            if (self) {
                auto clearing = self->doClearAll(count);
                co_await std::move(clearing);
            }
        }, onListError);
    });
    m_dialog = dialog;
    dialog->open();
}

// Clears the whole log in the store, reloads the page and notifies listeners. Then it reports the
// count given when the dialog was opened.
QCoro::Task<> MyQsoListPage::doClearAll(int count)
{
    QPointer<MyQsoListPage> self(this);
    auto clearing = QsoStorageManager::instance().clearAll();
    const bool ok = co_await std::move(clearing);
    if (!self)
        co_return;
    if (!ok) {
        showChangeFailed(this);
        co_return;
    }
    auto loading = loadQsos();
    co_await std::move(loading);
    ZaroZeroduzNotifier::instance().notifyListeners();
    // The reload can return after the page was deleted, so the page is checked again before
    // showing the message.
    if (self)
        AppSnackBar::warn(this, QString::number(count) + qsoPlural(count) + QStringLiteral(" cleared"));
}

void MyQsoListPage::cleanupOldTempFiles()
{
    // Matches names that start with either log prefix and end in one of the four extensions.
    // "qso_log_7.csv" matches, while "qso_log.txt" does not.
    export_handover::removeLeftOvers(
        [](const QString &name) {
            static const QStringList exts{".png", ".csv", ".json", ".adi"};
            return (name.startsWith(QLatin1String("pelorin_qso_log")) || name.startsWith(QLatin1String("qso_log")))
                   && std::any_of(exts.begin(), exts.end(), [&](const QString &e) { return name.endsWith(e); });
        },
        3600 * 1000);
}
