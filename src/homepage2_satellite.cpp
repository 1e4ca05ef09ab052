// The entry form's satellite input with its transponder fill, and the ADIF
// marks of mode, band and frequency fields with their picker.
#include "homepage2.h"

#include "globaldata.h"
#include "globallables.h"
#include "label_key.h"
#include "satellite_defaults.h"
#include "utils/theme_colors.h"
#include "widgets/app_snackbar.h"
#include "widgets/gradient_dialog.h"
#include "widgets/material_icons.h"
#include "widgets/picker_field.h"
#include "widgets/suggestion_popup.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace homepage2 {

// The key is upper-cased so that "ao-91 " and "AO-91" compare equal in satFieldsActionFor. The
// table is asked with the trimmed but not upper-cased text. A blank or whitespace-only name
// returns none without any lookup.
std::optional<QString> satelliteKeyOf(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !SatelliteDefaultsData::hasDefaults(trimmed))
        return std::nullopt;
    return trimmed.toUpper();
}

// A name the table lacks clears the fields when a filled key is remembered, since those values
// came from a fill, and leaves them when nothing was filled. The same key again leaves them, so
// changes made after a fill survive more typing. Any other key fills. Example: last "SO-50", then
// a name the table lacks gives clear, then "SO-50" gives fill.
SatFieldsAction satFieldsActionFor(const std::optional<QString> &newKey, const std::optional<QString> &lastKey)
{
    if (!newKey)
        return lastKey ? SatFieldsAction::clear : SatFieldsAction::leave;
    if (lastKey && *newKey == *lastKey)
        return SatFieldsAction::leave;
    return SatFieldsAction::fill;
}

} // namespace homepage2

namespace homepage2_satellite {

// How long each snackbar of this file stays up, in milliseconds.
constexpr qint64 kMessageMs = 2000;

// Puts preferred first in its given order, then the other members of set sorted. A preferred entry
// is kept even when set lacks it. Example: preferred {"FM","SSB"} and set {"CW","FM","AM"} give
// FM, SSB, AM, CW.
QStringList preferredFirst(const QStringList &preferred, const QStringList &set)
{
    QStringList rest;
    for (const QString &item : set)
        if (!preferred.contains(item))
            rest << item;
    std::sort(rest.begin(), rest.end());
    return preferred + rest;
}

QColor amber()
{
    return GlobalData::darkModeEnabled ? QColor::fromRgba(0xFFFFCC80) : QColor::fromRgba(0xFF8A4B00);
}

// The word used in tooltips and picker titles. Any field other than mode or a frequency counts as
// a band, which covers both TX and RX band.
const char *markName(HomePage2::Field f)
{
    switch (f) {
    case HomePage2::mode: return "Mode";
    case HomePage2::txFreq:
    case HomePage2::rxFreq: return "Frequency";
    default: return "Band";
    }
}

bool isFreq(HomePage2::Field f) { return f == HomePage2::txFreq || f == HomePage2::rxFreq; }

} // namespace homepage2_satellite

using namespace homepage2_satellite;

// Built on the first call and then shared, so later changes to the names list are not seen.
const QStringList &HomePage2::satelliteNames()
{
    static const QStringList names = SatelliteDefaultsData::names();
    return names;
}

bool HomePage2::isReceiveOnly(const SatelliteDefaults &row)
{
    // Case and surrounding spaces are ignored when the TX band is compared with "N/A".
    return row.txBand().trimmed().toUpper() == QLatin1String("N/A");
}

bool HomePage2::txIsOptional() const
{
    // Looks up the current text on every call, so it follows what is typed now, not the last
    // filled key. A name with no row gives false, and TX stays required.
    const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(m_fields[satellite]->text().trimmed());
    return row && isReceiveOnly(*row);
}

QString HomePage2::requiredUnlessReceiveOnly(const QString &value) const
{
    return value.isEmpty() && !txIsOptional() ? QStringLiteral("Required") : QString();
}

bool HomePage2::isRequired(Field f) const
{
    // Only TX band and TX frequency can stop being required; every other field is required by this
    // rule.
    return !((f == txBand || f == txFreq) && txIsOptional());
}

QStringList HomePage2::bandOptions()
{
    // Common satellite bands come first in this order, then the rest of the ADIF set in sorted
    // order.
    return preferredFirst({"2M", "70CM", "23CM", "13CM", "10M", "6CM"}, QsoRecord::adifBandSet());
}

QStringList HomePage2::modeOptions()
{
    return preferredFirst({"FM", "SSB", "USB", "LSB", "CW", "APT"}, QsoRecord::adifModeSet());
}

