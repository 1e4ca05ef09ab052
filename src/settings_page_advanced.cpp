// The Advanced panel of the settings page: display, QSO list, QSL background,
// grid hunting with its overlays, APRS with the web-lookup key test, and tips.

#include "settings_page.h"
#include "settings_page_state.h"

#include "aprs/aprs_location_lookup.h"
#include "globaldata.h"
#include "globallables.h"
#include "platform/file_open_dialog.h"
#include "platform/preference_store.h"
#include "services/qsl_background.h"
#include "services/settings_manager.h"
#include "settings/settings_dialogs.h"
#include "theme_notifier.h"
#include "tips_dialog.h"
#include "utils/error_sanitizer.h"
#include "utils/upper_case_text_formatter.h"
#include "widgets/focus_wheel.h"
#include "widgets/material_icons.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace {

// Glyph code points drawn as one-character text in the material_icons font: the font icon, the QSL
// image icon, the remove and close mark, and the check mark of the key-test button.
constexpr char16_t iconTextFields = 0xE262;
constexpr char16_t iconImage = 0xE3F4;
constexpr char16_t iconClose = 0xE5CD;
constexpr char16_t iconCheck = 0xE5CA;

// A column indented 24 px on the reading side. The indent is a spacing in a row
// rather than a left margin: a row mirrors in right-to-left layouts, margins do not.
QVBoxLayout *indentedColumn(QWidget *owner, int top)
{
    // The row becomes the owner's layout, and the returned column takes all width after the 24 px
    // spacer (stretch 1). Only the top margin varies: the grid overlays use 0 and the APRS fields
    // use 4.
    auto *row = new QHBoxLayout(owner);
    row->setContentsMargins(0, top, 0, 0);
    row->setSpacing(0);
    row->addSpacing(24);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    row->addLayout(column, 1);
    return column;
}

// (1.40 − 0.85) / 0.05 is 11 on paper, but floating division can give 10.999…, so lround is
// needed; the slider then runs 0..11, twelve positions.
int fontScaleSteps()
{
    return int(std::lround((SettingsPage::fontScaleMax - SettingsPage::fontScaleMin) / SettingsPage::fontScaleStep));
}

// Upper case, then only A–Z, 0–9 and "-", then at most ten characters.
class AprsCallFormatter : public UpperCaseTextFormatter {
public:
    using UpperCaseTextFormatter::UpperCaseTextFormatter;
    // Characters outside the allowed set are dropped instead of rejected, so a paste such as
    // "z9qxv 13!" becomes "Z9QXV13". Only a result longer than ten characters returns Invalid,
    // which leaves the field's previous text in place. The cursor is clamped so it never points
    // past the shortened text.
    State validate(QString &input, int &pos) const override
    {
        QString out;
        for (const QChar c : input.toUpper())
            if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                || c == QLatin1Char('-'))
                out.append(c);
        if (out.size() > 10)
            return Invalid;
        pos = std::min<int>(pos, int(out.size()));
        input = out;
        return Acceptable;
    }
};

} // namespace

// Registers the box by name so updateAdvancedView can re-check it from the page value, and pairs
// it with its label key for the page's texts. The value pointer must point at a member of this
// page, since the slot writes through it for the page's whole life.
QCheckBox *SettingsPage::advancedBox(const QString &name, LabelKey label, bool *value, std::function<void(bool)> after)
{
    auto *box = new QCheckBox;
    box->setObjectName(name);
    m_advancedBoxes.insert(name, box);
    m_advancedTexts.append({box, label});
    // Order matters: the page value is written first, then the hook runs (it may clear other
    // values), then the view re-syncs every box from those values, and only then is one save
    // queued for the whole change.
    connect(box, &QCheckBox::toggled, this, [this, value, after](bool on) {
        *value = on;
        if (after)
            after(on);
        updateAdvancedView();
        noteChange();
    });
    return box;
}

