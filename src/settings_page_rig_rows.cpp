/*
 * Builds the rig-control and rotator sections of the settings page and keeps them in step with the
 * page's state. buildRigRotorRows makes one lasting container, and rebuildRigRotorRows swaps in a
 * fresh content widget filled by rigControlChildren and rotorControlChildren, which choose rows
 * from members such as the enabled switches, the transport kind, the protocol and the limits tick.
 * Each list or tick writes its member (often with a GlobalData mirror), rebuilds and calls
 * noteChange. The rig and rotor tests are coroutines that move a status through 0 (idle), 1
 * (running), 2 (answered) and 3 (no answer), and use run counters so that a result whose run is no
 * longer current is dropped.
 */
#include "settings_page.h"
#include "settings_page_state.h"

#include "globaldata.h"
#include "globallables.h"
#include "rig_control/model/rig_profiles.h"
#include "rig_control/widgets/rig_profile_picker.h"
#include "rig_control/widgets/rig_settings_block.h"
#include "services/rig_service.h"
#include "services/rotor_service.h"
#include "settings/settings_dialogs.h"
#include "utils/bidi_text.h"
#include "utils/font_constants.h"
#include "utils/theme_colors.h"
#include "widgets/focus_wheel.h"
#include "widgets/leading_edge.h"
#include "widgets/material_icons.h"
#include "widgets/tick_row.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

// The rig and rotator rows of the settings page. The rows are built afresh on
// every change; the text fields are the page's own and only move in and out of
// them, so a row that is left out keeps its text.

namespace settings_page_rig_rows {

// Keys of the fields that setupRigRotorFields watches so that editing them clears a shown rig
// test. The function-local static is built on the first call and returned by reference, so the
// list lives until the program ends.
const QStringList &rigConnectionKeys()
{
    static const QStringList keys = {
        QStringLiteral("rig_host"), QStringLiteral("rig_port"), QStringLiteral("rig_password"),
        QStringLiteral("rig_username"), QStringLiteral("rig_civ_address"), QStringLiteral("rig_serial_baud"),
        QStringLiteral("rig_usb_driver_hint"), QStringLiteral("rig_usb_port_index"), QStringLiteral("rig_ble_service_uuid"),
        QStringLiteral("rig_ble_tx_char_uuid"), QStringLiteral("rig_ble_rx_char_uuid"),
    };
    return keys;
}

// The rotor's host, port and password keys; setupRigRotorFields clears a shown rotor test when any
// of them changes.
const QStringList &rotorConnectionKeys()
{
    static const QStringList keys = {QStringLiteral("rotor_host"), QStringLiteral("rotor_port"), QStringLiteral("rotor_password")};
    return keys;
}

// A cursor the operator moves in a field counts as a change; the focus
// arriving (which selects the whole text) does not.
bool cursorMovedByOperator(const QLineEdit *f)
{
    // Tabbing into "4532" selects all of "4532", which gives false; a click that leaves the cursor
    // without a selection gives true. A field without focus always gives false.
    return f->hasFocus() && !(f->hasSelectedText() && f->selectedText() == f->text());
}

// Placeholder for the rig port by transport kind. Any kind not listed here, rigctld included, gets
// 4532.
QString portHint(const QString &kind)
{
    if (kind == QLatin1String("flrig"))
        return QStringLiteral("12345");
    if (kind == QLatin1String("flex_api"))
        return QStringLiteral("4992");
    if (kind == QLatin1String("tci"))
        return QStringLiteral("40001");
    if (kind == QLatin1String("kns"))
        return QStringLiteral("60000");
    if (kind == QLatin1String("k4_tcp"))
        return QStringLiteral("9200");
    return QStringLiteral("4532");
}

// Whether the degree key is an azimuth (else an elevation), with its caption.
struct DegreeField {
    const char *key;
    const char *label;
    bool azimuth;
};

// The six rotor degree fields. setupRigRotorFields gives each the same input rule and a check, and
// degreeLabel reads its captions from here.
constexpr DegreeField degreeFields[] = {
    {"rotor_min_az", "Min Az°", true},   {"rotor_max_az", "Max Az°", true},   {"rotor_min_el", "Min El°", false},
    {"rotor_max_el", "Max El°", false},  {"rotor_park_az", "Park Az°", true}, {"rotor_park_el", "Park El°", false},
};

// Linear search by key; an unknown key comes back unchanged as its own caption.
QString degreeLabel(const QString &key)
{
    for (const DegreeField &f : degreeFields)
        if (key == QLatin1String(f.key))
            return QString::fromUtf8(f.label);
    return key;
}

// A list whose items carry their stored values; a stored value none of them
// holds becomes one more item, so showing the page changes nothing.
QComboBox *valueList(const QString &name, const QList<std::pair<QString, QVariant>> &items, const QVariant &current,
                     const QString &extraText)
{
    auto *box = new QComboBox;
    // Scrolling the page past the list must not change the radio's connection
    // kind or any other setting (a change here is saved at once).
    focus_wheel::takeWheelOnlyWhenFocused(box);
    box->setObjectName(name);
    // At least eight characters of width; the list grows along the row but keeps a fixed height.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    for (const auto &[text, value] : items)
        box->addItem(text, value);
    // findData compares the stored value with each item's data. Example: a dead band of 30 is not
    // among 0, 10, 25, 50, 100 and 200, so an extra "30 Hz" item is appended and selected.
    int at = box->findData(current);
    if (at < 0) {
        box->addItem(extraText, current);
        at = box->count() - 1;
    }
    box->setCurrentIndex(at);
    return box;
}

// English captions align by their own text's direction; pin them to the page's leading edge.
Qt::Alignment leadingEdge(const QWidget *page)
{
    // The page's leading-edge alignment, centred vertically, used for captions and message lines.
    return leading_edge::alignment(page) | Qt::AlignVCenter;
}

QString captionStyle()
{
    // White in dark mode and dark blue otherwise, at a scaled 11 px. The style is read each time
    // the rows are built, so a rebuild picks up the current theme.
    return QStringLiteral("color: %1; font-size: %2px; background: transparent;")
        .arg(GlobalData::darkModeEnabled ? QStringLiteral("#FFFFFF") : QStringLiteral("#0D2B45"))
        .arg(FontConstants::scaledPixels(11));
}

QString textStyle()
{
    return QStringLiteral("color: %1; background: transparent;")
        .arg(GlobalData::darkModeEnabled ? QStringLiteral("#FFFFFF") : QStringLiteral("#0D2B45"));
}

QString rigResultText(const RigTestResult &result)
{
    // A failed test, or one that came back without a radio state, shows the service's own message
    // unchanged.
    if (!result.ok || !result.state)
        return result.message;
    // Example: freqHz 14074000 with mode "USB" gives "Connected. The radio is on 14.0740 MHz USB."
    // Without a mode the frequency is followed directly by the full stop.
    QString text = QStringLiteral("Connected. The radio is on ") +
                   QString::number(double(result.state->freqHz) / 1'000'000.0, 'f', 4) + QStringLiteral(" MHz");
    if (!result.state->mode.isEmpty())
        text += QLatin1Char(' ') + result.state->mode;
    return text + QLatin1Char('.');
}

QString rotorResultText(const RotorTestResult &result)
{
    if (!result.ok)
        return result.message;
    QString limits;
    // Limits are added only when the result both flags them as discovered and carries them, each
    // bound formatted by fmtDeg.
    if (result.limitsDiscovered && result.limits)
        limits = QStringLiteral(" Limits read: ") + SettingsPage::fmtDeg(result.limits->minAz) + QStringLiteral("–") +
                 SettingsPage::fmtDeg(result.limits->maxAz) + QStringLiteral("° az.");
    // Without a position, the service's message is followed by any limits text.
    if (!result.position)
        return result.message + limits;
    // Azimuth is rounded to whole degrees, so 182.6 shows as 183. Elevation is optional, and a
    // result without it is shown as azimuth only.
    const QString az = QString::number(std::round(result.position->az), 'f', 0);
    const QString position = result.position->el
                                 ? QStringLiteral("The rotator is at ") + az + QStringLiteral("° az / ") +
                                       QString::number(std::round(*result.position->el), 'f', 0) + QStringLiteral("° el.")
                                 : QStringLiteral("The rotator is at ") + az + QStringLiteral("° az (azimuth only).");
    return QStringLiteral("Connected. ") + position + limits;
}

// A caption above a control, at the page's leading edge.
QWidget *captioned(const QWidget *page, const QString &label, QWidget *content, const QString &captionName = QString())
{
    // Caption above the control with 2 px between them. rigCompactField names the caption after
    // its field with "_caption"; other callers leave the name empty.
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto *caption = new QLabel(label);
    caption->setObjectName(captionName);
    caption->setStyleSheet(captionStyle());
    caption->setAlignment(leadingEdge(page));
    col->addWidget(caption);
    col->addWidget(content);
    return w;
}

} // namespace settings_page_rig_rows

