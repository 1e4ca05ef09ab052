/*
 * Builds and refreshes the widgets of the settings page: the text fields with their reveal and
 * info buttons, the language picker, the satellite legend, quick actions and check-box grid, the
 * pass-angle row and the Advanced panel, all inside a stack that switches between a loading view
 * and the scrolling form. The build runs in order. buildFields makes the hidden line edits,
 * buildView wraps them into sections through buildForm, and buildView ends with rebuild, which
 * applies translated texts and theme styles. updateView then copies page state such as revealed
 * keys, language, filter, selection and angle into the widgets, with signals blocked where needed.
 * The easy-view dialog edits a copy of the satellite selection and hands it back to the page only
 * on Apply.
 */
#include "settings_page.h"
#include "settings_page_state.h"

#include "aprs_callsign_changed_notifier.h"
#include "callsign_changed_notifier.h"
#include "globaldata.h"
#include "globallables.h"
#include "location_settings_notifier.h"
#include "notification_service.h"
#include "notification_settings_manager.h"
#include "platform/async_util.h"
#include "platform/preference_store.h"
#include "rig_control/geo_transverter.h"
#include "satellite_settings_notifier.h"
#include "services/app_secrets.h"
#include "settings/settings_engine.h"
#include "settings/satellite_modes.h"
#include "settings/settings_dialogs.h"
#include "theme_notifier.h"
#include "tips_service.h"
#include "utils/error_sanitizer.h"
#include "utils/font_constants.h"
#include "utils/maidenhead_grid_formatter.h"
#include "utils/theme_colors.h"
#include "utils/upper_case_text_formatter.h"
#include "zaro_zeroduz_notifier.h"
#include "widgets/background.h"
#include "widgets/dialog_text.h"
#include "widgets/focus_chain.h"
#include "widgets/focus_wheel.h"
#include "widgets/leading_edge.h"
#include "widgets/material_icons.h"
#include "widgets/picker_field.h"
#include "widgets/settings_panel.h"
#include "widgets/settings_section_header.h"
#include "widgets/tick_row.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCoroSignal>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <coroutine>
#include <stdexcept>

// ---------------------------------------------------------------------------
// Views.

namespace settings_page_detail {

// Foreground colour for the page's labels and fields, chosen only from the global dark-mode flag
// at call time, so callers must restyle after a theme change.
QString textColor()
{
    using namespace settings_page_detail;
    return GlobalData::darkModeEnabled ? QStringLiteral("#FFFFFF") : QStringLiteral("#0D2B45");
}

QString fieldStyle()
{
    using namespace settings_page_detail;
    // The focused field takes a 2-pixel edge in its text's colour, as the other
    // boxes do; one pixel less padding keeps the text still.
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 2px 8px; font-size: %4px; }"
                          "QLineEdit:focus { border: 2px solid %2; padding: 1px 7px; }")
        .arg(ThemeColors::inputBackgroundColor().name(QColor::HexArgb), textColor(),
             GlobalData::darkModeEnabled ? QStringLiteral("rgba(255,255,255,0.35)") : QStringLiteral("rgba(13,43,69,0.35)"))
        .arg(FontConstants::scaledPixels(14));
}

// Style sheet for a mode chip. The fill is the mode colour at 22% alpha. The border is solid when
// active and 35% otherwise. A faded chip also dims its text to 40% and scales the border alpha by
// 0.4, so an inactive faded chip ends at 0.35 × 0.4 = 0.14.
QString chipStyle(const QColor &c, bool active, bool faded)
{
    using namespace settings_page_detail;
    QColor fill = c;
    fill.setAlphaF(0.22);
    QColor border = c;
    // Callers pass faded only when a filter is set and this chip is not it, so an active chip is
    // never faded.
    border.setAlphaF(active ? 1.0 : 0.35);
    QColor text = c;
    if (faded) {
        text.setAlphaF(0.4);
        border.setAlphaF(border.alphaF() * 0.4);
    }
    // The point size is 10 × the font scale with two decimals; a scale of 1.25 gives "12.50pt".
    return QStringLiteral("QPushButton { background: %1; color: %2; border: %3px solid %4; border-radius: 10px; padding: 1px 2px; font-size: %6pt; font-weight: %5; }")
        .arg(active ? fill.name(QColor::HexArgb) : QStringLiteral("transparent"), text.name(QColor::HexArgb),
             active ? QStringLiteral("1.5") : QStringLiteral("1"), border.name(QColor::HexArgb),
             active ? QStringLiteral("bold") : QStringLiteral("600"), QString::number(10 * FontConstants::scale(), 'f', 2));
}

// Icon code points drawn with the material_icons font; they only render correctly on widgets using
// that font.
constexpr char16_t iconInfoOutline = 0xE88F;
constexpr char16_t iconEye = 0xE8F4;
constexpr char16_t iconEyeOff = 0xE8F5;
constexpr char16_t iconSearch = 0xE8B6;
constexpr char16_t iconRestore = 0xE8B3;

} // namespace settings_page_detail

// Makes one hidden line edit per FieldSpec, keyed by its spec key, and records them in m_typed in
// spec order. buildTextFormField later reparents and shows those the form lays out. Every later
// lookup through m_fields depends on the keys created here.
void SettingsPage::buildFields()
{
    using namespace settings_page_detail;
    for (const FieldSpec &field : fieldSpecs()) {
        auto *f = new QLineEdit(this);
        f->setObjectName(QString::fromLatin1(field.key));
        f->setText(QString::fromLatin1(field.initial));
        f->hide();
        m_fields.insert(QString::fromLatin1(field.key), f);
        m_typed.append(f);
    }
    // Pairs each checked field with its validator, its key and a caption. The two LO entries use
    // geo_transverter::validateGeoLoMHz with a fixed second argument per direction.
    m_checkedFields = {
        {&SettingsPage::validateEmail, m_fields.value(QStringLiteral("default_email")), QStringLiteral("default_email"), QStringLiteral("Email Address")},
        {&SettingsPage::validateApiKey, m_fields.value(QStringLiteral("n2yo_api_key")), QStringLiteral("n2yo_api_key"), QStringLiteral("N2YO API Key")},
        {[](const QString &t) { return geo_transverter::validateGeoLoMHz(t, 2400.0); },
         m_fields.value(QStringLiteral("rig_geo_tx_lo_mhz")), QStringLiteral("rig_geo_tx_lo_mhz"), QStringLiteral("QO-100 uplink LO (MHz)")},
        {[](const QString &t) { return geo_transverter::validateGeoLoMHz(t, 10489.5); },
         m_fields.value(QStringLiteral("rig_geo_rx_lo_mhz")), QStringLiteral("rig_geo_rx_lo_mhz"), QStringLiteral("QO-100 downlink LO (MHz)")},
    };
    // The secret fields start hidden on every new page.
    for (const char *k : {"n2yo_api_key", "skedwire_api_key", "vellox_api_key", "aprs_is_passcode", "rig_password", "rotor_password"})
        m_fields.value(QString::fromLatin1(k))->setEchoMode(QLineEdit::Password);
    // Runs last, once m_fields holds every spec field.
    setupRigRotorFields();
}

