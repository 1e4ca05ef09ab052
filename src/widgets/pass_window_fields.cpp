/*
 * Builds the pass-window form: read-only start date and start time fields that open picker
 * dialogs, and a duration field that accepts typed digits or a choice from a completer listing 1
 * to maxDuration hours. The start fields begin at the clock's current time, and
 * followClockIfStartUntouched() keeps them there until a pick sets m_startTouched. Every duration
 * edit is kept in m_durationText, while m_durationHours changes only for a whole number in range.
 * The pickers run as detached coroutines whose errors go to DiagnosticsService, and windowStart()
 * parses the two start texts together.
 */
#include "widgets/pass_window_fields.h"

#include "pass_readers.h"
#include "platform/async_util.h"
#include "platform/clock.h"
#include "services/diagnostics_service.h"
#include "widgets/calendar_picker.h"
#include "widgets/dialog_result.h"
#include "widgets/leading_edge.h"
#include "widgets/material_icons.h"
#include "widgets/picker_field.h"
#include "widgets/suggestion_popup.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QAction>
#include <QCalendarWidget>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace pass_window_fields_detail {

// The 72 duration choices: the number is what goes into the field, the
// "N hours" text is what the panel shows.
class DurationOptionsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: only the invisible root has rows, one per hour from 1 to maxDuration.
        return parent.isValid() ? 0 : PassWindowFields::maxDuration;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        // Row 0 is option "1", so row n stands for n + 1 hours.
        const QString option = QString::number(index.row() + 1);
        // The popup shows DisplayRole ("5 hours"), while QCompleter matches and inserts its
        // completion role, EditRole by default, so only "5" lands in the field.
        if (role == Qt::DisplayRole)
            return PassWindowFields::durationOptionLabel(option);
        if (role == Qt::EditRole)
            return option;
        return {};
    }
};

void runDetached(std::function<QCoro::Task<>()> task, const QString &source)
{
    // A failure inside the detached task is recorded with the given source name, such as
    // "PassWindowFields.pickStartDate", so it can be traced to the picker.
    async_util::detach(std::move(task), [source](const QString &error) {
        DiagnosticsService::instance().recordError(error, QString(), source);
    });
}

} // namespace pass_window_fields_detail

PassWindowFields::PassWindowFields(QWidget *parent) : QWidget(parent)
{
    using namespace pass_window_fields_detail;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Start date and time, picked, never typed.
    auto *row = new QHBoxLayout();
    // The label and field are written back through the reference parameters into the member
    // pointers. The field is read-only, so the trailing icon and the click-or-key hook are the
    // only ways to change it, and both call the same pick method.
    const auto pickerField = [&](QLabel *&label, QLineEdit *&field, const QString &name, const QString &hint,
                                 char16_t glyph, void (PassWindowFields::*pick)()) {
        auto *box = new QVBoxLayout();
        box->setSpacing(2);
        label = new QLabel(this);
        field = new QLineEdit(this);
        field->setObjectName(name);
        field->setReadOnly(true);
        field->setPlaceholderText(hint);
        QAction *open = field->addAction(material_icons::icon(glyph, QColor::fromRgba(0xFF1976D2), 18),
                                         QLineEdit::TrailingPosition);
        connect(open, &QAction::triggered, this, pick);
        picker_field::openOnClickOrKey(field, [this, pick] { (this->*pick)(); });
        box->addWidget(label);
        box->addWidget(field);
        row->addLayout(box, 1);
    };
    pickerField(m_startDateLabel, m_startDateField, QStringLiteral("startDateField"), QStringLiteral("DD-MM-YYYY"),
                material_icons::calendar, &PassWindowFields::pickStartDate);
    pickerField(m_startTimeLabel, m_startTimeField, QStringLiteral("startTimeField"), QStringLiteral("HH:MM"),
                0xE8B5 /* schedule */, &PassWindowFields::pickStartTime);
    column->addLayout(row);

    // The duration, typed or chosen.
    auto *durationBox = new QVBoxLayout();
    durationBox->setSpacing(2);
    m_durationLabel = new QLabel(this);
    m_durationField = new QLineEdit(m_durationText, this);
    m_durationField->setObjectName(QStringLiteral("durationField"));
    m_durationField->setPlaceholderText(QStringLiteral("1-72"));
    // This is only a hint to input methods; nothing here blocks other characters, and
    // onDurationFieldChanged ignores text that is not a number in range.
    m_durationField->setInputMethodHints(Qt::ImhDigitsOnly);
    m_completer = new QCompleter(new DurationOptionsModel(this), this);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setMaxVisibleItems(9);
    m_completer->popup()->setMaximumSize(200, 220);
    m_durationField->setCompleter(m_completer);
    suggestion_popup::passOutsideClicksOn(m_completer);
    // textChanged also fires for completer insertions and setText calls, so m_durationText follows
    // every change, not just typing.
    connect(m_durationField, &QLineEdit::textChanged, this, &PassWindowFields::onDurationFieldChanged);
    connect(m_durationField, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Clearing the field by hand reopens the popup with an empty prefix, which every option
        // matches, so the full list shows.
        if (text.isEmpty()) {
            m_completer->setCompletionPrefix(QString());
            m_completer->complete();
        }
    });
    // qOverload picks the QString overload of activated, which is overloaded. After a choice,
    // focus leaves the field.
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this,
            [this](const QString &) { m_durationField->clearFocus(); });
    durationBox->addWidget(m_durationLabel);
    durationBox->addWidget(m_durationField);
    column->addLayout(durationBox);

    // The start begins at the clock's current time; followClockIfStartUntouched() keeps it current
    // until a pick.
    const QDateTime now = Clock::instance().nowLocal();
    m_startDateField->setText(pass_readers::formatDateForInput(now));
    m_startTimeField->setText(pass_readers::formatTimeForInput(now));
    // retranslate() sets the label texts and alignment, so it needs all three labels created
    // above.
    retranslate();
}

