/*
 * A contact (QSO) entry form with ten fields, which either adds a new record to the log store or,
 * when given a record and its index, updates that record. The form is built at construction or,
 * for a page built out of sight, on its first show; buildForm lays out the widgets, fills any
 * edited values and then wires the field checks. Saving runs detached through addToQsoList and
 * doAddOrUpdate, and m_allFieldsFilled, m_isUpdated and m_isSaving together gate the save button.
 * Outside edit mode, statistics load asynchronously into m_stats and fill a visible card plus an
 * off-window copy that is captured for image sharing.
 */
#include "homepage2.h"

#include "widgets/calendar_picker.h"
#include "widgets/picker_field.h"

#include "globaldata.h"
#include "globallables.h"
#include "label_key.h"
#include "myapp.h"
#include "myqsolistpage.h"
#include "platform/async_util.h"
#include "services/diagnostics_service.h"
#include "services/export_handover.h"
#include "services/image_export_helper.h"
#include "services/qso_storage_manager.h"
#include "services/settings_manager.h"
#include "utils/maidenhead_grid_formatter.h"
#include "utils/share_popover_origin.h"
#include "utils/theme_colors.h"
#include "utils/upper_case_text_formatter.h"
#include "widgets/app_snackbar.h"
#include "widgets/background.h"
#include "widgets/leading_edge.h"
#include "widgets/pushed_page.h"
#include "widgets/qso_statistics_card.h"
#include "zaro_zeroduz_notifier.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The label serves as the caption and, with its spaces removed, as the edit's object name; the
// hint is the placeholder; upper attaches an UpperCaseTextFormatter.
struct EntryFieldSpec {
    const char *label;
    const char *hint;
    bool upper;
};

// Indexed by Field (cell reads kEntryFields[f]), so entry i describes m_fields[i] and the order
// here must match the field indices. Grid has upper off because build gives it the Maidenhead
// formatter instead.
constexpr EntryFieldSpec kEntryFields[HomePage2::fieldCount] = {
    {"Worked Callsign", "e.g. Z9QXV", true},
    {"Worked GRID", "e.g. HF25ab12", false},
    {"UTC Date", "", false},
    {"UTC Time", "", false},
    {"Satellite", "e.g. ISS", false},
    {"Mode", "e.g. FM", true},
    {"TX Band", "e.g. 2M", true},
    {"TX Frequency", "e.g. 145.990", false},
    {"RX Band", "e.g. 70CM", true},
    {"RX Frequency", "e.g. 437.800", false},
};

// Snack time for ordinary outcomes, in milliseconds.
constexpr qint64 kEntryMessageMs = 2000;
// Warnings about the log file stay up five times longer.
constexpr qint64 kEntryWarningMs = 10000;
// Delay between a successful update and the page closing itself.
constexpr qint64 kCloseAfterUpdateMs = 1000;

// Shared by the save, view-list and clear buttons; the disabled look shows while saving is
// blocked.
QString entryAccentStyle()
{
    return QStringLiteral("QPushButton { background: #3A88C8; color: white; border-radius: 6px; padding: 8px 16px; }"
                          "QPushButton:disabled { background: #8a9bb0; color: #e8e8e8; }");
}

} // namespace

// Outside edit mode the statistics load starts here, possibly before the form exists;
// showStatistics does nothing without the card, and showEvent shows what was read once it builds.
HomePage2::HomePage2(std::optional<QsoRecord> editRecord, std::optional<int> editIndex, QWidget *parent, Build when)
    : QWidget(parent), m_editRecord(std::move(editRecord)), m_editIndex(editIndex)
{
    // Editing, its title row has the back arrow: pushed over the shell, no bar above it.
    if (isEditMode())
        setProperty(PushedPage::drawsOwnHeader, true);
    if (when == Build::now)
        buildForm();
    // Runs on every construction, whether new or edit.
    cleanupOldTempFiles();
    if (!isEditMode()) {
        // The statistics open on the current local year; loadStatistics falls back to m_stats.year
        // when no year is asked.
        m_stats.year = Clock::instance().nowLocal().date().year();
        startStatisticsLoad();
    }
}