// Builds the two pages of the stack in a fixed order: index 0 is the loading view and index 1 is
// the scrolling form, which setBusy relies on. It must run after buildFields, because buildForm
// looks the fields up by key.
void SettingsPage::buildView()
{
    using namespace settings_page_detail;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    auto *background = new Background(m_stack);
    outer->addWidget(background);

    auto *loading = new QWidget;
    auto *lcol = new QVBoxLayout(loading);
    lcol->addStretch(1);
    auto *progress = new QProgressBar;
    // A range of 0 to 0 puts QProgressBar into its indeterminate, busy-animation mode.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(120, 6);
    lcol->addWidget(progress, 0, Qt::AlignHCenter);
    lcol->addSpacing(8);
    m_loadingLabel = new QLabel;
    m_loadingLabel->setObjectName(QStringLiteral("loadingLabel"));
    lcol->addWidget(m_loadingLabel, 0, Qt::AlignHCenter);
    lcol->addStretch(1);
    m_stack->addWidget(loading);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // No Tab stop of its own: it shows nothing focused, and Tab scrolls to each control it reaches.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // Transparent through the palette: a style sheet here would make every widget
    // of the form go through style-sheet polishing, which is slow at start-up.
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(buildForm());
    m_scroll->widget()->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);
    // This first rebuild fills in every translated text and style; until then the labels and
    // buttons built by buildForm are blank.
    rebuild();
}

// Wraps a header and a column of children in a SettingsPanel. The header is handed back through
// headerOut so that rebuild can set its translated title later. Each experimental section replaces
// m_experimentalBadge, so only the last one built gets its text and style from rebuild.
QWidget *SettingsPage::buildSection(QWidget *&headerOut, const QString &title, const QList<QWidget *> &children,
                                    bool experimental, QWidget *titleAction)
{
    auto *column = new QWidget;
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QWidget *badge = nullptr;
    if (experimental) {
        m_experimentalBadge = new QLabel;
        badge = m_experimentalBadge;
    }
    auto *header = new SettingsSectionHeader(title, titleAction, badge);
    // The out-parameter is written before the panel exists; buildForm passes member pointers here,
    // such as m_defaultsHeader.
    headerOut = header;
    col->addWidget(header);
    auto *body = new QWidget;
    auto *bcol = new QVBoxLayout(body);
    bcol->setContentsMargins(10, 10, 10, 4);
    bcol->setSpacing(0);
    for (QWidget *c : children)
        bcol->addWidget(c, 0);
    col->addWidget(body);
    auto *panel = new SettingsPanel(column);
    return panel;
}

// Makes the eye button for one reveal key and registers it in m_revealButtons. A second button
// with the same key would replace the first in the map, and only the newer one would get its icon
// updated. The click flips the key in m_revealedKeys, and updateView redraws the icon and echo
// mode.
QToolButton *SettingsPage::revealToggle(const QString &revealKey)
{
    using namespace settings_page_detail;
    auto *b = new QToolButton;
    b->setAutoRaise(true);
    b->setFont(material_icons::font(18));
    b->setMinimumSize(32, 28);
    b->setFixedHeight(28);
    b->setCursor(Qt::PointingHandCursor);
    m_revealButtons.insert(revealKey, b);
    connect(b, &QToolButton::clicked, this, [this, revealKey] {
        // Only how the field is shown changes; nothing is saved.
        if (m_revealedKeys.contains(revealKey))
            m_revealedKeys.remove(revealKey);
        else
            m_revealedKeys.insert(revealKey);
        updateView();
    });
    return b;
}

// Info button that runs onPressed when clicked. Its tooltip text and colour are not set here:
// rebuild applies them later through m_tooltips and m_infoButtons, so the tooltip follows language
// changes.
QToolButton *SettingsPage::infoButton(LabelKey tooltip, std::function<void()> onPressed)
{
    using namespace settings_page_detail;
    auto *b = new QToolButton;
    b->setAutoRaise(true);
    b->setFont(material_icons::font(20));
    b->setText(QString(QChar(iconInfoOutline)));
    b->setCursor(Qt::PointingHandCursor);
    connect(b, &QToolButton::clicked, this, std::move(onPressed));
    m_tooltips.append({b, tooltip});
    m_infoButtons.append(b);
    return b;
}

// Lays out a caption, the field, an optional reveal toggle and trailing widget, and optionally a
// hidden message label. The properties set on the field are what applyFieldFormatters reads to
// choose its echo mode and validator.
QWidget *SettingsPage::buildTextFormField(QLineEdit *field, const QString &label, const QString &hint, bool caseSensitive,
                                          bool gridFormatter, const QString &revealKey, QLabel **messageOut, QWidget *trailing)
{
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 8);
    col->setSpacing(2);
    auto *caption = new QLabel(label);
    // Captions are keyed by the field's object name, which is its spec key, so rebuild can restyle
    // and realign them.
    m_fieldCaptions.insert(field->objectName(), caption);
    col->addWidget(caption);
    auto *row = new QHBoxLayout;
    row->setSpacing(4);
    // Moves the hidden line edit from the page into this row and makes it visible.
    field->setParent(w);
    field->show();
    field->setFixedHeight(28);
    field->setPlaceholderText(hint);
    field->setProperty("caseSensitive", caseSensitive);
    field->setProperty("gridFormatter", gridFormatter);
    field->setProperty("revealKey", revealKey);
    row->addWidget(field, 1);
    if (!revealKey.isEmpty())
        row->addWidget(revealToggle(revealKey));
    if (trailing)
        row->addWidget(trailing);
    col->addLayout(row);
    if (messageOut) {
        auto *message = new QLabel;
        // The "_message" suffix is how rebuild later finds every message label and colours it red.
        message->setObjectName(field->objectName() + QStringLiteral("_message"));
        message->hide();
        col->addWidget(message);
        *messageOut = message;
    }
    return w;
}