QWidget *SettingsPage::buildAdvancedRows()
{
    auto *w = new QWidget;
    // A zero margin keeps these rows aligned with the section that hosts them.
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    // Font scale: written at once on every step so every page follows while dragging.
    auto *fontRow = new QHBoxLayout;
    auto *fontIcon = new QLabel(QString(QChar(iconTextFields)));
    fontIcon->setFont(material_icons::font(20));
    fontIcon->setObjectName(QStringLiteral("advancedIcon"));
    auto *fontLabel = new QLabel;
    fontLabel->setObjectName(QStringLiteral("fontScaleLabel"));
    m_advancedTexts.append({fontLabel, LabelKey::settingFontScale});
    m_fontSlider = new QSlider(Qt::Horizontal);
    m_fontSlider->setObjectName(QStringLiteral("fontScaleSlider"));
    // Each slider position is one 0.05 step above 0.85. A page step of 1 makes a click in the
    // trough move a single step.
    m_fontSlider->setRange(0, fontScaleSteps());
    m_fontSlider->setPageStep(1);
    focus_wheel::takeWheelOnlyWhenFocused(m_fontSlider);
    m_fontValue = new QLabel;
    m_fontValue->setObjectName(QStringLiteral("fontScaleValue"));
    fontRow->addWidget(fontIcon);
    fontRow->addWidget(fontLabel);
    fontRow->addWidget(m_fontSlider, 1);
    fontRow->addWidget(m_fontValue);
    col->addLayout(fontRow);
    // Every step is applied and shown at once. While the handle is held, the save waits for
    // release; steps from keys or trough clicks save immediately.
    connect(m_fontSlider, &QSlider::valueChanged, this, [this](int step) {
        setFontScaleStep(step);
        if (!m_fontSlider->isSliderDown())
            noteChange();
    });
    connect(m_fontSlider, &QSlider::sliderReleased, this, [this] { noteChange(); });

    col->addWidget(buildQslBackgroundRow());

    // The advancedBox slot was connected before the one below, and Qt calls slots in connection
    // order. So GlobalData::darkModeEnabled already holds the new value when the listeners
    // repaint.
    auto *dark = advancedBox(QStringLiteral("darkModeBox"), LabelKey::settingDarkMode, &m_darkMode, [](bool on) {
        GlobalData::darkModeEnabled = on;
    });
    // The whole application follows at once; the save stores the value later.
    connect(dark, &QCheckBox::toggled, this, [] { ThemeNotifier::instance().notifyListeners(); });
    col->addWidget(dark);

    // Built by hand rather than through advancedBox, so a toggle never queues a page save. It is
    // still registered by name, so updateAdvancedView re-checks it from
    // GlobalData::collapsibleQsoList.
    auto *collapsible = new QCheckBox;
    collapsible->setObjectName(QStringLiteral("collapsibleQsoListBox"));
    m_advancedBoxes.insert(collapsible->objectName(), collapsible);
    m_advancedTexts.append({collapsible, LabelKey::settingCollapsibleQsoList});
    connect(collapsible, &QCheckBox::toggled, this, [this](bool on) {
        GlobalData::collapsibleQsoList = on;
        // The write below is awaited, and the page may be destroyed before it finishes. The
        // guarded pointer lets the coroutine skip the snackbar then.
        QPointer<SettingsPage> self(this);
        // Stored at once and outside the page's snapshot, also while the settings are unreadable.
        [](QPointer<SettingsPage> self, bool on) -> QCoro::Task<> {
            // An empty failure means success. A false return and any exception each become a
            // message for the warning.
            QString failure;
            try {
                if (!co_await SettingsManager::instance().setCollapsibleQsoList(on))
                    failure = QStringLiteral("the preference store could not be written");
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            } catch (...) {
                failure = QStringLiteral("unknown error");
            }
            // The store write has already happened; only the feedback is dropped when the page is
            // gone.
            if (!self)
                co_return;
            if (failure.isEmpty())
                self->say(globallables::tr(LabelKey::snackSettingsSaved), AppSnackTone::success);
            else
                self->say(globallables::tr(LabelKey::snackErrorSavingSettings) + QStringLiteral(": ")
                              + error_sanitizer::sanitiseError(failure),
                          AppSnackTone::warn);
        }(self, on);
    });
    col->addWidget(collapsible);

    col->addWidget(buildNotificationSettings());
    col->addWidget(buildZaroZeroduzSettings());
    updateAdvancedView();
    return w;
}