// ---------------------------------------------------------------------------
// Fields, their input rules and checks.

void SettingsPage::setupRigRotorFields()
{
    using namespace settings_page_rig_rows;
    // Sets a pattern validator, parented to the field so it goes with it, and a maximum length.
    // The pattern limits which characters and how many, not the range: "[0-9]{0,5}" takes "",
    // "4532" and "99999" alike.
    const auto rule = [this](const char *key, const QString &pattern, int maxLen) {
        QLineEdit *f = m_fields.value(QString::fromLatin1(key));
        f->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), f));
        f->setMaxLength(maxLen);
    };
    rule("rig_port", QStringLiteral("[0-9]{0,5}"), 5);
    rule("rotor_port", QStringLiteral("[0-9]{0,5}"), 5);
    rule("rig_serial_baud", QStringLiteral("[0-9]{0,7}"), 7);
    // Digits and dots only, up to 11 characters, such as "10489.55". Judging the value is left to
    // validateForm, which is hooked to these fields below.
    rule("rig_geo_tx_lo_mhz", QStringLiteral("[0-9.]{0,11}"), 11);
    rule("rig_geo_rx_lo_mhz", QStringLiteral("[0-9.]{0,11}"), 11);
    // The minus sign lets limits go negative, such as "-180"; the range is judged by
    // checkRotorDeg.
    for (const DegreeField &d : degreeFields)
        rule(d.key, QStringLiteral("[0-9.\\-]{0,7}"), 7);
    for (const char *k : {"rig_host", "rotor_host"})
        m_fields.value(QString::fromLatin1(k))->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoPredictiveText);
    // Passwords are kept hidden and out of input-method prediction and learning.
    for (const char *k : {"rig_password", "rotor_password"})
        m_fields.value(QString::fromLatin1(k))->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);

    // Any change of a connection field, the cursor included, makes a shown test result stale.
    for (const QString &key : rigConnectionKeys()) {
        QLineEdit *f = m_fields.value(key);
        // textChanged also fires on text set from code, such as setFieldText in
        // openRigProfilePicker, so a radio pick clears a shown result as well.
        connect(f, &QLineEdit::textChanged, this, [this] { clearRigTestStatus(); });
        // The field is captured by pointer. It belongs to the page and is only moved between
        // rebuilds, so it stays valid for as long as the connection, which is tied to the page.
        connect(f, &QLineEdit::cursorPositionChanged, this, [this, f] {
            if (cursorMovedByOperator(f))
                clearRigTestStatus();
        });
    }
    for (const QString &key : rotorConnectionKeys()) {
        QLineEdit *f = m_fields.value(key);
        connect(f, &QLineEdit::textChanged, this, [this] { clearRotorTestStatus(); });
        connect(f, &QLineEdit::cursorPositionChanged, this, [this, f] {
            if (cursorMovedByOperator(f))
                clearRotorTestStatus();
        });
    }

    // A result tells how the link was when it was taken: once the running
    // link comes, goes or comes back (a daemon restarted), it may no longer hold.
    connect(&RigService::instance(), &RigService::statusChanged, this, [this] {
        // Only a shown result (status 2 or 3) is cleared. A running test (status 1) is left to
        // finish.
        if (m_rigTestStatus >= 2)
            clearRigTestStatus();
    });
    connect(&RotorService::instance(), &RotorService::statusChanged, this, [this] {
        if (m_rotorTestStatus >= 2)
            clearRotorTestStatus();
    });

    // textEdited fires only on the operator's edits, not on text set from code. rigControlChildren
    // also calls validateForm on each build.
    for (const char *k : {"rig_geo_tx_lo_mhz", "rig_geo_rx_lo_mhz"})
        connect(m_fields.value(QString::fromLatin1(k)), &QLineEdit::textEdited, this, [this] { validateForm(); });

    // Each degree field is added to m_checkedFields with a checker that gives a message or
    // nullopt. The key is captured by value because the loop variable goes out of scope.
    for (const DegreeField &d : degreeFields) {
        const QString key = QString::fromLatin1(d.key);
        m_checkedFields.append({[this, key](const QString &t) { return checkRotorDeg(this, key, t); }, m_fields.value(key), key,
                                QString::fromUtf8(d.label)});
    }
}