// Must run after m_fields holds the line edits, since it reads them and adds actions to them. The
// completer matches any part of a name and ignores case.
void HomePage2::buildSatelliteInput()
{
    QLineEdit *sat = m_fields[satellite];
    m_completer = new QCompleter(new QStringListModel(satelliteNames(), sat), sat);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setMaxVisibleItems(12);
    m_completer->popup()->setMaximumSize(300, 240);
    m_completer->popup()->setObjectName(QStringLiteral("satelliteSuggestions"));
    sat->setCompleter(m_completer);
    suggestion_popup::passOutsideClicksOn(m_completer);
    // A pick calls onSatelliteNameChanged directly, so it fills even when the text already
    // equalled the pick; setting the text only when it differs avoids a needless textChanged.
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &name) {
        if (m_fields[satellite]->text() != name)
            m_fields[satellite]->setText(name);
        onSatelliteNameChanged(name);
        m_fields[satellite]->clearFocus();
    });

    m_fill = new QToolButton();
    m_fill->setObjectName(QStringLiteral("fillDefaults"));
    m_fill->setText(QStringLiteral("⟳"));
    m_fill->setToolTip(QStringLiteral("Fill mode, bands and frequencies for this satellite"));
    // The button fills from the table on demand, even for the satellite filled last.
    connect(m_fill, &QToolButton::clicked, this, &HomePage2::fillSatelliteDefaults);

    // Marks go on these five fields only; the other slots of m_marks stay null.
    for (Field f : {mode, txBand, txFreq, rxBand, rxFreq}) {
        QAction *mark = m_fields[f]->addAction(QIcon(), QLineEdit::TrailingPosition);
        mark->setObjectName(QStringLiteral("mark_") + m_fields[f]->objectName());
        connect(mark, &QAction::triggered, this, [this, f] { showTokenPicker(f); });
        // The mark is no Tab stop: the field opens its list from the keyboard.
        picker_field::openOnListKey(m_fields[f], [this, f] {
            // The key opens the picker only while the mark is visible; a frequency with a valid
            // ADIF form hides its mark and so opens nothing.
            if (m_marks[f]->isVisible())
                showTokenPicker(f);
        });
        m_marks[f] = mark;
        // Any change in one of these fields refreshes all five marks.
        connect(m_fields[f], &QLineEdit::textChanged, this, &HomePage2::updateMarks);
    }
}

void HomePage2::onSatelliteNameChanged(const QString &text)
{
    const std::optional<QString> newKey = homepage2::satelliteKeyOf(text);
    switch (homepage2::satFieldsActionFor(newKey, m_lastFilledSatKey)) {
    case SatFieldsAction::fill:
        fillSatelliteDefaults();
        break;
    case SatFieldsAction::clear:
        // Forgetting the key first means that typing the same satellite again later fills once
        // more.
        m_lastFilledSatKey.reset();
        for (Field f : {mode, txBand, txFreq, rxBand, rxFreq})
            m_fields[f]->clear();
        break;
    case SatFieldsAction::leave:
        break;
    }
    // Runs on every path, including leave, so the TX hints follow the typed name.
    updateTxHints();
}

void HomePage2::fillSatelliteDefaults()
{
    // With no name, or with a name the table lacks, a snackbar explains and no field changes.
    const QString name = m_fields[satellite]->text().trimmed();
    if (name.isEmpty()) {
        AppSnackBar::autoTone(this, globallables::tr(LabelKey::qsoEntrySnackNeedSat), kMessageMs);
        return;
    }
    const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(name);
    if (!row) {
        AppSnackBar::autoTone(this, globallables::tr(LabelKey::qsoEntrySnackNoDefaults).replace(QStringLiteral("{sat}"), name),
                              kMessageMs);
        return;
    }
    // The remembered key is set only after a row is found, so a failed lookup keeps the key from
    // before.
    m_lastFilledSatKey = homepage2::satelliteKeyOf(name);
    const bool receiveOnly = isReceiveOnly(*row);
    m_fields[mode]->setText(row->mode());
    // A receive-only row leaves the TX fields empty instead of writing its "N/A" into them.
    m_fields[txBand]->setText(receiveOnly ? QString() : row->txBand());
    m_fields[txFreq]->setText(receiveOnly ? QString() : row->txFreq());
    m_fields[rxBand]->setText(row->rxBand());
    m_fields[rxFreq]->setText(row->rxFreq());
    updateTxHints();
    AppSnackBar::autoTone(this, globallables::tr(LabelKey::qsoEntrySnackDefaultsLoaded).replace(QStringLiteral("{sat}"), name),
                          kMessageMs);
}

void HomePage2::updateTxHints()
{
    const bool optional = txIsOptional();
    m_fields[txBand]->setPlaceholderText(optional ? QStringLiteral("RX only") : QStringLiteral("e.g. 2M"));
    m_fields[txFreq]->setPlaceholderText(optional ? QStringLiteral("no uplink") : QStringLiteral("e.g. 145.990"));
    // This only hides the TX required marks; it never makes them visible again.
    if (optional) {
        m_required[txBand]->setVisible(false);
        m_required[txFreq]->setVisible(false);
    }
}