void SettingsPage::setFontScaleStep(int step)
{
    // The step becomes 0.85 + step × 0.05, rounded to two decimals to shed float noise. For
    // example, step 3 gives 1.00 and step 11 gives 1.40. An unchanged scale returns early, with no
    // store write and no repaint.
    const double scale = std::round((fontScaleMin + step * fontScaleStep) * 100.0) / 100.0;
    if (std::abs(scale - m_fontScale) < 1e-9)
        return;
    m_fontScale = scale;
    GlobalData::fontScale = scale;
    // Started without awaiting, so each drag step writes the value straight to the preference
    // store. A failed write is ignored.
    [](double scale) -> QCoro::Task<> {
        try {
            auto store = co_await PreferenceStore::instance();
            co_await store->setDouble(QStringLiteral("font_scale"), scale);
        } catch (...) {
            // The save of the page writes it again on release.
        }
    }(scale);
    m_fontValue->setText(QString::number(scale, 'f', 2));
    m_fontSlider->setToolTip(QString::number(scale, 'f', 2));
    // Every listener re-lays out with the new GlobalData::fontScale while the slider moves.
    ThemeNotifier::instance().notifyListeners();
}

QWidget *SettingsPage::buildQslBackgroundRow()
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("qslBackgroundRow"));
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel(QString(QChar(iconImage)));
    icon->setFont(material_icons::font(20));
    icon->setObjectName(QStringLiteral("advancedIcon"));
    auto *title = new QLabel;
    title->setObjectName(QStringLiteral("qslBackgroundTitle"));
    m_advancedTexts.append({title, LabelKey::qslBackgroundTitle});
    m_qslChoose = new QPushButton;
    m_qslChoose->setObjectName(QStringLiteral("qslBackgroundChoose"));
    m_qslChoose->setFlat(true);
    m_qslChoose->setCursor(Qt::PointingHandCursor);
    m_advancedTexts.append({m_qslChoose, LabelKey::qslBackgroundChoose});
    m_qslRemove = new QToolButton;
    m_qslRemove->setObjectName(QStringLiteral("qslBackgroundRemove"));
    m_qslRemove->setAutoRaise(true);
    m_qslRemove->setFont(material_icons::font(16));
    m_qslRemove->setText(QString(QChar(iconClose)));
    m_tooltips.append({m_qslRemove, LabelKey::qslBackgroundRemove});
    row->addWidget(icon);
    row->addWidget(title, 1);
    row->addWidget(m_qslChoose);
    row->addWidget(m_qslRemove);
    connect(m_qslChoose, &QPushButton::clicked, this, [this] { pickQslBackground(); });
    // Removal takes effect at once, outside the page's save. The remove button hides because
    // updateAdvancedView follows m_qslBackgroundExists.
    connect(m_qslRemove, &QToolButton::clicked, this, [this] {
        QslBackground::clear();
        m_qslBackgroundExists = false;
        updateAdvancedView();
    });
    return w;
}

// The messages are translated before the first await, so they use the language active at the tap.
// A dialog that throws is treated like a cancel. A cancelled or empty path ends quietly, without a
// snackbar.
QCoro::Task<> SettingsPage::pickQslBackground()
{
    QPointer<SettingsPage> self(this);
    const QString saved = globallables::tr(LabelKey::qslBackgroundSet);
    const QString invalid = globallables::tr(LabelKey::qslBackgroundInvalid);
    std::optional<QString> path;
    try {
        FileOpenRequest request;
        request.title = globallables::tr(LabelKey::qslBackgroundChoose);
        request.extensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("webp"),
                              QStringLiteral("gif"), QStringLiteral("bmp")};
        // The request carries the page as its context.
        request.context = this;
        path = co_await FileOpenDialog::instance()->choosePath(request);
    } catch (...) {
        path.reset();
    }
    if (!self || !path || path->isEmpty())
        co_return;
    bool stored = false;
    try {
        // A false result or a thrown error both count as an invalid image. The flag only ever
        // becomes true here, so a failed pick keeps any background already stored.
        stored = co_await QslBackground::setFromPath(*path);
    } catch (...) {
        stored = false;
    }
    if (!self)
        co_return;
    if (stored)
        self->m_qslBackgroundExists = true;
    self->updateAdvancedView();
    self->say(stored ? saved : invalid, stored ? AppSnackTone::success : AppSnackTone::warn);
}