// A degree that would drive the mast into its stops is not saved. An
// unreadable text is no warning: the save keeps the last saved value for it.
std::optional<QString> SettingsPage::checkRotorDeg(const SettingsPage *page, const QString &key, const QString &text)
{
    using namespace settings_page_rig_rows;
    bool ok = false;
    // Surrounding spaces are ignored, and "" or "abc" fail to parse. A non-finite value is treated
    // as unreadable as well.
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    // The axis comes from the key's suffix: rotor_park_az is an azimuth and rotor_max_el is an
    // elevation.
    const bool azimuth = key.endsWith(QLatin1String("_az"));
    // These wide bounds apply even when no limits are declared, so an azimuth of 800 is refused in
    // every case.
    if (azimuth && (v < -360 || v > 720))
        return QStringLiteral("must be within −360…720");
    if (!azimuth && (v < -90 || v > 180))
        return QStringLiteral("must be within −90…180");
    // The checks against the other fields apply only once the operator has declared limits.
    if (!page->m_rotorLimitsDeclared)
        return std::nullopt;
    const QString axis = azimuth ? QStringLiteral("az") : QStringLiteral("el");
    const QString minKey = QStringLiteral("rotor_min_") + axis;
    const QString maxKey = QStringLiteral("rotor_max_") + axis;
    // Reads another field through parseRotorDeg, with the current GlobalData value as its
    // fallback. The last arm stands for rotor_max_el, and the lambda is only called with min and
    // max keys.
    const auto other = [page](const QString &k) {
        const double fallback = k == QLatin1String("rotor_min_az")   ? GlobalData::rotorMinAz
                                : k == QLatin1String("rotor_max_az") ? GlobalData::rotorMaxAz
                                : k == QLatin1String("rotor_min_el") ? GlobalData::rotorMinEl
                                                                     : GlobalData::rotorMaxEl;
        return parseRotorDeg(page->text(k), fallback);
    };
    // Equal bounds fail too: a minimum of 90 against a maximum of 90 gives "must be below Max
    // Az°".
    if (key == minKey && !(v < other(maxKey)))
        return QStringLiteral("must be below ") + degreeLabel(maxKey);
    if (key == maxKey && !(v > other(minKey)))
        return QStringLiteral("must be above ") + degreeLabel(minKey);
    if (key.startsWith(QLatin1String("rotor_park_"))) {
        const double lo = other(minKey);
        const double hi = other(maxKey);
        // The park position may sit on either bound. Example: min 0, max 450 and park 500 fails.
        // The check is skipped when min is not below max, because that pair is already flagged on
        // the min and max fields.
        if (lo < hi && (v < lo || v > hi))
            return QStringLiteral("must be within ") + degreeLabel(minKey) + QStringLiteral(" and ") + degreeLabel(maxKey);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Rows.

QWidget *SettingsPage::buildRigRotorRows()
{
    // The lasting outer container. Each rebuild adds a new content widget to it and discards the
    // old one.
    m_rigRows = new QWidget;
    m_rigRows->setObjectName(QStringLiteral("rigRotorRows"));
    auto *col = new QVBoxLayout(m_rigRows);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    return m_rigRows;
}

void SettingsPage::rebuildRigRotorRows()
{
    using namespace settings_page_rig_rows;
    // Nothing to fill before buildRigRotorRows has made the container.
    if (!m_rigRows)
        return;
    // The flag is set for this call and restored when it returns. clearRigTestStatus and
    // clearRotorTestStatus check it, so text and cursor signals fired while fields are moved and
    // shown again do not start a nested rebuild.
    const QScopedValueRollback<bool> rebuilding(m_rigRowsRebuilding, true);
    // A control of the old rows that holds the focus (the box just ticked, a
    // list just picked from) lets go of it before the rows are hidden: hiding
    // it would hand the focus on to the next control of the window, and the
    // page would scroll there. Its twin in the new rows takes the focus back.
    QWidget *focused = QApplication::focusWidget();
    // Only focus inside the old content counts; focus elsewhere in the window is left alone.
    const bool focusInRows = focused && m_rigRowsContent && m_rigRowsContent->isAncestorOf(focused);
    // The name is saved now because the old widget is deleted after this call.
    const QString focusedName = focusInRows ? focused->objectName() : QString();
    if (focusInRows)
        focused->clearFocus();
    // Take the page's fields back before the old rows go (later, after the
    // handler that asked for this rebuild has returned).
    for (QLineEdit *f : m_typed)
        if (m_rigRowsContent && m_rigRowsContent->isAncestorOf(f)) {
            // Hidden so that it does not show on the page at its old spot, and reparented so it
            // survives when the old content is deleted along with its children.
            f->hide();
            f->setParent(this);
        }
    // The LO messages belong to the rows about to go.
    m_fieldMessages.remove(QStringLiteral("rig_geo_tx_lo_mhz"));
    m_fieldMessages.remove(QStringLiteral("rig_geo_rx_lo_mhz"));
    if (m_rigRowsContent) {
        // Hidden at once so it takes no more space in the layout while its deletion waits.
        m_rigRowsContent->hide();
        m_rigRowsContent->deleteLater();
    }
    m_rigRowsContent = new QWidget;
    auto *col = new QVBoxLayout(m_rigRowsContent);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // Rig rows first, rotor rows below them, in one column.
    for (QWidget *w : rigControlChildren())
        col->addWidget(w);
    for (QWidget *w : rotorControlChildren())
        col->addWidget(w);
    m_rigRows->layout()->addWidget(m_rigRowsContent);
    // At once, not on the layout's next turn: a result shows as soon as it is set.
    m_rigRowsContent->show();
    // The new rows joined the window after its last stop; Tab meets them in their place.
    keepTabOrder();
    // Every field in m_typed is restyled on each rebuild, shown or not, so fields that come back
    // later match the current theme.
    for (QLineEdit *f : m_typed)
        f->setStyleSheet(settings_page_detail::fieldStyle());
    if (!focusInRows)
        return;
    // The page's own fields move over whole; any other control is built anew under the same name.
    QWidget *twin = m_rigRowsContent->isAncestorOf(focused) ? focused : nullptr;
    // findChild searches by object name among all descendants. Lists, boxes and buttons carry
    // fixed names such as "rigTransport" or "rigEnabled", so a list just picked from gets the
    // focus back in its new copy. An unnamed control gets nothing back.
    if (!twin && !focusedName.isEmpty())
        twin = m_rigRowsContent->findChild<QWidget *>(focusedName);
    if (twin)
        twin->setFocus(Qt::OtherFocusReason);
}

QWidget *SettingsPage::rigCompactField(const QString &key, const QString &label, const QString &hint)
{
    using namespace settings_page_rig_rows;
    // Takes the page's own field for the key rather than building a new one; the caller must pass
    // a key held in m_fields.
    QLineEdit *f = m_fields.value(key);
    f->setFixedHeight(28);
    f->setPlaceholderText(hint);
    QWidget *w = captioned(this, label, f, key + QStringLiteral("_caption"));
    // Shown again because the rebuild hid every page field when it took them back.
    f->show();
    return w;
}

// A check box whose value and settings mirror change together and rebuild the rows.
QCheckBox *SettingsPage::rigTick(const QString &name, LabelKey label, bool *value, bool *mirror)
{
    auto *box = new QCheckBox(globallables::tr(label));
    box->setObjectName(name);
    // Starts from the value read now; the box is built anew on each rebuild.
    box->setChecked(*value);
    // Colour only: a transparent background would also wipe out the box's frame.
    box->setStyleSheet(QStringLiteral("color: %1;").arg(GlobalData::darkModeEnabled ? QStringLiteral("#FFFFFF") : QStringLiteral("#0D2B45")));
    // Both pointers must outlive the box; the callers pass page members and GlobalData values. The
    // rows are rebuilt because the tick decides which rows exist, then noteChange records the
    // edit.
    connect(box, &QCheckBox::toggled, this, [this, value, mirror](bool on) {
        *value = *mirror = on;
        rebuildRigRotorRows();
        noteChange();
    });
    return box;
}

// A section's switch with its info button at the trailing end.
QWidget *SettingsPage::switchRow(QCheckBox *box, const QString &infoName, LabelKey tip, std::function<void()> showInfo)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The box takes the spare width, so the info button sits at the trailing end and moves to the
    // other side under right-to-left layout.
    layout->addWidget(box, 1);
    auto *info = new QToolButton;
    info->setObjectName(infoName);
    info->setAutoRaise(true);
    info->setFont(material_icons::font(20));
    info->setText(QString(QChar(0xE88F)));
    info->setToolTip(globallables::tr(tip));
    info->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }").arg(ThemeColors::infoIconColor().name()));
    // The caller's callback is moved into the connection and runs on every click.
    connect(info, &QToolButton::clicked, this, std::move(showInfo));
    layout->addWidget(info);
    return new TickRow(20, row);
}