void PassWindowFields::retranslate()
{
    m_startDateLabel->setText(QStringLiteral("Start Date"));
    m_startTimeLabel->setText(QStringLiteral("Start Time"));
    m_durationLabel->setText(QStringLiteral("Duration (hours)"));
    for (QLabel *l : labels())
        l->setAlignment(leading_edge::alignment(this) | Qt::AlignVCenter);
}

QList<QLabel *> PassWindowFields::labels() const
{
    return {m_startDateLabel, m_startTimeLabel, m_durationLabel};
}

QList<QLineEdit *> PassWindowFields::fields() const
{
    return {m_startDateField, m_startTimeField, m_durationField};
}

QDateTime PassWindowFields::windowStart() const
{
    return pass_readers::parseDateTime(m_startDateField->text(), m_startTimeField->text());
}

QStringList PassWindowFields::durationOptionsFor(const QString &typed)
{
    QStringList out;
    // Prefix match on the decimal text: with maxDuration at 72, "7" gives 7, 70, 71 and 72; "1"
    // gives 1 and 10 to 19; "0" gives nothing; an empty string gives every option.
    for (int i = 1; i <= maxDuration; ++i) {
        const QString option = QString::number(i);
        if (typed.isEmpty() || option.startsWith(typed))
            out << option;
    }
    return out;
}

QString PassWindowFields::durationOptionLabel(const QString &option)
{
    // "1" gives "1 hour"; any other option, such as "12", gives "12 hours".
    return option + (option == QLatin1String("1") ? QStringLiteral(" hour") : QStringLiteral(" hours"));
}

void PassWindowFields::onDurationFieldChanged(const QString &text)
{
    m_durationText = text;
    bool ok = false;
    const int hours = text.toInt(&ok);
    // Text like "", "0", "73" or "abc" is kept in m_durationText but leaves m_durationHours at its
    // last valid value.
    if (ok && hours >= 1 && hours <= maxDuration)
        m_durationHours = hours;
}

void PassWindowFields::followClockIfStartUntouched()
{
    if (m_startTouched)
        return;
    const QDateTime now = Clock::instance().nowLocal();
    const QString date = pass_readers::formatDateForInput(now);
    const QString time = pass_readers::formatTimeForInput(now);
    // A field is written only when its formatted text differs, so a repeated call while the text
    // still matches leaves both fields alone.
    if (m_startDateField->text() != date)
        m_startDateField->setText(date);
    if (m_startTimeField->text() != time)
        m_startTimeField->setText(time);
}

void PassWindowFields::setPickedStartDate(const QDate &date)
{
    // Nothing here clears this flag, so after the first pick the clock no longer overwrites either
    // start field.
    m_startTouched = true;
    m_startDateField->setText(pass_readers::formatDateForInput(QDateTime(date, QTime(0, 0))));
}