// Recomputes echo mode and validator for every field from its properties and m_revealedKeys. It
// only swaps a validator when the wanted kind differs from the current one, so repeated calls
// leave unchanged fields alone.
void SettingsPage::applyFieldFormatters()
{
    using namespace settings_page_detail;
    for (QLineEdit *f : m_typed) {
        const QString revealKey = f->property("revealKey").toString();
        // Fields without a reveal key are never obscured, and their echo mode is left as it is
        // here.
        const bool obscured = !revealKey.isEmpty() && !m_revealedKeys.contains(revealKey);
        if (!revealKey.isEmpty())
            f->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
        if (!f->property("caseSensitive").isValid())
            continue; // fields of the sections this page does not lay out
        const bool grid = f->property("gridFormatter").toBool();
        // Upper-casing applies only to visible text that is neither case-sensitive nor a grid. The
        // callsign field (case-insensitive, no grid, no reveal key) gets it. The API key fields,
        // being case-sensitive, have any validator removed.
        const bool upper = !obscured && !f->property("caseSensitive").toBool() && !grid;
        const QValidator *current = f->validator();
        // New validators are parented to the field, so they are destroyed with it.
        if (grid && !qobject_cast<const MaidenheadGridFormatter *>(current))
            f->setValidator(new MaidenheadGridFormatter(f));
        else if (upper && !qobject_cast<const UpperCaseTextFormatter *>(current))
            f->setValidator(new UpperCaseTextFormatter(f));
        else if (!grid && !upper && current)
            f->setValidator(nullptr);
    }
}

// Drop-down of languages on a tool button. The menu is filled only when it is about to open, so
// its check mark and bold entry always follow the current m_languageCode.
QWidget *SettingsPage::buildLanguagePicker()
{
    using namespace settings_page_detail;
    m_languageButton = new QToolButton;
    m_languageButton->setObjectName(QStringLiteral("languagePicker"));
    m_languageButton->setPopupMode(QToolButton::InstantPopup);
    m_languageButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_languageButton->setFixedHeight(28);
    m_languageButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *menu = new QMenu(m_languageButton);
    menu->setMaximumHeight(320);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        // clear() removes the actions, but the QActionGroup from the previous opening is still a
        // child of the menu, so it is deleted here before a new one is made.
        qDeleteAll(menu->findChildren<QActionGroup *>(QString(), Qt::FindDirectChildrenOnly));
        // One language at a time: the entries are radio choices.
        auto *choices = new QActionGroup(menu);
        choices->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
        for (const auto &lang : globallables::languages()) {
            QAction *a = menu->addAction(lang.nativeName);
            choices->addAction(a);
            a->setCheckable(true);
            a->setChecked(lang.code == m_languageCode);
            QFont f = a->font();
            f.setBold(lang.code == m_languageCode);
            a->setFont(f);
            const QString code = lang.code;
            // The code is copied into the lambda so that each entry picks its own language, even
            // after the list is rebuilt.
            connect(a, &QAction::triggered, this, [this, code] { chooseLanguage(code); });
        }
    });
    m_languageButton->setMenu(menu);
    picker_field::openMenuOnListKey(m_languageButton);
    auto *w = new QWidget;
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 8);
    col->addWidget(m_languageButton);
    return w;
}

// One chip per satellite_modes label, in labels() order. updateView styles m_legendChips by index
// against labels().at(i), so the two must stay in the same order.
QWidget *SettingsPage::buildLegend()
{
    using namespace settings_page_detail;
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(4);
    for (const QString &label : satellite_modes::labels()) {
        auto *chip = new QPushButton(QStringLiteral("● ") + label);
        chip->setObjectName(QStringLiteral("chip_") + label);
        chip->setCursor(Qt::PointingHandCursor);
        // An Ignored horizontal policy plus stretch 1 makes the chips share the row width equally,
        // whatever their text lengths.
        chip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        connect(chip, &QPushButton::clicked, this, [this, label] { toggleSatelliteFilter(label); });
        m_legendChips.append(chip);
        row->addWidget(chip, 1);
    }
    return w;
}

// All On and All Off buttons; their text and outline style come from rebuild.
QWidget *SettingsPage::buildQuickActions()
{
    using namespace settings_page_detail;
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    m_allOn = new QPushButton;
    m_allOff = new QPushButton;
    m_allOn->setObjectName(QStringLiteral("allOn"));
    m_allOff->setObjectName(QStringLiteral("allOff"));
    for (QPushButton *b : {m_allOn, m_allOff}) {
        b->setMinimumHeight(24);
        b->setCursor(Qt::PointingHandCursor);
        row->addWidget(b, 1);
    }
    connect(m_allOn, &QPushButton::clicked, this, [this] { setAllSatellites(true); });
    connect(m_allOff, &QPushButton::clicked, this, [this] { setAllSatellites(false); });
    return w;
}

// Builds the two-column grid of satellite check boxes from gridSatellites() and rebinds m_satBoxes
// to the new boxes. Each toggle calls setSatellite with that name.
QWidget *SettingsPage::buildSatelliteCheckboxes()
{
    using namespace settings_page_detail;
    m_satBoxes.clear();
    const QStringList rows = gridSatellites();
    // The left column takes the larger half; for 5 names, left = 3.
    const int left = (rows.size() + 1) / 2;
    auto *two = new QWidget;
    auto *cols = new QHBoxLayout(two);
    cols->setContentsMargins(0, 0, 0, 0);
    cols->setSpacing(6);
    // The columns are in place before the rows, so each row joins the block as
    // it is made: row by row, leading then trailing, is the order Tab takes.
    QVBoxLayout *colLayouts[2] = {new QVBoxLayout, new QVBoxLayout};
    for (QVBoxLayout *c : colLayouts) {
        c->setSpacing(0);
        c->setContentsMargins(0, 0, 0, 0);
        cols->addLayout(c, 1);
    }
    // For 5 names the loop visits i = 0, 3, 1, 4, 2. Names 0–2 go to the left column and 3–4 to
    // the right, while Tab alternates across each row.
    for (int at = 0; at < rows.size(); ++at) {
        // The left column holds the first half of the list: across the rows, then down.
        const int i = at % 2 == 0 ? at / 2 : left + at / 2;
        const QString name = rows[i];
        auto *tile = new QWidget;
        auto *r = new QHBoxLayout(tile);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(4);
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("sat_") + name);
        r->addWidget(box);
        auto *label = new QLabel(name);
        QFont f = label->font();
        // Names over 25 characters drop from 10pt to 8pt.
        f.setPointSizeF(name.size() <= 25 ? 10 : 8);
        f.setWeight(satellite_modes::hasSpecialMode(name) ? QFont::DemiBold : QFont::Normal);
        label->setFont(f);
        // Palettes, not style sheets: a hundred style sheets cost the page tens of milliseconds.
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, satellite_modes::labelColor(name));
        label->setPalette(labelPalette);
        // The name hugs its own box and its mode dots follow it; a long name
        // shrinks rather than widening its column.
        label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        label->setMinimumWidth(1);
        label->setObjectName(QStringLiteral("satName_") + name);
        r->addWidget(label);
        for (const QString &mode : satellite_modes::dotModes(name)) {
            auto *dot = new QLabel(QStringLiteral("●"));
            QFont dotFont = dot->font();
            dotFont.setPixelSize(8);
            dot->setFont(dotFont);
            QPalette dotPalette = dot->palette();
            dotPalette.setColor(QPalette::WindowText, satellite_modes::colorOf(mode));
            dot->setPalette(dotPalette);
            r->addWidget(dot);
        }
        r->addStretch(1);
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) { setSatellite(name, on); });
        m_satBoxes.insert(name, box);
        // The column is picked by i, not by the visit order, so each column stays in list order.
        colLayouts[i < left ? 0 : 1]->addWidget(new TickRow(20, tile));
    }
    for (QVBoxLayout *c : colLayouts)
        c->addStretch(1);
    return new TickRowGroup(20, two);
}