// m_content is set only by build, so this builds once and returns early on every later show.
void HomePage2::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_content)
        return;
    buildForm();
    // Statistics read before the form was built show with it.
    if (m_statisticsRead)
        showStatistics();
    late_form::showBuiltForm(this);
}

// The stored values are written before the satellite handler and the fill checks are connected, so
// filling them triggers neither onSatelliteNameChanged nor checkAllFieldsFilled.
void HomePage2::buildForm()
{
    build();
    if (m_editRecord) {
        const QsoRecord &r = *m_editRecord;
        // Listed in field-index order, the same order as kEntryFields.
        const QString values[fieldCount] = {r.callsign, r.grid, r.qsoDate, r.timeOn, r.satellite,
                                            r.mode, r.txBand, r.txFreq, r.rxBand, r.rxFreq};
        for (int i = 0; i < fieldCount; ++i)
            m_fields[i]->setText(values[i]);
        // The stored transponder values stay when the record opens.
        m_lastFilledSatKey = homepage2::satelliteKeyOf(r.satellite);
    }
    connect(m_fields[satellite], &QLineEdit::textChanged, this, &HomePage2::onSatelliteNameChanged);
    updateMarks();
    updateTxHints();
    // Attached after the first values: in edit mode the button waits for the first change.
    for (QLineEdit *f : m_fields) {
        // Text, selection and cursor changes all re-run the check, so clicking into a field after
        // loading also refreshes the button.
        connect(f, &QLineEdit::textChanged, this, &HomePage2::checkAllFieldsFilled);
        connect(f, &QLineEdit::selectionChanged, this, &HomePage2::checkAllFieldsFilled);
        connect(f, &QLineEdit::cursorPositionChanged, this, &HomePage2::checkAllFieldsFilled);
    }
    updateSaveButton();
}

// Cancelling stops a pending close after update; a picker still open is scheduled for deletion.
HomePage2::~HomePage2()
{
    m_closeTimer.cancel();
    if (m_picker)
        m_picker->deleteLater();
}