namespace settings_page_rig_rows {

QWidget *pair(QWidget *a, QWidget *b, QWidget *c = nullptr)
{
    // a and b share the width equally, and c keeps its own size, aligned to the bottom so a test
    // button lines up with the fields and not with their captions. With b null, a takes the whole
    // row.
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(a, 1);
    if (b)
        row->addWidget(b, 1);
    if (c)
        row->addWidget(c, 0, Qt::AlignBottom);
    return w;
}

QWidget *labelledList(const QString &label, QComboBox *list)
{
    // The label keeps its natural width and the list takes the rest of the row.
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *l = new QLabel(label);
    l->setStyleSheet(textStyle());
    row->addWidget(l);
    row->addWidget(list, 1);
    return w;
}

} // namespace settings_page_rig_rows

QList<QWidget *> SettingsPage::rigControlChildren()
{
    using namespace settings_page_rig_rows;
    QList<QWidget *> rows;

    // The switch row always comes first. When the rig is off only this row is returned, so its
    // fields stay hidden under the page with their text kept.
    rows << switchRow(rigTick(QStringLiteral("rigEnabled"), LabelKey::settingRigEnabled, &m_rigEnabled, &GlobalData::rigEnabled),
                      QStringLiteral("rigInfo"), LabelKey::tooltipRigInfo, [this] { settings_dialogs::showRigInfoDialog(this); });
    if (!m_rigEnabled)
        return rows;

    const QStringList offered = rig_profiles::rigTransportsOffered();
    // The kind shown can differ from the stored one; see shownRigTransport.
    const QString kind = shownRigTransport();
    const RigTransportFieldSpec needs = rig_profiles::rigTransportFields(kind);

    QList<std::pair<QString, QVariant>> kinds;
    for (const QString &k : offered)
        kinds.append({RigSettingsBlock::defaultTransportLabel(k), k});
    // The extra item's text is the raw kind. It appears only when nothing is offered, since
    // shownRigTransport otherwise returns an offered kind.
    auto *kindList = valueList(QStringLiteral("rigTransport"), kinds, kind, kind);
    // activated fires only on the operator's choice, not on the setCurrentIndex in valueList, so
    // building the list writes nothing.
    connect(kindList, &QComboBox::activated, this, [this, kindList](int index) {
        if (index < 0)
            return;
        // The kind is written both to the member and to GlobalData. The test is dropped because a
        // result for the old transport no longer applies, and the rows are rebuilt because the
        // fields shown depend on the kind.
        m_rigTransportKind = GlobalData::rigTransportKind = kindList->itemData(index).toString();
        dropRigTest();
        rebuildRigRotorRows();
        noteChange();
    });
    rows << labelledList(globallables::tr(LabelKey::rigTransportLabel), kindList);

    auto *radio = new QPushButton;
    radio->setObjectName(QStringLiteral("rigRadio"));
    // The radio's name on the leading side, the search mark trailing it. The
    // style sheet's text-align is not mirrored, nor is the name's own text.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QString search(QChar(0xE8B6));
    // Three spaces between the name and the glyph. The order is chosen by hand because, as noted
    // above, neither the alignment nor the text is mirrored.
    radio->setText(rtl ? search + QStringLiteral("   ") + rigProfileDisplayName()
                       : rigProfileDisplayName() + QStringLiteral("   ") + search);
    radio->setToolTip(globallables::tr(LabelKey::rigSelectRadio));
    // The three arguments fill %1 (border colour), %2 (text colour) and %3 (text alignment, right
    // under right-to-left).
    radio->setStyleSheet(QStringLiteral("QPushButton { text-align: %3; padding: 4px 8px; border: 1px solid %1; border-radius: 6px; color: %2; background: transparent; }")
                             .arg(GlobalData::darkModeEnabled ? QStringLiteral("rgba(255,255,255,0.35)") : QStringLiteral("rgba(13,43,69,0.35)"),
                                  GlobalData::darkModeEnabled ? QStringLiteral("#FFFFFF") : QStringLiteral("#0D2B45"),
                                  rtl ? QStringLiteral("right") : QStringLiteral("left")));
    connect(radio, &QPushButton::clicked, this, [this] { openRigProfilePicker(); });
    rows << captioned(this, globallables::tr(LabelKey::rigSelectRadio), radio);

    if (needs.usesHost) {
        QWidget *host = rigCompactField(QStringLiteral("rig_host"),
                                        kind == QLatin1String("rigctld") ? QStringLiteral("rigctld Host") : QStringLiteral("Host"),
                                        QStringLiteral("e.g. 192.168.1.20"));
        // The port field only appears inside the host row: a transport without a host gets no port
        // field even when it asks for one.
        QWidget *port = needs.usesPort ? rigCompactField(QStringLiteral("rig_port"), QStringLiteral("Port"), portHint(kind)) : nullptr;
        rows << pair(host, port);
    }
    if (needs.usesUsername)
        rows << rigCompactField(QStringLiteral("rig_username"), QStringLiteral("Network username (optional)"), QStringLiteral("blank = factory user"));
    if (kind == QLatin1String("kns")) {
        // Administrator is stored as false and User as true. Any bool matches one of them, so the
        // empty extra text never shows.
        auto *account = valueList(QStringLiteral("rigKnsAccount"), {{QStringLiteral("Administrator"), false}, {QStringLiteral("User"), true}},
                                  m_rigKnsUser, QString());
        connect(account, &QComboBox::activated, this, [this, account](int index) {
            if (index < 0)
                return;
            m_rigKnsUser = account->itemData(index).toBool();
            dropRigTest();
            rebuildRigRotorRows();
            noteChange();
        });
        rows << labelledList(QStringLiteral("KNS account"), account);
    }
    if (needs.usesPassword)
        rows << rigCompactField(QStringLiteral("rig_password"), QStringLiteral("Password (optional)"), QString());
    // The CI-V field shows only for profiles that use that address, and never for rigctld.
    if (kind != QLatin1String("rigctld") && rig_profiles::rigProfileUsesCivAddress(m_rigProfileId))
        rows << rigCompactField(QStringLiteral("rig_civ_address"), QStringLiteral("CI-V address (hex)"), QStringLiteral("blank = default"));
    if (kind == QLatin1String("serial_tcp"))
        rows << rigCompactField(QStringLiteral("rig_serial_baud"), QStringLiteral("Baud"), QStringLiteral("blank = default"));
    // In this code the rig test button appears only for rigctld, drawn for the current test
    // status.
    if (kind == QLatin1String("rigctld")) {
        auto *testRow = new QWidget;
        auto *tr = new QHBoxLayout(testRow);
        tr->setContentsMargins(0, 0, 0, 0);
        auto *l = new QLabel(QStringLiteral("Test CAT"));
        l->setStyleSheet(textStyle());
        // At the row's start, its button at the far end, in either direction.
        l->setAlignment(settings_page_rig_rows::leadingEdge(this));
        tr->addWidget(l, 1);
        tr->addWidget(buildTestButton(m_rigTestStatus, true));
        rows << testRow;
    }

    // A plain tick with no info button, saved through the same rigTick path as the switch.
    rows << new TickRow(20, rigTick(QStringLiteral("rigAutoTune"), LabelKey::settingRigAutoTune, &m_rigAutoTune, &GlobalData::rigAutoTune));

    QString automatic = globallables::tr(LabelKey::rigDeadBandAuto);
    // For right-to-left languages, Latin runs in the label are isolated so they keep their order.
    if (globallables::isRtlLang(GlobalData::languageCode))
        automatic = bidi_text::isolateLatinRuns(automatic);
    // 0 stands for automatic; the other items are fixed values in Hz. A stored value outside this
    // set gets an extra item, such as "30 Hz".
    QList<std::pair<QString, QVariant>> bands = {{automatic, 0}};
    for (int hz : {10, 25, 50, 100, 200})
        bands.append({QString::number(hz) + QStringLiteral(" Hz"), hz});
    auto *deadBand = valueList(QStringLiteral("rigDeadBand"), bands, m_rigMinFreqChange,
                               QString::number(m_rigMinFreqChange) + QStringLiteral(" Hz"));
    connect(deadBand, &QComboBox::activated, this, [this, deadBand](int index) {
        if (index < 0)
            return;
        // Unlike a transport change, a dead band change leaves a shown test result in place.
        m_rigMinFreqChange = GlobalData::rigMinFreqChange = deadBand->itemData(index).toInt();
        rebuildRigRotorRows();
        noteChange();
    });
    rows << labelledList(globallables::tr(LabelKey::settingRigDeadBand), deadBand);

    // Adds a red message label under the field in the caption's column and registers it in
    // m_fieldMessages for validateForm. The label is hidden until a message is set. The cast holds
    // because captioned lays its widget out with a QVBoxLayout.
    const auto loField = [this](const QString &key, const QString &label, const QString &hint) {
        QWidget *w = rigCompactField(key, label, hint);
        auto *message = new QLabel;
        message->setObjectName(key + QStringLiteral("_message"));
        message->setWordWrap(true);
        message->setStyleSheet(QStringLiteral("color: #E53935; font-size: %1px; background: transparent;").arg(FontConstants::scaledPixels(11)));
        message->hide();
        static_cast<QVBoxLayout *>(w->layout())->addWidget(message);
        m_fieldMessages.insert(key, message);
        return w;
    };
    rows << pair(loField(QStringLiteral("rig_geo_tx_lo_mhz"), QStringLiteral("QO-100 uplink LO (MHz)"), QStringLiteral("blank = none · e.g. 1968")),
                 loField(QStringLiteral("rig_geo_rx_lo_mhz"), QStringLiteral("QO-100 downlink LO (MHz)"), QStringLiteral("blank = none · e.g. 9750")));
    // Run after both message labels are registered, so a bad LO text shows its message again on
    // the new rows.
    validateForm();

    // A result line comes last: green when the radio answered, orange otherwise.
    if (!m_rigTestMessage.isEmpty())
        rows << testMessageLine(m_rigTestMessage, m_rigTestStatus == 2);
    return rows;
}