// Throws away the current grid and builds a fresh one, then restores the checks from
// m_satelliteSelection. buildForm calls it first, after m_gridHolder exists; rebuild calls it
// again on every language or theme refresh.
void SettingsPage::rebuildSatelliteGrid()
{
    using namespace settings_page_detail;
    // A page kept out of sight holds no rows: they cost more memory than the rest of it.
    if (!m_gridHolder || !m_shownOnce)
        return;
    if (m_grid) {
        m_gridHolder->removeWidget(m_grid);
        // Out of sight at once; deleted later since a tap inside it may still be on the stack.
        m_grid->hide();
        m_grid->setParent(nullptr);
        m_grid->deleteLater();
    }
    // The new grid goes into the same holder layout slot, so its position in the Satellites
    // section stays the same.
    m_grid = buildSatelliteCheckboxes();
    m_gridHolder->addWidget(m_grid);
    // Signals are blocked so that restoring the state does not call setSatellite for each box.
    // Names with no box in the new grid are skipped.
    for (const auto &[name, on] : m_satelliteSelection)
        if (QCheckBox *box = m_satBoxes.value(name)) {
            const QSignalBlocker block(box);
            box->setChecked(on);
        }
    // The new boxes are not yet in the Tab chain, so the whole form's order is rebuilt.
    keepTabOrder();
}

// Reorders Tab focus to follow the widget tree of the form. It does nothing before the scroll area
// has its form.
void SettingsPage::keepTabOrder()
{
    if (m_scroll && m_scroll->widget())
        focus_chain::followTree(m_scroll->widget());
}

// Row with −/+ buttons, a 0–90 slider and its label, and an info button. All of them change
// m_minPassAngle through setMinPassAngle.
QWidget *SettingsPage::buildMinAngleRow()
{
    using namespace settings_page_detail;
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    // An 18×18 button with a radius of 9 (half its size) draws as a circle.
    auto round = [](const QString &sign, const QString &color) {
        auto *b = new QPushButton(sign);
        b->setFixedSize(18, 18);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 9px; color: %1; font-weight: bold; padding: 0; background: transparent; }").arg(color));
        return b;
    };
    auto *minus = round(QStringLiteral("−"), QStringLiteral("#FB8C00"));
    minus->setObjectName(QStringLiteral("angleMinus"));
    auto *plus = round(QStringLiteral("+"), QStringLiteral("#1E88E5"));
    plus->setObjectName(QStringLiteral("anglePlus"));
    auto *mid = new QVBoxLayout;
    m_angleLabel = new QLabel;
    m_angleSlider = new QSlider(Qt::Horizontal);
    m_angleSlider->setObjectName(QStringLiteral("angleSlider"));
    m_angleSlider->setRange(0, 90);
    // Page scrolling never moves the angle: passes would quietly disappear.
    focus_wheel::takeWheelOnlyWhenFocused(m_angleSlider);
    mid->addWidget(m_angleLabel);
    mid->addWidget(m_angleSlider);
    row->addWidget(minus);
    row->addLayout(mid, 1);
    row->addWidget(plus);
    row->addWidget(infoButton(LabelKey::tooltipPassAngleInfo, [this] { settings_dialogs::showMinAngleInfoDialog(this); }));
    // The buttons step by one degree and stop at the slider's 0 and 90 limits.
    connect(minus, &QPushButton::clicked, this, [this] {
        if (m_minPassAngle > 0)
            setMinPassAngle(m_minPassAngle - 1);
    });
    connect(plus, &QPushButton::clicked, this, [this] {
        if (m_minPassAngle < 90)
            setMinPassAngle(m_minPassAngle + 1);
    });
    // Keys, a click on the groove and the wheel (once focused) set and save at once; a drag
    // follows the handle and saves once, on release.
    connect(m_angleSlider, &QSlider::valueChanged, this,
            [this](int v) { setMinPassAngle(v, !m_angleSlider->isSliderDown()); });
    connect(m_angleSlider, &QSlider::sliderReleased, this, [this] {
        setMinPassAngle(m_angleSlider->value(), false);
        noteChange();
    });
    return w;
}

// Only a word-wrapped note; its text and font size are set in rebuild.
QWidget *SettingsPage::buildNotificationSettings()
{
    using namespace settings_page_detail;
    m_notifNote = new QLabel;
    m_notifNote->setWordWrap(true);
    return m_notifNote;
}