// The content widget goes into a frameless scroll area wrapped in Background, which fills this
// page's only layout.
void HomePage2::build()
{
    auto *content = new QWidget();
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(12);

    m_content = content;
    // One cell: the title centred across the row, the back arrow over its leading end.
    auto *titleRow = new QGridLayout();
    m_title = new QLabel();
    m_title->setAlignment(Qt::AlignCenter);
    QFont tf = m_title->font();
    tf.setBold(true);
    // Bold, 1.3 times the default size.
    tf.setPointSizeF(tf.pointSizeF() * 1.3);
    m_title->setFont(tf);
    titleRow->addWidget(m_title, 0, 0);
    if (isEditMode()) {
        m_back = new QToolButton();
        m_back->setObjectName(QStringLiteral("back"));
        m_back->setText(QStringLiteral("←"));
        m_back->setAutoRaise(true);
        connect(m_back, &QToolButton::clicked, this, &HomePage2::closePage);
        // Same grid cell as the title, aligned to the leading edge, so the title stays centred
        // across the whole row.
        titleRow->addWidget(m_back, 0, 0, Qt::AlignLeading | Qt::AlignVCenter);
    }
    outer->addLayout(titleRow);

    auto *card = new QWidget();
    card->setObjectName(QStringLiteral("qsoFormCard"));
    m_formCard = card;
    auto *form = new QGridLayout(card);
    form->setContentsMargins(12, 12, 12, 12);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(4);

    for (int i = 0; i < fieldCount; ++i) {
        auto *edit = new QLineEdit();
        // For example "Worked Callsign" becomes the object name "WorkedCallsign".
        edit->setObjectName(QString::fromLatin1(kEntryFields[i].label).remove(' '));
        edit->setPlaceholderText(QString::fromLatin1(kEntryFields[i].hint));
        if (kEntryFields[i].upper)
            edit->setValidator(new UpperCaseTextFormatter(edit));
        m_fields[i] = edit;
        // Hidden until validateFields finds the field missing.
        auto *req = new QLabel(QStringLiteral("Required"));
        req->setStyleSheet(QStringLiteral("color: #d32f2f; font-size: 11px;"));
        req->setVisible(false);
        m_required[i] = req;
    }
    // Set after the loop because the table gives grid no validator of its own.
    m_fields[grid]->setValidator(new MaidenheadGridFormatter(m_fields[grid]));
    buildSatelliteInput();
    // Date and time change only through their pickers or the clock button, which keeps them in the
    // formats the pickers write.
    for (Field f : {date, time})
        m_fields[f]->setReadOnly(true);
    picker_field::openOnClickOrKey(m_fields[date], [this] { pickDateUtc(); });
    picker_field::openOnClickOrKey(m_fields[time], [this] { pickTimeUtc(); });

    // Stacks caption, field and its Required label in one box for a grid cell.
    auto cell = [&](Field f) {
        auto *box = new QWidget();
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        auto *caption = new QLabel(QString::fromLatin1(kEntryFields[f].label));
        // The captions stay English: over the field's leading edge in either direction.
        leading_edge::follow(caption);
        leading_edge::follow(m_required[f]);
        v->addWidget(caption);
        v->addWidget(m_fields[f]);
        v->addWidget(m_required[f]);
        return box;
    };

    m_clearCallGrid = new QToolButton();
    m_clearCallGrid->setText(QStringLiteral("✕"));
    connect(m_clearCallGrid, &QToolButton::clicked, this, &HomePage2::clearCallsignAndGrid);
    m_clock = new QToolButton();
    m_clock->setText(QStringLiteral("🕒"));
    connect(m_clock, &QToolButton::clicked, this, &HomePage2::fillCurrentDateTime);

    // Rows: callsign and grid with the clear button; date and time with the clock; satellite and
    // mode with m_fill; then the TX pair and the RX pair.
    form->addWidget(cell(callsign), 0, 0);
    form->addWidget(cell(grid), 0, 1);
    form->addWidget(m_clearCallGrid, 0, 2, Qt::AlignVCenter);
    form->addWidget(cell(date), 1, 0);
    form->addWidget(cell(time), 1, 1);
    form->addWidget(m_clock, 1, 2, Qt::AlignVCenter);
    form->addWidget(cell(satellite), 2, 0);
    form->addWidget(cell(mode), 2, 1);
    form->addWidget(m_fill, 2, 2, Qt::AlignVCenter);
    form->addWidget(cell(txBand), 3, 0);
    form->addWidget(cell(txFreq), 3, 1);
    form->addWidget(cell(rxBand), 4, 0);
    form->addWidget(cell(rxFreq), 4, 1);
    outer->addWidget(card);

    auto *buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_save = new QPushButton();
    m_save->setStyleSheet(entryAccentStyle());
    connect(m_save, &QPushButton::clicked, this, &HomePage2::addToQsoList);
    buttons->addWidget(m_save);
    m_viewList = new QPushButton();
    m_viewList->setStyleSheet(entryAccentStyle());
    connect(m_viewList, &QPushButton::clicked, this, &HomePage2::viewQsoList);
    buttons->addWidget(m_viewList);
    // Clear-all appears only when entering new contacts.
    if (!isEditMode()) {
        m_clear = new QPushButton();
        m_clear->setStyleSheet(entryAccentStyle());
        connect(m_clear, &QPushButton::clicked, this, &HomePage2::clearData);
        buttons->addWidget(m_clear);
    }
    buttons->addStretch(1);
    outer->addLayout(buttons);
    if (!isEditMode()) {
        m_statsCard = new QsoStatisticsCard(QsoStatisticsCard::Kind::visible);
        m_statsCard->setVisible(false);
        // A year chosen on the card reloads the log for that year.
        connect(m_statsCard, &QsoStatisticsCard::yearRequested, this, [this](int year) { startStatisticsLoad(year); });
        connect(m_statsCard, &QsoStatisticsCard::shareRequested, this, [this] {
            // One export at a time; a second share request while one runs is dropped.
            if (m_isExportingStatistics)
                return;
            QPointer<HomePage2> self(this);
            // Detached with a guarded pointer, so an export outliving the page does nothing; its
            // errors go to diagnostics.
            async_util::detach([self]() -> QCoro::Task<> {
                if (self) {
                    auto exporting = self->exportStatisticsAsImage();
                    co_await std::move(exporting);
                }
            }, [](const QString &error) {
                DiagnosticsService::instance().recordError(error, QString(), QStringLiteral("HomePage2.exportStatistics"));
            });
        });
        outer->addWidget(m_statsCard);
        // Laid out far outside the window, always, for the picture.
        m_exportStatsCard = new QsoStatisticsCard(QsoStatisticsCard::Kind::exported, this);
        m_exportStatsCard->move(image_export_helper::offscreenPosition, image_export_helper::offscreenPosition);
        // Both statistics cards get whatever m_stats already holds.
        showStatistics();
    }
    outer->addStretch(1);

    auto *scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own: it shows nothing focused, and Tab scrolls to each control it reaches.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    auto *bg = new Background(scroll);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(bg);
    // Theme and texts are applied at the end of every build and again on rebuild.
    applyThemeColours();
    retranslate();
}