bool HomePage2::markWarns(Field f) const
{
    const QString text = m_fields[f]->text().trimmed();
    // An empty field never warns.
    if (text.isEmpty())
        return false;
    if (f == mode)
        return !QsoRecord::isAdifMode(QsoRecord::adifWireMode(text).first);
    if (isFreq(f))
        return !QsoRecord::isAdifFreq(text);
    return !QsoRecord::isAdifBand(text);
}

void HomePage2::updateMarks()
{
    for (Field f : {mode, txBand, txFreq, rxBand, rxFreq}) {
        QAction *mark = m_marks[f];
        // The null check skips fields whose mark buildSatelliteInput has not made yet.
        if (!mark)
            continue;
        const bool warns = markWarns(f);
        // A frequency shows a mark only when it has no ADIF form.
        mark->setVisible(!isFreq(f) || warns);
        mark->setIcon(warns ? material_icons::icon(material_icons::info, amber(), 18)
                            : material_icons::icon(material_icons::arrowDropDown, ThemeColors::infoIconColor(), 18));
        mark->setToolTip(warns ? QString::fromLatin1(markName(f)) + QStringLiteral(" not in ADIF")
                               : QStringLiteral("Pick a ") + QString::fromLatin1(markName(f)));
    }
}

void HomePage2::showTokenPicker(Field f)
{
    // Only one picker opens at a time. m_tokenPicker is a QPointer and the dialog deletes itself
    // on close, so the pointer turns null and the next click can open another.
    if (m_tokenPicker)
        return;
    const bool warns = markWarns(f);
    // Frequencies get no option list: their picker shows only the explanation and the Got it
    // button.
    const QStringList options = f == mode ? modeOptions() : isFreq(f) ? QStringList() : bandOptions();
    const QString name = QString::fromLatin1(markName(f));
    const QString typed = m_fields[f]->text().trimmed();
    // The typed value is upper-cased to find and highlight its option.
    const QString current = typed.toUpper();

    auto *dialog = new GradientDialog(this);
    dialog->setObjectName(QStringLiteral("adifTokenPicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowFlag(Qt::FramelessWindowHint);
    dialog->setLayoutDirection(layoutDirection());
    const QColor text = GlobalData::darkModeEnabled ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x1a, 0x1a, 0x1a);
    dialog->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(text.name()));
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(18, 16, 18, 12);
    auto *header = new QHBoxLayout();
    auto *icon = new QLabel();
    icon->setPixmap(material_icons::icon(warns ? material_icons::info : material_icons::list,
                                         warns ? amber() : ThemeColors::infoIconColor(), 22)
                        .pixmap(22, 22));
    header->addWidget(icon);
    auto *title = new QLabel(warns ? name + QStringLiteral(" not in ADIF") : QStringLiteral("Pick a ") + name);
    title->setObjectName(QStringLiteral("title"));
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    header->addWidget(title, 1);
    v->addLayout(header);
    // The explanation appears only when the value is not valid ADIF, and it quotes the value as
    // typed.
    if (warns) {
        auto *why = new QLabel(QStringLiteral("\"") + typed
                               + QStringLiteral("\" is kept in your log exactly as you typed it. ADIF has no such ") + name
                               + QString::fromUtf8(", so it is left out of the ADIF export \u2014 the rest of the QSO still goes."));
        why->setObjectName(QStringLiteral("explanation"));
        why->setWordWrap(true);
        why->setMaximumWidth(300);
        v->addWidget(why);
    }
    if (!options.isEmpty()) {
        auto *list = new QListWidget();
        list->setObjectName(QStringLiteral("options"));
        list->setMaximumSize(300, 240);
        for (const QString &option : options) {
            auto *item = new QListWidgetItem(option, list);
            if (option == current) {
                item->setForeground(QColor(0x19, 0x76, 0xD2));
                // The keyboard starts from the value the field has, as a drop-down does.
                list->setCurrentItem(item);
            }
        }
        QPointer<HomePage2> self(this);
        // The dialog closes first, then the choice is written through the guarded pointer. Setting
        // the text fires textChanged, which refreshes the marks.
        const auto choose = [self, dialog, f](const QString &chosen) {
            dialog->close();
            if (self)
                self->m_fields[f]->setText(chosen);
        };
        connect(list, &QListWidget::itemClicked, dialog, [choose](QListWidgetItem *item) { choose(item->text()); });
        picker_field::pickOnKey(list, [choose](const QModelIndex &option) { choose(option.data().toString()); });
        v->addWidget(list);
    }
    auto *row = new QHBoxLayout();
    row->addStretch(1);
    auto *gotIt = new QPushButton(globallables::tr(LabelKey::btnGotIt));
    gotIt->setObjectName(QStringLiteral("gotIt"));
    connect(gotIt, &QPushButton::clicked, dialog, &QDialog::close);
    row->addWidget(gotIt);
    v->addLayout(row);
    m_tokenPicker = dialog;
    // open() shows the dialog window-modal and returns at once, so this method does not wait for a
    // choice.
    dialog->open();
}