// Stacks the sections in order: defaults, satellites, rig/rotor (marked experimental), Advanced,
// then the reset button. Every header pointer and member widget that rebuild and updateView
// dereference is created here.
QWidget *SettingsPage::buildForm()
{
    using namespace settings_page_detail;
    auto *form = new QWidget;
    auto *col = new QVBoxLayout(form);
    col->setContentsMargins(10, 10, 10, 16);
    col->setSpacing(8);

    // Filled through buildTextFormField's out-parameter, then stored in m_fieldMessages under the
    // field key.
    QLabel *emailMessage = nullptr;
    QLabel *keyMessage = nullptr;
    auto *gridInfo = infoButton(LabelKey::tooltipGridLocationFormat, [this] { settings_dialogs::showGridLocationInfoDialog(this); });
    auto *keyInfo = infoButton(LabelKey::tooltipApiKeyInfo, [this] { settings_dialogs::showApiInfoDialog(this); });
    const QList<QWidget *> defaults = {
        buildTextFormField(m_fields.value(QStringLiteral("default_callsign")), QStringLiteral("Callsign"), QStringLiteral("e.g. Z9QXV"),
                           false, false, QString(), nullptr),
        buildTextFormField(m_fields.value(QStringLiteral("default_grid_location")), QStringLiteral("Default Grid Location"),
                           QStringLiteral("e.g. HF25ab12 or 40.7128,-74.0060"), false, true, QString(), nullptr, gridInfo),
        buildTextFormField(m_fields.value(QStringLiteral("default_email")), QStringLiteral("Email Address"),
                           QStringLiteral("e.g. operator@example.org"), false, false, QString(), &emailMessage),
        buildTextFormField(m_fields.value(QStringLiteral("n2yo_api_key")), QStringLiteral("N2YO API Key is Required (Even for the ISS)"),
                           QStringLiteral("e.g. QWERTY-123456-ASDFGH-7890"), true, false, QStringLiteral("n2yo"), &keyMessage, keyInfo),
        buildTextFormField(m_fields.value(QStringLiteral("skedwire_api_key")), QStringLiteral("Skedwire API Key (only to post an announcement)"),
                           QStringLiteral("Paste from skedwire → Settings"), true, false, QStringLiteral("skedwire"), nullptr),
        buildLanguagePicker(),
    };
    m_fieldMessages.insert(QStringLiteral("default_email"), emailMessage);
    m_fieldMessages.insert(QStringLiteral("n2yo_api_key"), keyMessage);
    m_fields.value(QStringLiteral("default_email"))->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // An empty title here; rebuild sets the translated one through m_defaultsHeader.
    col->addWidget(buildSection(m_defaultsHeader, QString(), defaults));

    auto *easy = new QToolButton;
    easy->setObjectName(QStringLiteral("easyViewButton"));
    easy->setAutoRaise(true);
    easy->setFont(material_icons::font(20));
    easy->setText(QString(QChar(iconSearch)));
    easy->setCursor(Qt::PointingHandCursor);
    m_tooltips.append({easy, LabelKey::tooltipEasyView});
    connect(easy, &QToolButton::clicked, this, [this] { showSatelliteAccessibilityDialog(); });
    auto *gridHolder = new QWidget;
    m_gridHolder = new QVBoxLayout(gridHolder);
    m_gridHolder->setContentsMargins(0, 0, 0, 0);
    // m_gridHolder must exist before this call, since rebuildSatelliteGrid returns at once without
    // it. It also returns without building while m_shownOnce is false.
    rebuildSatelliteGrid();
    auto *gap = new QWidget;
    gap->setFixedHeight(25);
    col->addWidget(buildSection(m_satellitesHeader, QString(),
                                {buildLegend(), buildQuickActions(), gridHolder, gap, buildMinAngleRow()}, false, easy));

    // The rig info button uses the section's own label key as its tooltip.
    auto *rigInfo = infoButton(LabelKey::sectionRigRotorControl, [this] { settings_dialogs::showRigRotorInfoDialog(this); });
    auto *rigGap = new QWidget;
    rigGap->setFixedHeight(6);
    col->addWidget(buildSection(m_rigHeader, QString(), {buildRigRotorRows(), rigGap}, true, rigInfo));

    // The Advanced panel's strip looks like a section header but holds only its title.
    auto *advanced = new QWidget;
    auto *acol = new QVBoxLayout(advanced);
    acol->setContentsMargins(0, 0, 0, 0);
    auto *strip = new SettingsSectionHeader(QString());
    strip->setObjectName(QStringLiteral("advancedHeader"));
    // The Advanced strip is not kept in a member; rebuild finds it by the object name
    // "advancedHeader".
    m_advancedTitle = nullptr;
    acol->addWidget(strip);
    auto *abody = new QWidget;
    auto *abcol = new QVBoxLayout(abody);
    abcol->setContentsMargins(10, 8, 10, 8);
    abcol->addWidget(buildAdvancedRows());
    acol->addWidget(abody);
    col->addWidget(new SettingsPanel(advanced));

    m_resetButton = new QPushButton;
    m_resetButton->setObjectName(QStringLiteral("resetButton"));
    m_resetButton->setMinimumHeight(36);
    m_resetButton->setCursor(Qt::PointingHandCursor);
    connect(m_resetButton, &QPushButton::clicked, this, [this] { resetToDefaults(); });
    col->addWidget(m_resetButton);
    col->addStretch(1);
    return form;
}

// Switches between the loading view (index 0) and the form (index 1) and disables reset while
// busy. Both widgets are checked for null, so it can be called before the view exists.
void SettingsPage::setBusy(bool busy)
{
    using namespace settings_page_detail;
    m_busy = busy;
    if (m_stack)
        m_stack->setCurrentIndex(busy ? 0 : 1);
    if (m_resetButton)
        m_resetButton->setEnabled(!busy);
}