QList<QWidget *> SettingsPage::rotorControlChildren()
{
    using namespace settings_page_rig_rows;
    QList<QWidget *> rows;
    // As in the rig section, a disabled rotator returns only its switch row.
    rows << switchRow(rigTick(QStringLiteral("rotorEnabled"), LabelKey::settingRotorEnabled, &m_rotorEnabled, &GlobalData::rotorEnabled),
                      QStringLiteral("rotorInfo"), LabelKey::tooltipRotorInfo, [this] { settings_dialogs::showRotorInfoDialog(this); });
    if (!m_rotorEnabled)
        return rows;

    // Host, port and test button share one row; the port hint is 4533.
    rows << pair(rigCompactField(QStringLiteral("rotor_host"), QStringLiteral("Rotator Host"), QStringLiteral("e.g. 192.168.1.20")),
                 rigCompactField(QStringLiteral("rotor_port"), QStringLiteral("Port"), QStringLiteral("4533")),
                 buildTestButton(m_rotorTestStatus, false));

    QList<std::pair<QString, QVariant>> protocols;
    // Items carry each protocol's storage id. A stored id that is not listed becomes an extra item
    // labelled with the id itself.
    for (const RotorProtocol p : RotorProtocol::values())
        protocols.append({p.label(), p.storageId()});
    auto *protocol = valueList(QStringLiteral("rotorProtocol"), protocols, m_rotorProtocol, m_rotorProtocol);
    connect(protocol, &QComboBox::activated, this, [this, protocol](int index) {
        if (index < 0)
            return;
        m_rotorProtocol = protocol->itemData(index).toString();
        // A protocol change drops the test, because a result taken with the old protocol no longer
        // applies.
        dropRotorTest();
        rebuildRigRotorRows();
        noteChange();
    });
    rows << pair(rigCompactField(QStringLiteral("rotor_password"), QStringLiteral("Password (optional)"), QString()),
                 captioned(this, QStringLiteral("Protocol"), protocol));

    if (m_rotorProtocol == QLatin1String("prosistel_d")) {
        // The axis list is offered only for the prosistel_d protocol. Changing it leaves a shown
        // test result in place.
        auto *axis = valueList(QStringLiteral("rotorProsistelAxis"),
                               {{QStringLiteral("Azimuth"), QStringLiteral("azimuth")}, {QStringLiteral("Elevation"), QStringLiteral("elevation")}},
                               m_rotorProsistelAxis, m_rotorProsistelAxis);
        connect(axis, &QComboBox::activated, this, [this, axis](int index) {
            if (index < 0)
                return;
            m_rotorProsistelAxis = axis->itemData(index).toString();
            rebuildRigRotorRows();
            noteChange();
        });
        rows << labelledList(QStringLiteral("Prosistel axis"), axis);
    }

    // 0 is automatic, 1 north and 2 south; rotorProfileFromFields turns these into the profile's
    // southZero settings. Any other stored value shows as its own number.
    auto *zero = valueList(QStringLiteral("rotorSouthZero"),
                           {{globallables::tr(LabelKey::rotorSouthZeroAuto), 0},
                            {globallables::tr(LabelKey::rotorSouthZeroNorth), 1},
                            {globallables::tr(LabelKey::rotorSouthZeroSouth), 2}},
                           m_rotorSouthZero, QString::number(m_rotorSouthZero));
    connect(zero, &QComboBox::activated, this, [this, zero](int index) {
        if (index < 0)
            return;
        m_rotorSouthZero = GlobalData::rotorSouthZero = zero->itemData(index).toInt();
        rebuildRigRotorRows();
        noteChange();
    });
    rows << labelledList(globallables::tr(LabelKey::settingRotorSouthZero), zero);

    const auto tick = [this](const QString &name, LabelKey label, bool *value, bool *mirror) {
        return new TickRow(20, rigTick(name, label, value, mirror));
    };
    rows << tick(QStringLiteral("rotorNoEndStop"), LabelKey::settingRotorNoEndStop, &m_rotorNoEndStop, &GlobalData::rotorNoEndStop);
    rows << tick(QStringLiteral("rotorLimitsDeclared"), LabelKey::settingRotorLimitsDeclared, &m_rotorLimitsDeclared,
                 &GlobalData::rotorLimitsDeclared);
    // Limit fields show only while limits are declared, and checkRotorDeg compares against them
    // only then. The park fields always show.
    if (m_rotorLimitsDeclared) {
        rows << pair(rigCompactField(QStringLiteral("rotor_min_az"), QStringLiteral("Min Az°"), QString()),
                     rigCompactField(QStringLiteral("rotor_max_az"), QStringLiteral("Max Az°"), QString()));
        rows << pair(rigCompactField(QStringLiteral("rotor_min_el"), QStringLiteral("Min El°"), QString()),
                     rigCompactField(QStringLiteral("rotor_max_el"), QStringLiteral("Max El°"), QString()));
    }
    auto *park = new QLabel(globallables::tr(LabelKey::settingRotorPark));
    park->setStyleSheet(textStyle());
    rows << park;
    rows << pair(rigCompactField(QStringLiteral("rotor_park_az"), QStringLiteral("Park Az°"), QString()),
                 rigCompactField(QStringLiteral("rotor_park_el"), QStringLiteral("Park El°"), QString()));
    // Result line at the end of the rotor section, coloured as in the rig section.
    if (!m_rotorTestMessage.isEmpty())
        rows << testMessageLine(m_rotorTestMessage, m_rotorTestStatus == 2);
    return rows;
}