void HomePage2::applyThemeColours()
{
    // Texts on the page background and the form card follow the theme.
    m_content->setStyleSheet(QStringLiteral("QLabel, QToolButton#back { color: %1; }")
                                 .arg(GlobalData::darkModeEnabled ? QStringLiteral("#f0f0f0") : QStringLiteral("#1a1a1a")));
    // The card background comes from the theme and is written with its alpha channel.
    m_formCard->setStyleSheet(QStringLiteral("#qsoFormCard { background: %1; border-radius: 10px; }")
                                  .arg(ThemeColors::cardBackgroundColor().name(QColor::HexArgb)));
}

void HomePage2::rebuild()
{
    // Nothing to restyle before the form is built.
    if (!m_content)
        return;
    // Built before the stored theme and language were read, the page follows them here.
    applyThemeColours();
    retranslate();
}

void HomePage2::retranslate()
{
    const bool rtl = globallables::isRtlLang(GlobalData::languageCode);
    // The whole form reads from the right in Arabic, as every page does.
    setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // Set explicitly on the title as well as on the page.
    m_title->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    m_title->setText(globallables::tr(isEditMode() ? LabelKey::qsoEntryTitleUpdate : LabelKey::qsoEntryTitle));
    // Back points towards the edge it sits on.
    if (m_back)
        m_back->setText(rtl ? QStringLiteral("→") : QStringLiteral("←"));
    m_save->setText(globallables::tr(isEditMode() ? LabelKey::qsoEntryBtnUpdate : LabelKey::qsoEntryBtnAdd));
    m_viewList->setText(globallables::tr(LabelKey::qsoEntryBtnViewList));
    if (m_clear)
        m_clear->setText(globallables::tr(LabelKey::qsoEntryBtnClear));
    m_clearCallGrid->setToolTip(globallables::tr(LabelKey::homeTooltipClearCallsignGrid));
}

// m_title is null until build, so a language change before then is ignored here; build calls
// retranslate itself.
void HomePage2::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_title)
        retranslate();
    QWidget::changeEvent(event);
}

// Uses the untrimmed text, so a field of spaces counts as filled and enables saving;
// validateFields then trims it and marks it Required.
void HomePage2::checkAllFieldsFilled()
{
    bool filled = true;
    for (int i = 0; i < fieldCount; ++i)
        filled = filled && (!m_fields[i]->text().isEmpty() || !isRequired(Field(i)));
    m_allFieldsFilled = filled;
    updateSaveButton();
}