// Re-applies everything that depends on language or theme: layout direction, translated texts,
// style sheets, and caption alignment. It then rebuilds the satellite grid, refreshes the view and
// the rig/rotor rows. It does nothing until buildView has created the stack.
void SettingsPage::rebuild()
{
    using namespace settings_page_detail;
    if (!m_stack)
        return;
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    const QString fg = settings_page_detail::textColor();
    m_loadingLabel->setText(globallables::tr(LabelKey::settingsLoading));
    m_loadingLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fg));
    // The static casts hold because buildSection always stores a SettingsSectionHeader in these
    // pointers.
    static_cast<SettingsSectionHeader *>(m_defaultsHeader)->setTitle(globallables::tr(LabelKey::sectionDefaultValues));
    static_cast<SettingsSectionHeader *>(m_satellitesHeader)->setTitle(globallables::tr(LabelKey::sectionSatellites));
    static_cast<SettingsSectionHeader *>(m_rigHeader)->setTitle(globallables::tr(LabelKey::sectionRigRotorControl));
    if (auto *strip = findChild<SettingsSectionHeader *>(QStringLiteral("advancedHeader")))
        strip->setTitle(globallables::tr(LabelKey::sectionAdvanced));
    if (m_experimentalBadge) {
        m_experimentalBadge->setText(globallables::tr(LabelKey::badgeExperimental));
        m_experimentalBadge->setFont(FontConstants::tarn_GlobalFontStyle().withSize(9).withWeight(QFont::Bold).font());
        m_experimentalBadge->setStyleSheet(QStringLiteral("color: #E65100; background: #FFE0B2; border: 1px solid #FB8C00; border-radius: 6px; padding: 0 5px;"));
    }
    // A button's "&" marks its shortcut letter: "Tips & Tricks" must show its ampersand.
    const auto buttonText = [](LabelKey key) { return globallables::tr(key).replace(QLatin1Char('&'), QStringLiteral("&&")); };
    // Check boxes get only a colour. Labels and push buttons also get a transparent background,
    // and all of them take their texts from the same table.
    for (const auto &[widget, key] : m_advancedTexts) {
        if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            box->setText(buttonText(key));
            // Colour only: a transparent background would also wipe out the box's frame.
            box->setStyleSheet(QStringLiteral("color: %1;").arg(fg));
            continue;
        }
        if (auto *label = qobject_cast<QLabel *>(widget))
            label->setText(globallables::tr(key));
        else if (auto *button = qobject_cast<QPushButton *>(widget))
            button->setText(buttonText(key));
        widget->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fg));
    }
    if (m_randomTip)
        // A radius over half the height makes Qt drop the rounding, so the height is pinned.
        m_randomTip->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 11px; padding: 2px 10px; min-height: 18px; background: transparent; }")
                .arg(fg));
    for (QLabel *icon : findChildren<QLabel *>(QStringLiteral("advancedIcon")))
        icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fg));
    m_notifNote->setText(globallables::tr(LabelKey::notifAlertsNotOnThisComputer));
    m_notifNote->setStyleSheet(QStringLiteral("color: %1; font-size: %2pt; background: transparent;")
                                   .arg(fg, QString::number(11 * FontConstants::scale(), 'f', 2)));
    // The All On/All Off and reset buttons set here are the ones created in buildQuickActions and
    // buildForm.
    m_allOn->setText(globallables::tr(LabelKey::satellitesAllOn));
    m_allOff->setText(globallables::tr(LabelKey::satellitesAllOff));
    const QString outlined = QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 6px; background: transparent; padding: 2px 8px; }")
                                 .arg(fg, GlobalData::darkModeEnabled ? QStringLiteral("#90CAF9") : QStringLiteral("#1565C0"));
    m_allOn->setStyleSheet(outlined);
    m_allOff->setStyleSheet(outlined);
    m_resetButton->setText(QString(QChar(iconRestore)) + QStringLiteral("  ") + globallables::tr(LabelKey::btnResetSettings));
    m_resetButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #C62828; border: none; border-radius: 8px; padding: 6px 12px; font-weight: bold; }"
                                                "QPushButton:disabled { background: #9E9E9E; }"));
    // Tooltips registered by infoButton and the easy-view button are translated here, so they
    // follow language changes.
    for (const auto &[button, key] : m_tooltips)
        button->setToolTip(globallables::tr(key));
    for (QToolButton *b : m_infoButtons)
        b->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }").arg(ThemeColors::infoIconColor().name()));
    // English captions over mirrored fields start on the page's leading side.
    const Qt::Alignment leading = leading_edge::alignment(this) | Qt::AlignVCenter;
    const int small = FontConstants::scaledPixels(11);
    for (auto it = m_fieldCaptions.cbegin(); it != m_fieldCaptions.cend(); ++it) {
        it.value()->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;").arg(fg).arg(small));
        it.value()->setAlignment(leading);
    }
    m_angleLabel->setAlignment(leading);
    // Warning red that still reads on every shade of the page behind it.
    const auto backdrop = ThemeColors::backgroundGradient();
    const auto onPanel = [](const QColor &under) { return ThemeColors::over(ThemeColors::panelBackgroundColor(), under); };
    // readableOn is given four backdrops: the two gradient colours and the panel colour composed
    // over each, so one red serves wherever a message label sits.
    const QColor red = ThemeColors::readableOn(QColor::fromRgba(0xFFE53935),
                                               {backdrop[0], backdrop[1], onPanel(backdrop[0]), onPanel(backdrop[1])});
    // Every label whose object name ends in "_message", which buildTextFormField creates, takes
    // this red.
    for (QLabel *message : findChildren<QLabel *>())
        if (message->objectName().endsWith(QLatin1String("_message")))
            message->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; background: transparent;").arg(red.name()).arg(small));
    // Each line edit restyles from fieldStyle, so its colours follow the current dark-mode flag.
    for (QLineEdit *f : m_typed)
        f->setStyleSheet(fieldStyle());
    m_languageButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; padding: 2px 8px; text-align: left; }"
                                                   "QToolButton:focus { border: 2px solid %2; padding: 1px 7px; }"
                                                   "QToolButton::menu-indicator { subcontrol-position: right center; }")
                                        .arg(ThemeColors::inputBackgroundColor().name(QColor::HexArgb), fg,
                                             GlobalData::darkModeEnabled ? QStringLiteral("rgba(255,255,255,0.35)") : QStringLiteral("rgba(13,43,69,0.35)")));
    m_angleLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(fg));
    // Runs before updateView, so the check states restored next land on the new grid's boxes.
    rebuildSatelliteGrid();
    updateView();
    rebuildRigRotorRows();
}