QToolButton *SettingsPage::buildTestButton(int status, bool rig)
{
    auto *b = new QToolButton;
    b->setObjectName(rig ? QStringLiteral("rigTestButton") : QStringLiteral("rotorTestButton"));
    // 26 px square with a 13 px radius, so the button is drawn as a circle.
    b->setFixedSize(26, 26);
    b->setFont(material_icons::font(16));
    b->setCursor(Qt::PointingHandCursor);
    const bool dark = GlobalData::darkModeEnabled;
    const QString ink = dark ? QStringLiteral("255,255,255") : QStringLiteral("0,0,0");
    QString fill = QStringLiteral("transparent");
    QString border = QStringLiteral("1px solid rgba(%1,0.30)").arg(ink);
    QString colour = QStringLiteral("rgba(%1,0.55)").arg(ink);
    QChar icon(0xE5CA); // tick
    QString tip;
    // 1 running, 2 answered (green), 3 no answer (red). Any other value, 0 included, gets the idle
    // outline with the tick.
    switch (status) {
    case 1:
        fill = QStringLiteral("rgba(%1,0.08)").arg(ink);
        border = QStringLiteral("none");
        colour = QStringLiteral("rgba(%1,0.75)").arg(ink);
        icon = QChar(0xE863); // autorenew: the test is running
        tip = rig ? QStringLiteral("Testing CAT…") : QStringLiteral("Testing the rotator…");
        break;
    case 2:
        fill = QStringLiteral("#43A047");
        border = QStringLiteral("none");
        colour = QStringLiteral("white");
        tip = rig ? QStringLiteral("The radio answered") : QStringLiteral("The rotator answered");
        break;
    case 3:
        fill = QStringLiteral("#E53935");
        border = QStringLiteral("none");
        colour = QStringLiteral("white");
        icon = QChar(0xE5CD); // close
        tip = rig ? QStringLiteral("No answer from the radio") : QStringLiteral("No answer from the rotator");
        break;
    default:
        tip = rig ? QStringLiteral("Test CAT") : QStringLiteral("Test Rotor");
    }
    b->setText(icon);
    b->setToolTip(tip);
    b->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: %2; border-radius: 13px; color: %3; padding: 0; }")
                         .arg(fill, border, colour));
    // One button type for both sections; the flag picks which test runs. A test already running
    // ignores the click.
    connect(b, &QToolButton::clicked, this, [this, rig] {
        if (rig)
            runRigTest();
        else
            runRotorTest();
    });
    return b;
}