// Saving is allowed only while every required field has text, no update has just succeeded and no
// save is running.
void HomePage2::updateSaveButton() { m_save->setEnabled(m_allFieldsFilled && !m_isUpdated && !m_isSaving); }

bool HomePage2::validateFields()
{
    // A field of blanks would be stored empty: it counts as missing.
    bool ok = true;
    for (int i = 0; i < fieldCount; ++i) {
        // Trimmed here, unlike checkAllFieldsFilled; every missing field shows its Required label,
        // not just the first.
        const bool missing = m_fields[i]->text().trimmed().isEmpty() && isRequired(Field(i));
        m_required[i]->setVisible(missing);
        ok = ok && !missing;
    }
    return ok;
}

void HomePage2::fillCurrentDateTime()
{
    const QDateTime now = Clock::instance().nowUtc();
    // Eight-digit date and HH:mm:ss time, both in UTC.
    m_fields[date]->setText(now.toString(QStringLiteral("yyyyMMdd")));
    m_fields[time]->setText(now.toString(QStringLiteral("HH:mm:ss")));
}

// Only one picker at a time. An eight-character field that parses as yyyyMMdd is the starting
// date, otherwise today in UTC, then clamped into the allowed range.
void HomePage2::pickDateUtc()
{
    if (m_picker)
        return;
    QDate start = Clock::instance().nowUtc().date();
    const QString text = m_fields[date]->text().trimmed();
    if (text.size() == 8) {
        const QDate d = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
        if (d.isValid())
            start = d;
    }
    const QDate first(1957, 1, 1), last(2100, 1, 1);
    start = std::clamp(start, first, last);

    QPointer<HomePage2> self(this);
    m_picker = calendar_picker::open(this, QStringLiteral("qsoDatePicker"), first, last, start, [self](QDate picked) {
        if (self)
            self->m_fields[date]->setText(picked.toString(QStringLiteral("yyyyMMdd")));
    });
}