QWidget *SettingsPage::buildZaroZeroduzSettings()
{
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 6, 0, 0);
    col->setSpacing(4);

    // Turning grid hunting off clears the four overlays and APRS, including the global APRS flag.
    // Turning it on again does not restore them. The re-sync that follows unchecks their boxes
    // with signals blocked, so the single noteChange of this toggle covers all of them.
    auto *grid = advancedBox(QStringLiteral("gridHuntingBox"), LabelKey::settingEnableGridHunting, &m_gridHunting, [this](bool on) {
        if (on)
            return;
        // Off takes the overlays and APRS with it, at once, before any save.
        m_placeWorkedGrids = m_placeWorkedGridRectangles = m_placeCoverageCircles = m_placeGridLines = false;
        m_aprsEnabled = false;
        GlobalData::aprsEnabled = false;
    });
    // The bold copy is kept and also applied to the tips box further down.
    QFont bold = grid->font();
    bold.setBold(true);
    grid->setFont(bold);
    col->addWidget(grid);

    m_gridChildren = new QWidget;
    // Everything in this indented block is visible only while grid hunting is on.
    QVBoxLayout *gc = indentedColumn(m_gridChildren, 0);
    gc->setSpacing(4);
    gc->addWidget(advancedBox(QStringLiteral("workedGridsBox"), LabelKey::gridShowWorkedGrids, &m_placeWorkedGrids));
    gc->addWidget(advancedBox(QStringLiteral("workedGridRectanglesBox"), LabelKey::gridShowWorkedGridRectangles, &m_placeWorkedGridRectangles));
    gc->addWidget(advancedBox(QStringLiteral("coverageCirclesBox"), LabelKey::settingPlaceCoverageCircles, &m_placeCoverageCircles));
    gc->addWidget(advancedBox(QStringLiteral("gridLinesBox"), LabelKey::gridShowGridLines, &m_placeGridLines));
    auto *aprsRow = new QHBoxLayout;
    aprsRow->addWidget(advancedBox(QStringLiteral("aprsBox"), LabelKey::settingShowAprsBeacons, &m_aprsEnabled,
                                   [](bool on) { GlobalData::aprsEnabled = on; }));
    aprsRow->addWidget(infoButton(LabelKey::tooltipAprsInfo, [this] { settings_dialogs::showAprsInfoDialog(this); }));
    aprsRow->addStretch(1);
    gc->addLayout(aprsRow);

    m_aprsFields = new QWidget;
    QVBoxLayout *ac = indentedColumn(m_aprsFields, 4);
    auto *keyRow = new QHBoxLayout;
    // The fields must already exist in m_fields, because these pointers are used directly below.
    QLineEdit *key = m_fields.value(QStringLiteral("vellox_api_key"));
    QLineEdit *call = m_fields.value(QStringLiteral("aprs_callsign"));
    QLineEdit *passcode = m_fields.value(QStringLiteral("aprs_is_passcode"));
    // The "vellox" reveal key gives the API key field a show/hide toggle. The call field has none.
    keyRow->addWidget(buildTextFormField(key, QStringLiteral("Vellox API Key"), QString(), true, false, QStringLiteral("vellox"), nullptr), 2);
    keyRow->addWidget(buildTextFormField(call, QStringLiteral("APRS Call"), QStringLiteral("e.g. Z9QXV-13"), false, false, QString(), nullptr), 1);
    m_keyTestButton = buildAprsKeyTestButton();
    keyRow->addWidget(m_keyTestButton, 0, Qt::AlignBottom);
    ac->addLayout(keyRow);
    ac->addWidget(buildTextFormField(passcode, QStringLiteral("APRS-IS Passcode (only to send messages)"), QString(), true, false,
                                     QString(), nullptr));
    auto *where = new QLabel;
    where->setObjectName(QStringLiteral("aprsPasscodeWhere"));
    where->setWordWrap(true);
    m_advancedTexts.append({where, LabelKey::aprsPasscodeWhere});
    ac->addWidget(where);
    gc->addWidget(m_aprsFields);
    col->addWidget(m_gridChildren);

    // The field owns the validator, so it is destroyed with the field.
    call->setValidator(new AprsCallFormatter(call));
    // The passcode accepts zero to five digits, so an empty passcode stays valid.
    passcode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), passcode));
    passcode->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    key->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    // These two keep their own input rules: the shared formatter pass leaves them alone.
    call->setProperty("caseSensitive", QVariant());
    passcode->setProperty("caseSensitive", QVariant());
    // textEdited fires only on operator edits, not on setText. Loading a value therefore keeps the
    // test mark, while any typed change returns the button to idle.
    connect(key, &QLineEdit::textEdited, this, [this] {
        m_velloxKeyTestStatus = 0;
        updateAdvancedView();
    });

    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setObjectName(QStringLiteral("advancedDivider"));
    col->addWidget(line);
    auto *tipsRow = new QHBoxLayout;
    auto *tips = advancedBox(QStringLiteral("tipsBox"), LabelKey::settingShowTips, &m_tipsEnabled);
    tips->setFont(bold);
    tipsRow->addWidget(tips);
    m_randomTip = new QPushButton;
    m_randomTip->setObjectName(QStringLiteral("randomTipChip"));
    m_randomTip->setCursor(Qt::PointingHandCursor);
    m_advancedTexts.append({m_randomTip, LabelKey::settingShowRandomTip});
    connect(m_randomTip, &QPushButton::clicked, this, [this] { showRandomTip(); });
    tipsRow->addWidget(m_randomTip);
    tipsRow->addWidget(infoButton(LabelKey::tooltipTipsHintsInfo, [this] { settings_dialogs::showTipsInfoDialog(this); }));
    tipsRow->addStretch(1);
    col->addLayout(tipsRow);
    // A tip's never-again link moves this box too.
    connect(&TipsService::enabledNotifier(), &TipsEnabledNotifier::valueChanged, this, [this](bool on) {
        m_tipsEnabled = on;
        updateAdvancedView();
    });
    return w;
}