void PassWindowFields::setPickedStartTime(const QTime &time)
{
    m_startTouched = true;
    // Seconds are dropped; the hour and minute each go through padZero and are joined by a colon,
    // matching the "HH:MM" hint.
    m_startTimeField->setText(pass_readers::padZero(time.hour()) + QLatin1Char(':') + pass_readers::padZero(time.minute()));
}

void PassWindowFields::pickStartDate()
{
    pass_window_fields_detail::runDetached(
        [this]() -> QCoro::Task<> {
            // Taken before the await, so a form destroyed while the dialog is open is detected
            // afterwards and the member access below is skipped.
            const QPointer<PassWindowFields> self(this);
            const QDate first(1957, 1, 1);
            const QDate last(2100, 1, 1);
            // Midnight is used so only the date text decides validity; an unparsable date falls
            // back to now.
            QDateTime initial = pass_readers::parseDateTime(m_startDateField->text(), QStringLiteral("00:00"));
            if (!initial.isValid())
                initial = Clock::instance().nowLocal();
            // The start date is clamped into the calendar's own range so setSelectedDate gets a
            // date the calendar accepts, e.g. a year-2200 date becomes 1 January 2100.
            const QDate start = std::clamp(initial.date(), first, last);
            auto *dialog = new QDialog(this);
            dialog->setObjectName(QStringLiteral("startDatePicker"));
            // With this attribute, done() deletes the dialog, which is why the selection is copied
            // out in the finish callback rather than read after the await.
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setLayoutDirection(layoutDirection());
            auto *layout = new QVBoxLayout(dialog);
            auto *calendar = new QCalendarWidget(dialog);
            calendar->setDateRange(first, last);
            calendar->setSelectedDate(start);
            layout->addWidget(calendar);
            auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
            connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
            connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
            calendar_picker::confirmOnActivate(calendar, dialog);
            layout->addWidget(buttons);
            QDate picked;
            // open() returns at once; the coroutine waits for the dialog's result through the
            // awaitable below instead of blocking.
            dialog->open();
            dialog_result::Finished answer(dialog, [calendar, &picked](int) { picked = calendar->selectedDate(); });
            const int result = co_await answer;
            // Each of these returns without changing the field: form destroyed, dialog cancelled
            // or closed, or no valid date.
            if (!self || result != QDialog::Accepted || !picked.isValid())
                co_return;
            setPickedStartDate(picked);
        },
        QStringLiteral("PassWindowFields.pickStartDate"));
}

void PassWindowFields::pickStartTime()
{
    pass_window_fields_detail::runDetached(
        [this]() -> QCoro::Task<> {
            const QPointer<PassWindowFields> self(this);
            QTime initial;
            const QStringList parts = m_startTimeField->text().split(QLatin1Char(':'));
            // Only "H:M" text with an hour of 0 to 23 and a minute of 0 to 59 is used; anything
            // else, such as "25:10" or "9", falls back to the current time with seconds dropped.
            if (parts.size() == 2) {
                bool okH = false, okM = false;
                const int h = parts[0].toInt(&okH);
                const int m = parts[1].toInt(&okM);
                if (okH && okM && h >= 0 && h < 24 && m >= 0 && m < 60)
                    initial = QTime(h, m);
            }
            if (!initial.isValid()) {
                const QTime now = Clock::instance().nowLocal().time();
                initial = QTime(now.hour(), now.minute());
            }
            auto *dialog = new QDialog(this);
            dialog->setObjectName(QStringLiteral("startTimePicker"));
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setLayoutDirection(layoutDirection());
            auto *layout = new QVBoxLayout(dialog);
            auto *edit = new QTimeEdit(initial, dialog);
            edit->setDisplayFormat(QStringLiteral("HH:mm"));
            layout->addWidget(edit);
            auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
            connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
            connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
            layout->addWidget(buttons);
            QTime picked;
            dialog->open();
            // As in pickStartDate, the time is copied out when the dialog finishes, before the
            // dialog can be deleted.
            dialog_result::Finished answer(dialog, [edit, &picked](int) { picked = edit->time(); });
            const int result = co_await answer;
            // Same exits as the date picker: form gone, dialog not accepted, or invalid time.
            if (!self || result != QDialog::Accepted || !picked.isValid())
                co_return;
            setPickedStartTime(picked);
        },
        QStringLiteral("PassWindowFields.pickStartTime"));
}

#include "moc_pass_window_fields.cpp"