// Pushes page state into the widgets without rebuilding them: echo modes and validators, eye
// icons, the language name, chip styles, check states and the angle. It does nothing before
// buildView.
void SettingsPage::updateView()
{
    using namespace settings_page_detail;
    if (!m_stack)
        return;
    applyFieldFormatters();
    for (auto it = m_revealButtons.cbegin(); it != m_revealButtons.cend(); ++it) {
        const bool shown = m_revealedKeys.contains(it.key());
        // The icon shows the action the click will take: eye-off while revealed, eye while hidden.
        it.value()->setText(QString(QChar(shown ? iconEyeOff : iconEye)));
        it.value()->setToolTip(shown ? QStringLiteral("Hide") : QStringLiteral("Show"));
        it.value()->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }").arg(settings_page_detail::textColor()));
    }
    // The picker shows the chosen language at once; the page's own texts follow after the save.
    QString name = QStringLiteral("English");
    // If m_languageCode matches no known language, the caption keeps "English".
    for (const auto &lang : globallables::languages())
        if (lang.code == m_languageCode)
            name = lang.nativeName;
    // The name sits between Unicode isolate marks U+2066 and U+2069, so a right-to-left name
    // cannot reorder the "Language" caption around it.
    m_languageButton->setText(QStringLiteral("Language    ") + QChar(0x2066) + name + QChar(0x2069));
    for (int i = 0; i < m_legendChips.size(); ++i) {
        const QString label = satellite_modes::labels().at(i);
        // With no filter every chip is plain; with one, the chosen chip is active and the other
        // chips fade.
        const bool active = m_satelliteFilter == label;
        m_legendChips[i]->setStyleSheet(chipStyle(satellite_modes::colorOf(label), active, m_satelliteFilter && !active));
    }
    // Signals are blocked so that syncing the boxes never feeds back into setSatellite.
    for (const auto &[name, on] : m_satelliteSelection)
        if (QCheckBox *box = m_satBoxes.value(name)) {
            const QSignalBlocker block(box);
            box->setChecked(on);
        }
    // The label rounds to whole degrees with format 'f', 0; for example 12.6 shows as "13".
    m_angleLabel->setText(QStringLiteral("Minimum Pass Angle: %1°").arg(QString::number(m_minPassAngle, 'f', 0)));
    // While the user drags, the slider is left alone so the handle does not jump under the
    // pointer.
    if (!m_angleSlider->isSliderDown()) {
        const QSignalBlocker block(m_angleSlider);
        m_angleSlider->setValue(int(m_minPassAngle));
    }
    m_angleSlider->setToolTip(QStringLiteral("%1°").arg(QString::number(m_minPassAngle, 'f', 0)));
    updateAdvancedView();
}

// ---------------------------------------------------------------------------
// Easy view: the satellites as one list of large rows, edited on a working copy.

class SatelliteEasyViewDialog : public SettingsDialogFrame {
public:
    // Edits m_copy, a copy of the page's satellite selection, so that Cancel leaves the page
    // untouched. The legend chips change the page's filter directly, since the dialog has no
    // filter of its own. With WA_DeleteOnClose the dialog frees itself when it closes.
    explicit SatelliteEasyViewDialog(SettingsPage *page)
        : SettingsDialogFrame(page), m_page(page), m_copy(page->m_satelliteSelection)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        auto *c = content();
        auto *title = new QHBoxLayout;
        auto *icon = new QLabel(QString(QChar(settings_page_detail::iconSearch)));
        icon->setFont(material_icons::font(20));
        icon->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(dialog_text::primary()));
        title->addWidget(icon);
        auto *t = new QLabel(globallables::tr(LabelKey::sectionSatellites));
        t->setFont(FontConstants::tarn_GlobalFontStyle().withSize(15).withWeight(QFont::Bold).font());
        t->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(dialog_text::primary()));
        title->addWidget(t, 1);
        c->addLayout(title);
        c->addSpacing(6);
        c->addWidget(rule());
        c->addSpacing(6);
        // Two rows of chips: seven in one row of this narrow dialog cut
        // their words and dots.
        auto *legend = new QGridLayout;
        legend->setSpacing(4);
        // Chip at index at goes to row at / 4, column at % 4; the sixth chip (at = 5) lands at row
        // 1, column 1.
        constexpr int chipsPerRow = 4;
        for (const QString &label : satellite_modes::labels()) {
            auto *chip = new QPushButton(QStringLiteral("● ") + label);
            chip->setObjectName(QStringLiteral("easyChip_") + label);
            chip->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
            // The filter lives on the page, so a chip click changes the page's legend too; refresh
            // then restyles the chips and hides rows.
            connect(chip, &QPushButton::clicked, this, [this, label] {
                if (m_page)
                    m_page->toggleSatelliteFilter(label);
                refresh();
            });
            const int at = int(m_chips.size());
            m_chips.append(chip);
            legend->addWidget(chip, at / chipsPerRow, at % chipsPerRow);
        }
        for (int col = 0; col < chipsPerRow; ++col)
            legend->setColumnStretch(col, 1);
        c->addLayout(legend);
        c->addSpacing(6);
        auto *quick = new QHBoxLayout;
        auto *on = new QPushButton(globallables::tr(LabelKey::satellitesAllOn));
        auto *off = new QPushButton(globallables::tr(LabelKey::satellitesAllOff));
        on->setObjectName(QStringLiteral("easyAllOn"));
        off->setObjectName(QStringLiteral("easyAllOff"));
        for (QPushButton *b : {on, off}) {
            b->setMinimumHeight(32);
            b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 6px; background: transparent; }").arg(dialog_text::primary()));
            quick->addWidget(b, 1);
        }
        // All On/All Off change only the working copy; nothing reaches the page until Apply.
        connect(on, &QPushButton::clicked, this, [this] { setAll(true); });
        connect(off, &QPushButton::clicked, this, [this] { setAll(false); });
        c->addLayout(quick);
        c->addSpacing(6);
        c->addWidget(rule());
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        // A drawn scroll bar: the style's own shows light squares for its
        // arrows and corner on the dialog's gradient.
        area->setStyleSheet(
            QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
                           "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; border: none; }"
                           "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 32px; }"
                           "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; background: none; }"
                           "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                .arg(dialog_text::rule()));
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *list = new QWidget;
        m_list = new QVBoxLayout(list);
        m_list->setContentsMargins(0, 6, 0, 6);
        m_list->setSpacing(4);
        // One row per entry of the working copy, in the page's selection order.
        for (const auto &[name, flag] : m_copy)
            m_list->addWidget(buildRow(name));
        m_list->addStretch(1);
        area->setWidget(list);
        c->addWidget(area, 1);
        c->addWidget(rule());
        c->addSpacing(8);
        auto *buttons = new QHBoxLayout;
        auto *cancel = new QPushButton(globallables::tr(LabelKey::btnCancel));
        auto *apply = new QPushButton(QStringLiteral("Apply"));
        cancel->setObjectName(QStringLiteral("easyCancel"));
        apply->setObjectName(QStringLiteral("easyApply"));
        cancel->setMinimumHeight(32);
        apply->setMinimumHeight(32);
        cancel->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,0.10); color: %1; border: none; border-radius: 6px; }").arg(dialog_text::primary()));
        apply->setStyleSheet(QStringLiteral("QPushButton { background: #1E88E5; color: white; font-weight: bold; border: none; border-radius: 6px; }"));
        buttons->addWidget(cancel, 1);
        buttons->addWidget(apply, 1);
        c->addLayout(buttons);
        // Cancel just rejects, and the working copy is dropped along with the dialog.
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        // The selection and a guarded page pointer are taken before accept() closes the dialog.
        // The selection is handed over only if the page still exists.
        connect(apply, &QPushButton::clicked, this, [this] {
            const auto copy = m_copy;
            QPointer<SettingsPage> page = m_page;
            accept();
            if (page)
                page->replaceSatelliteSelection(copy);
        });
        // The height is 85% of the screen's available height, falling back to 800 pixels (giving
        // 680) when the page has no screen.
        const int screenH = page->screen() ? page->screen()->availableGeometry().height() : 800;
        resize(460, int(screenH * 0.85));
        setMaximumHeight(int(screenH * 0.85));
        refresh();
    }

    // Read-only view of the edits made so far.
    const std::vector<std::pair<QString, bool>> &workingCopy() const { return m_copy; }