QLabel *SettingsPage::testMessageLine(const QString &message, bool answered)
{
    auto *l = new QLabel(message);
    // The rig and rotor lines share this object name, so a name lookup cannot tell them apart.
    l->setObjectName(QStringLiteral("testMessage"));
    l->setWordWrap(true);
    l->setAlignment(settings_page_rig_rows::leadingEdge(this));
    // Lighter shades in dark mode and darker ones on light backgrounds.
    const QColor green = QColor::fromRgba(GlobalData::darkModeEnabled ? 0xFF81C784 : 0xFF2E7D32);
    const QColor orange = QColor::fromRgba(GlobalData::darkModeEnabled ? 0xFFFFB74D : 0xFFE65100);
    l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;")
                         .arg((answered ? green : orange).name())
                         .arg(FontConstants::scaledPixels(11)));
    return l;
}

// ---------------------------------------------------------------------------
// State.

QString SettingsPage::shownRigTransport() const
{
    const QStringList offered = rig_profiles::rigTransportsOffered();
    // The stored kind is shown when it is offered, or when nothing is offered at all; otherwise
    // the first offered kind is shown. The stored value is not rewritten here, only when the
    // operator picks from the list.
    if (offered.contains(m_rigTransportKind) || offered.isEmpty())
        return m_rigTransportKind;
    return offered.first();
}

QString SettingsPage::rigProfileDisplayName() const
{
    const auto row = rig_profiles::rigProfileById(m_rigProfileId);
    // An id with no known profile is shown as the raw id.
    return row ? row->name : m_rigProfileId;
}

void SettingsPage::clearRigTestStatus()
{
    // Ignored during a rebuild; see the rollback in rebuildRigRotorRows.
    if (m_rigRowsRebuilding)
        return;
    // With nothing shown there is nothing to clear. This keeps each keystroke in a connection
    // field from rebuilding the rows.
    if (m_rigTestStatus == 0 && m_rigTestMessage.isEmpty())
        return;
    dropRigTest();
    rebuildRigRotorRows();
}

void SettingsPage::dropRigTest()
{
    m_rigTestStatus = 0;
    m_rigTestMessage.clear();
    // A new run number makes a test still in flight drop its result when it returns. The rows are
    // not rebuilt here; callers do that.
    ++m_rigTestRun;
}

void SettingsPage::clearRotorTestStatus()
{
    // Same guards as clearRigTestStatus: no rebuild while rebuilding or when nothing is shown.
    if (m_rigRowsRebuilding)
        return;
    if (m_rotorTestStatus == 0 && m_rotorTestMessage.isEmpty())
        return;
    dropRotorTest();
    rebuildRigRotorRows();
}

void SettingsPage::dropRotorTest()
{
    m_rotorTestStatus = 0;
    m_rotorTestMessage.clear();
    // Bumping the run number drops any rotor test still in flight.
    ++m_rotorTestRun;
}