// The seconds are dropped. A field such as "14:07:00" starts the picker at 14:07, while "25:00" or
// unparsable text falls back to the current UTC time.
void HomePage2::pickTimeUtc()
{
    if (m_picker)
        return;
    QTime start = Clock::instance().nowUtc().time();
    start = QTime(start.hour(), start.minute());
    const QStringList parts = m_fields[time]->text().split(QLatin1Char(':'));
    if (parts.size() >= 2) {
        bool okH = false, okM = false;
        const int h = parts[0].toInt(&okH), m = parts[1].toInt(&okM);
        if (okH && okM && h >= 0 && h <= 23 && m >= 0 && m <= 59)
            start = QTime(h, m);
    }
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("qsoTimePicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A window of its own takes no direction from the form.
    dialog->setLayoutDirection(layoutDirection());
    auto *v = new QVBoxLayout(dialog);
    auto *edit = new QTimeEdit(start, dialog);
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    v->addWidget(edit);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    v->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QPointer<HomePage2> self(this);
    connect(dialog, &QDialog::accepted, this, [self, edit] {
        if (self)
            self->m_fields[time]->setText(edit->time().toString(QStringLiteral("HH:mm")) + QStringLiteral(":00"));
    });
    m_picker = dialog;
    dialog->open();
}

// Accepts four or six bare digits or colon forms: "1407" becomes "14:07:00", "140730" becomes
// "14:07:30", "14:07" becomes "14:07:00". No range check is made, so "9999" gives "99:99:00";
// anything else comes back trimmed but otherwise unchanged.
QString HomePage2::normalizeTimeFormat(const QString &text)
{
    const QString t = text.trimmed();
    static const QRegularExpression full(QStringLiteral("^\\d{2}:\\d{2}:\\d{2}$"));
    static const QRegularExpression hm(QStringLiteral("^\\d{2}:\\d{2}$"));
    static const QRegularExpression six(QStringLiteral("^\\d{6}$"));
    static const QRegularExpression four(QStringLiteral("^\\d{4}$"));
    if (full.match(t).hasMatch())
        return t;
    if (hm.match(t).hasMatch())
        return t + QStringLiteral(":00");
    if (six.match(t).hasMatch())
        return t.mid(0, 2) + ':' + t.mid(2, 2) + ':' + t.mid(4, 2);
    if (four.match(t).hasMatch())
        return t.mid(0, 2) + ':' + t.mid(2, 2) + QStringLiteral(":00");
    return t;
}

void HomePage2::addToQsoList()
{
    // A save already running or a failed validation stops here, before the flag is set.
    if (m_isSaving || !validateFields())
        return;
    m_isSaving = true;
    updateSaveButton();
    QPointer<HomePage2> self(this);
    // Runs on both the success path and the error path, so the button never stays disabled after a
    // failure.
    auto finish = [self] {
        if (self) {
            self->m_isSaving = false;
            self->updateSaveButton();
        }
    };
    async_util::detach(
        [self, finish]() -> QCoro::Task<> {
            if (self) {
                auto saving = self->doAddOrUpdate();
                co_await std::move(saving);
            }
            finish();
        },
        [finish](const QString &error) {
            finish();
            DiagnosticsService::instance().recordError(error, QString(), QStringLiteral("HomePage2.doAddOrUpdate"));
        });
}

// Reads the operator's default callsign and grid first; after each await the guarded pointer is
// checked, because the page may be destroyed while it waits.
QCoro::Task<> HomePage2::doAddOrUpdate()
{
    QPointer<HomePage2> self(this);
    auto gettingCall = SettingsManager::instance().getDefaultCallsign();
    const QString myCall = co_await std::move(gettingCall);
    if (!self)
        co_return;
    auto gettingGrid = SettingsManager::instance().getDefaultGridLocation();
    const QString myLocation = co_await std::move(gettingGrid);
    if (!self)
        co_return;
    const QString myGrid = qso_storage_manager::stationGridLocator(myLocation);

    // All values are trimmed; callsign, mode and bands are upper-cased, the grid is reformatted
    // and the time normalised.
    auto value = [this](Field f) { return m_fields[f]->text().trimmed(); };
    const QString call = value(callsign).toUpper();
    const QString sat = value(satellite);
    const QString qsoDate = value(date);
    const QString timeOn = normalizeTimeFormat(m_fields[time]->text());
    const QString qsoMode = value(mode).toUpper();
    const QString workedGrid = MaidenheadGridFormatter::format(value(grid));
    const QString tb = value(txBand).toUpper(), tf = value(txFreq), rb = value(rxBand).toUpper(), rf = value(rxFreq);

    auto &store = QsoStorageManager::instance();
    // Updating needs both the record and its index; with either one absent a new record is saved.
    if (!m_editRecord || !m_editIndex) {
        QsoRecord record(call, sat, qsoDate, timeOn, qsoMode, workedGrid, tb, tf, rb, rf, myCall.toUpper(),
                         MaidenheadGridFormatter::format(myGrid), Clock::instance().nowUtc());
        auto saving = store.saveQso(record);
        const bool ok = co_await std::move(saving);
        if (!self)
            co_return;
        if (ok) {
            ZaroZeroduzNotifier::instance().notifyListeners();
            // A quarantined log file takes precedence over a recovery notice, which takes
            // precedence over the plain success message.
            if (store.lastQuarantinedFile)
                AppSnackBar::warn(this, globallables::tr(LabelKey::qsoLogKeptUnreadable).replace(QStringLiteral("{file}"), *store.lastQuarantinedFile), kEntryWarningMs);
            else if (store.lastRecoveryNotice) // it names the copy of a log that could not be read
                AppSnackBar::warn(this, *store.lastRecoveryNotice, kEntryWarningMs);
            else
                AppSnackBar::autoTone(this, globallables::tr(LabelKey::qsoEntrySnackAdded), kEntryMessageMs);
            // Only callsign and grid are cleared and the time reset; satellite, mode, bands and
            // frequencies stay for the next contact.
            clearForNextQso();
            startStatisticsLoad();
        } else if (const std::optional<QString> why = store.lastWriteProblemNotice()) {
            AppSnackBar::warn(this, *why, kEntryWarningMs);
        } else if (store.lastLoadFailed) {
            AppSnackBar::warn(this, globallables::tr(LabelKey::qsoLogUnreadableNotSaved), kEntryWarningMs);
        } else {
            AppSnackBar::autoTone(this, globallables::tr(LabelKey::qsoEntrySnackAddError), kEntryMessageMs);
        }
        co_return;
    }

    const QsoRecord record = m_editRecord->copyWith({call, workedGrid, qsoMode, qsoDate, rb, rf, sat, timeOn, tb, tf});
    // The original record is passed along with its index and the edited copy.
    auto updating = store.updateQso(*m_editIndex, *m_editRecord, record);
    const bool ok = co_await std::move(updating);
    if (!self)
        co_return;
    if (!ok) {
        if (const std::optional<QString> why = store.lastWriteProblemNotice())
            AppSnackBar::warn(this, *why, kEntryWarningMs);
        else
            AppSnackBar::autoTone(this, globallables::tr(LabelKey::qsoEntrySnackUpdateError), kEntryMessageMs);
        co_return;
    }
    // Keeps save disabled from here until the page closes, so the same edit cannot be sent twice.
    m_isUpdated = true;
    updateSaveButton();
    ZaroZeroduzNotifier::instance().notifyListeners();
    AppSnackBar::autoTone(this, globallables::tr(LabelKey::qsoEntrySnackUpdated), kEntryMessageMs);
    m_closeTimer = Clock::instance().callLater(kCloseAfterUpdateMs, this, [self] {
        if (self)
            self->closePage();
    });
}

void HomePage2::closePage()
{
    m_closeTimer.cancel();
    // Pops the page when it is pushed and visible, otherwise deletes it; closed is emitted either
    // way.
    if (MyApp *app = MyApp::instance(); app && app->depth() > 0 && isVisible())
        app->pop();
    else
        deleteLater();
    Q_EMIT closed();
}

void HomePage2::clearForNextQso()
{
    m_fields[callsign]->clear();
    m_fields[grid]->clear();
    fillCurrentDateTime();
    m_isUpdated = false;
    updateSaveButton();
}

// Unlike clearForNextQso, this empties every field, including date and time, and hides all
// Required labels.
void HomePage2::clearData()
{
    // The satellite input starts afresh, empty, and nothing counts as filled from the table.
    ++m_satFieldGeneration;
    m_lastFilledSatKey.reset();
    for (QLineEdit *f : m_fields)
        f->clear();
    for (QLabel *r : m_required)
        r->setVisible(false);
    m_isUpdated = false;
    updateSaveButton();
}

void HomePage2::clearCallsignAndGrid()
{
    m_fields[callsign]->clear();
    m_fields[grid]->clear();
    m_isUpdated = false;
    updateSaveButton();
}

void HomePage2::viewQsoList()
{
    if (MyApp *app = MyApp::instance()) {
        // When the list page is destroyed, the statistics reload so edits made there are
        // reflected.
        auto *list = new MyQsoListPage();
        // Edits and deletions there show in the statistics when it closes.
        QPointer<HomePage2> self(this);
        connect(list, &QObject::destroyed, this, [self] {
            if (self)
                self->startStatisticsLoad();
        });
        app->push(list, globallables::tr(LabelKey::pageQsoList));
    }
}

// Without a year, loadStatistics uses the year last held in m_stats.
void HomePage2::startStatisticsLoad(std::optional<int> year)
{
    QPointer<HomePage2> self(this);
    async_util::detach([self, year]() -> QCoro::Task<> {
        if (self) {
            auto loading = self->loadStatistics(year);
            co_await std::move(loading);
        }
    }, [](const QString &error) {
        DiagnosticsService::instance().recordError(error, QString(), QStringLiteral("HomePage2.loadStatistics"));
    });
}

QCoro::Task<> HomePage2::loadStatistics(std::optional<int> year)
{
    QPointer<HomePage2> self(this);
    // The year is read before the await, so it is the one current when the load started.
    const int asked = year.value_or(m_stats.year);
    auto loading = QsoStorageManager::instance().loadQsos();
    const QList<QsoRecord> log = co_await std::move(loading);
    if (!self)
        co_return;
    m_stats = qso_statistics::compute(log, asked);
    // Lets a later showEvent display statistics that arrived before the form was built.
    m_statisticsRead = true;
    showStatistics();
}

void HomePage2::showStatistics()
{
    // Does nothing before build and in edit mode, where no card exists.
    if (!m_statsCard)
        return;
    const QDate today = Clock::instance().nowLocal().date();
    m_statsCard->setStatistics(m_stats, today, m_isExportingStatistics);
    // The visible card hides when there is nothing to show; the export copy is always shown,
    // off-window.
    m_statsCard->setVisible(m_stats.hasStatistics);
    m_exportStatsCard->setStatistics(m_stats, today, m_isExportingStatistics);
    m_exportStatsCard->show();
}

// The exporting flag is set and shown on both cards before the capture. After a 100 ms pause the
// off-window card is captured at scale 3.0 and handed over; any exception is caught into the
// attempt, and the flag is cleared again when the page survives.
QCoro::Task<> HomePage2::exportStatisticsAsImage()
{
    if (m_isExportingStatistics || !m_exportStatsCard)
        co_return;
    m_isExportingStatistics = true;
    showStatistics();
    QPointer<HomePage2> self(this);
    export_handover::Attempt attempt;
    try {
        // The share origin is taken before the await, while the page's geometry is current.
        const std::optional<QRect> origin = share_popover_origin::sharePopoverOrigin(this);
        auto waiting = Clock::instance().sleep(100);
        co_await std::move(waiting);
        if (!self)
            co_return;
        const std::optional<QByteArray> png = image_export_helper::captureBoundaryToPng(m_exportStatsCard, 3.0);
        // Thrown so a failed capture is reported through attempt like any other error.
        if (!png)
            throw std::runtime_error("image_conversion");
        export_handover::Export exported;
        exported.name = QStringLiteral("pelorin_statistics_")
                        + Clock::instance().nowLocal().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".png");
        exported.bytes = *png;
        exported.subject = QStringLiteral("My QSO Statistics");
        // The handed-over file is removed 15 seconds after a successful share.
        exported.removal = export_handover::removeAfterSuccess(15000);
        auto sharing = export_handover::handOver(std::move(exported), this, origin);
        attempt.result = co_await std::move(sharing);
    } catch (...) {
        attempt.fail(std::current_exception());
    }
    if (!self)
        co_return;
    m_isExportingStatistics = false;
    showStatistics();
    const QString text = export_handover::attemptText(attempt, globallables::tr(LabelKey::snackImageShared),
                                                      globallables::tr(LabelKey::snackShareCancelled));
    // An empty text means nothing is shown.
    if (!text.isEmpty())
        AppSnackBar::autoTone(this, text, kEntryMessageMs);
}

// Removes leftover PNGs with either statistics prefix, passing one hour in milliseconds as the age
// limit.
void HomePage2::cleanupOldTempFiles()
{
    export_handover::removeLeftOvers(
        [](const QString &name) {
            return (name.contains(QLatin1String("pelorin_statistics_")) || name.contains(QLatin1String("QSO_Statistics_")))
                   && name.endsWith(QLatin1String(".png"));
        },
        3600 * 1000);
}