namespace {

// The round key-test button; its look follows the test status.
class KeyTestButton : public QToolButton {
public:
    // The button has a fixed 26 px square; the painter insets the circle 1 px so the pen is not
    // clipped.
    explicit KeyTestButton(QWidget *parent = nullptr) : QToolButton(parent)
    {
        setFixedSize(26, 26);
        setCursor(Qt::PointingHandCursor);
    }
    // The button is disabled while the test runs (status 1), so a second test cannot start on top
    // of the first. The clamp maps any status above 3 to the invalid tooltip and any status below
    // 0 to the idle one.
    void setStatus(int status)
    {
        m_status = status;
        setEnabled(status != 1);
        static const char *const tips[] = {"Test API key", "Testing key…", "Key is valid", "Key is invalid or unreachable"};
        setToolTip(QString::fromUtf8(tips[std::clamp(status, 0, 3)]));
        update();
    }
    int status() const { return m_status; }

protected:
    // The ink colour is read from GlobalData at paint time, so a theme change shows on the next
    // repaint. The default branch draws status 3 and any other unknown value.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        const QColor ink = GlobalData::darkModeEnabled ? QColor(0xE6, 0xE9, 0xEF) : QColor(0x0D, 0x2B, 0x45);
        QFont f = material_icons::font(16);
        p.setFont(f);
        switch (m_status) {
        case 0:
            p.setPen(QPen(ink, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r);
            p.drawText(r, Qt::AlignCenter, QString(QChar(iconCheck)));
            break;
        case 1:
            p.setPen(Qt::NoPen);
            // A translucent disc in the ink colour (alpha 40) sits behind the running arc.
            p.setBrush(QColor(ink.red(), ink.green(), ink.blue(), 40));
            p.drawEllipse(r);
            p.setPen(QPen(ink, 2));
            // Qt arc angles are in sixteenths of a degree: the arc starts at 12 o'clock and sweeps
            // 270° clockwise.
            p.drawArc(r.adjusted(6, 6, -6, -6), 90 * 16, -270 * 16);
            break;
        case 2:
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0x2E, 0x7D, 0x32));
            p.drawEllipse(r);
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, QString(QChar(iconCheck)));
            break;
        default:
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xC6, 0x28, 0x28));
            p.drawEllipse(r);
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter, QString(QChar(iconClose)));
            break;
        }
    }

private:
    int m_status = 0;
};

} // namespace

QToolButton *SettingsPage::buildAprsKeyTestButton()
{
    auto *b = new KeyTestButton;
    b->setObjectName(QStringLiteral("velloxKeyTestButton"));
    connect(b, &QToolButton::clicked, this, [this] { testVelloxApiKey(); });
    // A rebuilt button starts with the page's current status, not idle.
    b->setStatus(m_velloxKeyTestStatus);
    return b;
}

QString SettingsPage::keyTestCallsign() const
{
    // For example, " z9qxv-13 " becomes "Z9QXV-13"; an empty field falls back to N0CALL.
    const QString own = text(QStringLiteral("aprs_callsign")).trimmed().toUpper();
    return own.isEmpty() ? QStringLiteral("N0CALL") : own;
}