private:
    // A one-pixel divider in the dialog's rule colour.
    QFrame *rule()
    {
        auto *f = new QFrame;
        f->setFixedHeight(1);
        f->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(dialog_text::rule()));
        return f;
    }

    // A framed row with a check box, the name and its badges. The row and box are stored under the
    // name so that refresh can update them.
    QWidget *buildRow(const QString &name)
    {
        auto *row = new QFrame;
        row->setObjectName(QStringLiteral("easyRow_") + name);
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(8, 4, 8, 4);
        r->setSpacing(3);
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("easy_") + name);
        r->addWidget(box);
        auto *label = new QLabel(name);
        QFont f = label->font();
        f.setPointSizeF(15);
        f.setWeight(QFont::Medium);
        label->setFont(f);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(satellite_modes::labelColor(name).name()));
        r->addWidget(label, 1);
        // Badges in order: the primary badge, "GEO" for geostationary satellites, then one per dot
        // mode.
        QStringList badges = {satellite_modes::primaryBadge(name)};
        if (SatelliteData::isGeostationary(name))
            badges << QStringLiteral("GEO");
        for (const QString &mode : satellite_modes::dotModes(name))
            badges << satellite_modes::badgeText(mode);
        for (const QString &b : badges)
            r->addWidget(modeBadge(b));
        // A toggle updates the matching entry in m_copy by a linear search, then refresh re-syncs
        // the boxes and row styles.
        connect(box, &QCheckBox::toggled, this, [this, name](bool on) {
            for (auto &entry : m_copy)
                if (entry.first == name)
                    entry.second = on;
            refresh();
        });
        m_boxes.insert(name, box);
        m_rows.insert(name, row);
        return row;
    }

    // The colour is looked up under the long name, so "DIGI" takes the colour of "Digital" and
    // "WX" that of "Weather". The badge still shows the short text. "FM" uses the plain colour.
    static QLabel *modeBadge(const QString &text)
    {
        using namespace settings_page_detail;
        QString label = text == QLatin1String("DIGI") ? QStringLiteral("Digital")
                        : text == QLatin1String("WX") ? QStringLiteral("Weather") : text;
        const QColor c = label == QLatin1String("FM") ? satellite_modes::plainColor() : satellite_modes::colorOf(label);
        QColor fill = c;
        fill.setAlphaF(0.15);
        QColor border = c;
        border.setAlphaF(0.5);
        auto *b = new QLabel(text);
        b->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 3px; padding: 0 3px; font-size: %4pt; font-weight: bold;")
                             .arg(c.name(), fill.name(QColor::HexArgb), border.name(QColor::HexArgb),
                                  QString::number(9 * FontConstants::scale(), 'f', 2)));
        return b;
    }

    // Sets every entry of the working copy, including rows hidden by the current filter.
    void setAll(bool on)
    {
        for (auto &entry : m_copy)
            entry.second = on;
        refresh();
    }

    // Restyles the chips from the page's current filter. It then syncs each box to the working
    // copy with signals blocked, so this does not call the toggle handler again, and shows or
    // hides each row by filter membership.
    void refresh()
    {
        // If the page is gone, the dialog behaves as if no filter were set.
        const std::optional<QString> filter = m_page ? m_page->satelliteFilter() : std::nullopt;
        for (int i = 0; i < m_chips.size(); ++i) {
            const QString label = satellite_modes::labels().at(i);
            const bool active = filter == label;
            const QColor colour = label == QLatin1String("FM") ? satellite_modes::plainColor() : satellite_modes::colorOf(label);
            // Faded chips follow the same rule as the page's legend: faded only when a filter is
            // set and this chip is not it.
            m_chips[i]->setStyleSheet(settings_page_detail::chipStyle(colour, active, filter && !active));
        }
        for (const auto &[name, on] : m_copy) {
            QCheckBox *box = m_boxes.value(name);
            const QSignalBlocker block(box);
            box->setChecked(on);
            QFrame *row = m_rows.value(name);
            row->setVisible(!filter || satellite_modes::belongs(*filter, name));
            // The selector is scoped by object name so the background and border do not cascade to
            // the row's labels. Checked rows are brighter (0.12 against 0.05) and get a border.
            row->setStyleSheet(QStringLiteral("QFrame#%1 { background: rgba(255,255,255,%2); border-radius: 8px; border: %3; }")
                                   .arg(row->objectName(), on ? QStringLiteral("0.12") : QStringLiteral("0.05"),
                                        on ? QStringLiteral("1px solid ") + ThemeColors::withOpacity(ThemeColors::dialogBorderColor().rgba(), 0.6).name(QColor::HexArgb)
                                           : QStringLiteral("none")));
        }
    }

    // Guarded pointer: it becomes null if the page is destroyed while the dialog is open, and
    // every use checks it.
    QPointer<SettingsPage> m_page;
    // Name/checked pairs in the page's order; the row order and Apply both depend on this order.
    std::vector<std::pair<QString, bool>> m_copy;
    QList<QPushButton *> m_chips;
    QHash<QString, QCheckBox *> m_boxes;
    QHash<QString, QFrame *> m_rows;
    QVBoxLayout *m_list = nullptr;
};

// Opens the easy-view dialog. The returned pointer stays valid only while the dialog is open,
// because it deletes itself on close.
QDialog *SettingsPage::showSatelliteAccessibilityDialog()
{
    using namespace settings_page_detail;
    auto *dialog = new SatelliteEasyViewDialog(this);
    settings_dialogs::showDirectionalDialog(dialog);
    return dialog;
}

#include "moc_settings_page.cpp"