RotorConnectionProfile SettingsPage::rotorProfileFromFields() const
{
    RotorConnectionProfile p;
    // Read from the page's fields, which keep their text even when their rows are not shown.
    p.host = text(QStringLiteral("rotor_host")).trimmed();
    p.port = parseRotorPort(text(QStringLiteral("rotor_port")));
    p.protocol = RotorProtocol::fromStorageId(m_rotorProtocol);
    p.password = text(QStringLiteral("rotor_password"));
    if (m_rotorLimitsDeclared) {
        RotorLimits limits;
        // Texts go through parseRotorDeg with fallbacks of 0 and 360 for azimuth and 0 and 90 for
        // elevation.
        limits.minAz = parseRotorDeg(text(QStringLiteral("rotor_min_az")), 0);
        limits.maxAz = parseRotorDeg(text(QStringLiteral("rotor_max_az")), 360);
        limits.minEl = parseRotorDeg(text(QStringLiteral("rotor_min_el")), 0);
        limits.maxEl = parseRotorDeg(text(QStringLiteral("rotor_max_el")), 90);
        // Only choice 2 marks the declared limits as south-zero.
        limits.southZero = m_rotorSouthZero == 2;
        limits.type = QStringLiteral("AzEl");
        limits.source = RotorLimitsSource::userDeclared;
        p.declaredLimits = limits;
    }
    // Choice 0 (automatic) leaves the profile's southZero at its default.
    if (m_rotorSouthZero == 1)
        p.southZero = false;
    else if (m_rotorSouthZero == 2)
        p.southZero = true;
    p.noEndStop = m_rotorNoEndStop;
    p.parkAz = parseRotorDeg(text(QStringLiteral("rotor_park_az")), 0);
    p.parkEl = parseRotorDeg(text(QStringLiteral("rotor_park_el")), 0);
    // Any axis value other than "elevation" gives azimuth.
    p.prosistelAxis = m_rotorProsistelAxis == QLatin1String("elevation") ? ProsistelAxis::elevation : ProsistelAxis::azimuth;
    return p;
}

// ---------------------------------------------------------------------------
// Tests and the radio picker. Each test carries a number: a reset to idle or a
// newer test changes it, and a result whose number is no longer current is dropped.

QCoro::Task<> SettingsPage::runRigTest()
{
    using namespace settings_page_rig_rows;
    // A second click while a test runs does nothing.
    if (m_rigTestStatus == 1)
        co_return;
    // The page may be destroyed while the test is awaited; the guard tells the code after the
    // await whether it is still there.
    QPointer<SettingsPage> page(this);
    const quint64 run = ++m_rigTestRun;
    m_rigTestStatus = 1;
    m_rigTestMessage.clear();
    // Rebuilt now, so the button shows the running state before the await.
    rebuildRigRotorRows();
    // The host, password and port are read now; edits during the test change the run number and so
    // drop its result.
    const QString host = text(QStringLiteral("rig_host")).trimmed();
    const QString password = text(QStringLiteral("rig_password"));
    const int port = parseRigPort(text(QStringLiteral("rig_port")));
    RigTestResult result;
    try {
        result = co_await RigService::instance().testCat(host, password, port);
    } catch (const std::exception &) {
        result.ok = false;
        result.message = QStringLiteral("Could not reach ") + host + QLatin1Char(':') + QString::number(port) +
                         QStringLiteral(" — the connection failed.");
    }
    // Dropped if the page is gone, or if a field edit, a transport change or a newer test has
    // changed the run number since this test began.
    if (!page || page->m_rigTestRun != run)
        co_return;
    // 2 and 3 are the states buildTestButton draws as answered and as no answer.
    page->m_rigTestStatus = result.ok ? 2 : 3;
    page->m_rigTestMessage = rigResultText(result);
    page->rebuildRigRotorRows();
}

QCoro::Task<> SettingsPage::runRotorTest()
{
    using namespace settings_page_rig_rows;
    if (m_rotorTestStatus == 1)
        co_return;
    QPointer<SettingsPage> page(this);
    const quint64 run = ++m_rotorTestRun;
    m_rotorTestStatus = 1;
    m_rotorTestMessage.clear();
    rebuildRigRotorRows();
    // A snapshot of the fields taken before the await; the error message below uses its host and
    // port.
    const RotorConnectionProfile profile = rotorProfileFromFields();
    RotorTestResult result;
    try {
        result = co_await RotorService::instance().testRotor(profile);
    } catch (const std::exception &) {
        result.ok = false;
        result.message = QStringLiteral("Could not reach ") + profile.host + QLatin1Char(':') + QString::number(profile.port) +
                         QStringLiteral(" — the connection failed.");
    }
    // Same staleness check as the rig test, against the rotor's run number.
    if (!page || page->m_rotorTestRun != run)
        co_return;
    page->m_rotorTestStatus = result.ok ? 2 : 3;
    page->m_rotorTestMessage = rotorResultText(result);
    page->rebuildRigRotorRows();
}

QCoro::Task<> SettingsPage::openRigProfilePicker()
{
    // The guard tells the code after the picker whether the page still exists.
    QPointer<SettingsPage> page(this);
    std::optional<QString> chosen;
    try {
        chosen = co_await rig_profile_picker::showRigProfilePicker(
            this, globallables::tr(LabelKey::rigPickerClose), m_rigProfileId, globallables::tr(LabelKey::rigSearchRadios),
            globallables::tr(LabelKey::rigSelectRadio));
    } catch (const std::exception &) {
        // If the picker throws, nothing is changed.
        co_return;
    }
    // No choice, or a page destroyed meanwhile, leaves everything as it was.
    if (!chosen || !page)
        co_return;
    const auto row = rig_profiles::rigProfileById(*chosen);
    // The picked id is kept even when no profile row is found for it; the name button then shows
    // the raw id.
    page->m_rigProfileId = *chosen;
    if (row) {
        // The picked radio's values replace what the fields held, also for rows not shown now.
        page->setFieldText(QStringLiteral("rig_civ_address"), row->civAddress.value_or(QString()));
        page->setFieldText(QStringLiteral("rig_usb_driver_hint"), row->usbDriver.value_or(QString()));
        page->setFieldText(QStringLiteral("rig_serial_baud"), row->baud ? QString::number(*row->baud) : QString());
        page->setFieldText(QStringLiteral("rig_usb_port_index"), row->usbPortIndex ? QString::number(*row->usbPortIndex) : QString());
    }
    // The transport is chosen from the picked radio's row (which may be missing), the current kind
    // and the kinds offered, and is written to both the page and GlobalData.
    page->m_rigTransportKind = GlobalData::rigTransportKind =
        rig_profiles::rigTransportForPickedRadio(row, page->m_rigTransportKind, rig_profiles::rigTransportsOffered());
    // The result of any earlier test is dropped, then the rows are rebuilt for the new radio and
    // transport, and the change is recorded.
    page->dropRigTest();
    page->rebuildRigRotorRows();
    page->noteChange();
}