// An empty key only warns and leaves the status as it was. Otherwise the status goes to 1 before
// the await, which disables the button.
QCoro::Task<> SettingsPage::testVelloxApiKey()
{
    const QString key = text(QStringLiteral("vellox_api_key")).trimmed();
    if (key.isEmpty()) {
        say(globallables::tr(LabelKey::snackEnterApiKeyFirst), AppSnackTone::warn);
        co_return;
    }
    QPointer<SettingsPage> self(this);
    m_velloxKeyTestStatus = 1;
    updateAdvancedView();
    AprsLocationLookup::KeyProbe answer = AprsLocationLookup::KeyProbe::failed;
    try {
        // Asked past the cache: a station cached earlier says nothing about this key.
        answer = co_await AprsLocationLookup::instance().probeKey(keyTestCallsign(), key);
    } catch (...) {
        answer = AprsLocationLookup::KeyProbe::failed;
    }
    // If the page was destroyed during the probe, nothing is left to update.
    if (!self)
        co_return;
    // Only accepted marks the key valid; every other answer shows 3. The snackbar appears only for
    // failed, which also covers thrown errors.
    m_velloxKeyTestStatus = answer == AprsLocationLookup::KeyProbe::accepted ? 2 : 3;
    updateAdvancedView();
    if (answer == AprsLocationLookup::KeyProbe::failed)
        say(QStringLiteral("Test failed — check API key and internet connection."), AppSnackTone::warn);
}

// The Core is held by a shared pointer, so the tips service outlives the page across the awaits.
// The tip is marked shown before its dialog opens. When no tip comes back, nothing happens.
QCoro::Task<> SettingsPage::showRandomTip()
{
    QPointer<SettingsPage> self(this);
    std::shared_ptr<Core> core = m_core;
    try {
        const std::optional<AppTip> tip = co_await core->tips.getNextTip();
        if (!tip || !self)
            co_return;
        co_await core->tips.markTipShown(tip->id);
        if (!self)
            co_return;
        co_await tips_dialog::showTipDialog(self, *tip, core->tips);
    } catch (...) {
        // A store failure only means no tip this time.
    }
}

// Returns early until the Advanced rows exist, since m_fontSlider is set only when they are built.
// The scale is clamped before it maps to a step: 1.17 gives lround(6.4) = 6, and 2.0 clamps to
// 1.40, giving 11. The handle is not moved while the operator holds it.
void SettingsPage::updateAdvancedView()
{
    if (!m_fontSlider)
        return;
    const int step = int(std::lround((std::clamp(m_fontScale, fontScaleMin, fontScaleMax) - fontScaleMin) / fontScaleStep));
    if (!m_fontSlider->isSliderDown() && m_fontSlider->value() != step) {
        // Blocking the signal keeps this sync from reaching setFontScaleStep and noteChange.
        const QSignalBlocker block(m_fontSlider);
        m_fontSlider->setValue(step);
    }
    m_fontValue->setText(QString::number(m_fontScale, 'f', 2));
    const std::pair<const char *, bool> boxes[] = {
        {"darkModeBox", m_darkMode},
        {"collapsibleQsoListBox", GlobalData::collapsibleQsoList},
        {"gridHuntingBox", m_gridHunting},
        {"workedGridsBox", m_placeWorkedGrids},
        {"workedGridRectanglesBox", m_placeWorkedGridRectangles},
        {"coverageCirclesBox", m_placeCoverageCircles},
        {"gridLinesBox", m_placeGridLines},
        {"aprsBox", m_aprsEnabled},
        {"tipsBox", m_tipsEnabled},
    };
    for (const auto &[name, on] : boxes)
        if (QCheckBox *box = m_advancedBoxes.value(QLatin1String(name)); box && box->isChecked() != on) {
            // Syncing a box is not an edit, so its toggle slot must not run and queue a save.
            const QSignalBlocker block(box);
            box->setChecked(on);
        }
    m_gridChildren->setVisible(m_gridHunting);
    // The APRS fields need both switches on. Hiding them keeps their text.
    m_aprsFields->setVisible(m_gridHunting && m_aprsEnabled);
    // m_keyTestButton is assigned only from buildAprsKeyTestButton, which creates a KeyTestButton,
    // so the cast matches the real type.
    static_cast<KeyTestButton *>(m_keyTestButton)->setStatus(m_velloxKeyTestStatus);
    m_qslRemove->setVisible(m_qslBackgroundExists);
}
