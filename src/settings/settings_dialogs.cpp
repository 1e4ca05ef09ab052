/*
 * Builds the settings page's frameless modal dialogs. SettingsDialogFrame paints a rounded
 * gradient panel with a drawn shadow and exposes a content layout, which the helpers in
 * settings_dialogs_detail fill with title rows, icon rows, dividers and buttons. infoDialog
 * assembles the explanatory dialogs; the show functions open these at once, and the dialogs delete
 * themselves when closed. questionDialog assembles the two-answer dialogs that the build functions
 * return unopened. Colours are read from dialog_text and ThemeColors when each widget is built,
 * and fitToWidth sizes a dialog once its layout is filled.
 */
#include "settings/settings_dialogs.h"

#include "globaldata.h"
#include "globallables.h"
#include "platform/url_launcher.h"
#include "utils/font_constants.h"
#include "utils/theme_colors.h"
#include "widgets/confirm_buttons.h"
#include "widgets/window_translucency.h"
#include "widgets/dialog_text.h"
#include "widgets/leading_edge.h"
#include "widgets/material_icons.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace settings_dialogs_detail {

// Glyphs of the Material icon font used by the dialogs.
enum Icon : char16_t {
    // Each value is a code point in the icon font; iconLabel and the APRS link wrap one in a QChar
    // to make a one-glyph string.
    iconInfo = 0xE88E, iconPin = 0xE0C8, iconGrid = 0xE3EC, iconCheck = 0xE5CA, iconGlobe = 0xE80B,
    iconSatellite = 0xEB3A, iconKey = 0xE0DA, iconLink = 0xE157, iconLock = 0xE897, iconDevice = 0xE324,
    iconTrend = 0xE8E5, iconRuler = 0xE41C, iconUp = 0xE5D8, iconAlignTop = 0xE25A, iconBulb = 0xE0F0,
    iconCalendar = 0xE935, iconClock = 0xE8B5, iconBook = 0xE865, iconBlock = 0xE14B, iconRefresh = 0xE5D5,
    iconTower = 0xE1E2, iconRadio = 0xE03E, iconFlask = 0xEA4B, iconTouch = 0xE913, iconPlace = 0xE55F,
    iconBattery = 0xE1A4, iconHelp = 0xE8FD, iconWaves = 0xE1E2, iconAntenna = 0xE8BF, iconBadge = 0xE853,
    iconOpen = 0xE89E, iconHand = 0xE925, iconServer = 0xE875, iconPort = 0xE8BE, iconSync = 0xE629,
    iconPerson = 0xE7FD, iconEye = 0xE8F4, iconHome = 0xE88A, iconPointing = 0xE074, iconTune = 0xE429,
    iconWarning = 0xE002,
};

// Titles and buttons in blue, deep enough to read on both ends of the gradient.
QString accent()
{
    // The fixed blue is passed to ThemeColors::readableOn together with both gradient ends, and
    // the returned colour's #rrggbb name is what the style sheets receive.
    const auto g = ThemeColors::dialogGradient();
    const QColor blue = QColor::fromRgba(GlobalData::darkModeEnabled ? 0xFF90CAF9 : 0xFF1565C0);
    return ThemeColors::readableOn(blue, {g[0], g[1]}).name();
}

QLabel *iconLabel(char16_t icon, int px, const QString &color)
{
    auto *l = new QLabel(QString(QChar(icon)));
    // The glyph is drawn with the icon font at the size given by px. The transparent background
    // set next lets the dialog's gradient show around it.
    l->setFont(material_icons::font(px));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return l;
}

QWidget *titleRow(char16_t icon, const QString &title, const QString &color)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(iconLabel(icon, 22, color));
    auto *t = new QLabel(title);
    t->setWordWrap(true);
    t->setFont(FontConstants::tarn_GlobalFontStyle().withSize(15).withWeight(QFont::Bold).font());
    t->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    // Stretch 1 gives the title the rest of the row, so a long title wraps beside the fixed icon
    // instead of widening the dialog.
    row->addWidget(t, 1);
    return w;
}

// Sizes the dialog to the width and to the height its wrapped texts need at
// that width: the plain size hint measures them at another width, so with
// larger text their first or last lines were cut.
void fitToWidth(QDialog *dialog, int width)
{
    QLayout *layout = dialog->layout();
    int height = dialog->sizeHint().height();
    if (layout) {
        // Activating first makes the layout settle its newly added children, so the
        // height-for-width answer reflects them.
        layout->activate();
        if (layout->hasHeightForWidth())
            height = std::max(height, layout->totalHeightForWidth(width));
    }
    // Example: a size hint 200 high that needs 260 at 420 wide gives a 420 by 260 dialog. The
    // result is never shorter than the size hint's height.
    dialog->resize(width, height);
}

QFrame *divider()
{
    auto *f = new QFrame;
    f->setFixedHeight(1);
    // The one-pixel line takes its colour from a style-sheet background, with no border drawn
    // around it.
    f->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(dialog_text::rule()));
    return f;
}

QPushButton *gotItButton(QDialog *dialog)
{
    auto *b = new QPushButton(globallables::tr(LabelKey::btnGotIt));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: bold; border: none; padding: 6px 12px; background: transparent; }")
                         .arg(accent()));
    // Accepting closes the dialog. Only info dialogs use this button, and they carry
    // delete-on-close, so the click also frees them.
    QObject::connect(b, &QPushButton::clicked, dialog, &QDialog::accept);
    return b;
}

struct Row {
    char16_t icon = 0;
    QString text;
    // Pixels of space inserted above this row; infoDialog skips the gap for the first row.
    int gapBefore = 3;
};

// Title, gap, rows and, when asked, "Got it" at the end of the line.
SettingsDialogFrame *infoDialog(QWidget *parent, char16_t icon, const QString &title, const QList<Row> &rows,
                                bool gotIt, bool scroll, bool horizontalGradient = false)
{
    auto *dialog = new SettingsDialogFrame(parent, horizontalGradient);
    // The dialog deletes itself once closed, so callers must not use the returned pointer past
    // that point.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *c = dialog->content();
    c->addWidget(titleRow(icon, title, accent()));
    c->addSpacing(8);
    auto *body = new QWidget;
    // A translucent body keeps the panel's gradient visible behind the rows.
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    bool first = true;
    for (const Row &r : rows) {
        if (!first)
            col->addSpacing(r.gapBefore);
        first = false;
        col->addWidget(settings_dialogs::buildInfoRow(r.icon, r.text));
    }
    // With scroll, the rows sit in a resizable scroll area that takes the spare height. Without
    // it, a stretch after the rows pushes the Got it line to the bottom.
    if (scroll) {
        auto *area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        // The selector covers the area and the widgets nested two levels inside it, so the
        // gradient shows through the scrolled rows too.
        area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        area->setWidget(body);
        c->addWidget(area, 1);
    } else {
        c->addWidget(body);
        c->addStretch(1);
    }
    if (gotIt) {
        c->addSpacing(8);
        auto *line = new QHBoxLayout;
        // The leading stretch puts the button at the end of the line; on a mirrored dialog that
        // end is the left side.
        line->addStretch(1);
        line->addWidget(gotItButton(dialog));
        c->addLayout(line);
    }
    fitToWidth(dialog, 420);
    return dialog;
}

int screenHeight(QWidget *w)
{
    // Without a widget or a screen, the height falls back to 800 pixels.
    QScreen *s = w && w->screen() ? w->screen() : nullptr;
    return s ? s->availableGeometry().height() : 800;
}

QPushButton *dialogButton(const QString &text, bool emphasised)
{
    auto *b = new QPushButton(text);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(32);
    // The answer that holds the focus (the one Enter gives) is ringed, so the
    // keyboard's choice is visible.
    const QString ring = QStringLiteral(" QPushButton:focus { border: 2px solid %1; padding: 4px 12px; }").arg(dialog_text::primary());
    // Both styles append the focus-ring rule, which trades padding for the 2-pixel border so the
    // ringed button keeps its size: 6 pixels of padding become 4 plus 2, and 14 become 12 plus 2.
    if (emphasised)
        b->setStyleSheet(QStringLiteral("QPushButton { background: #1E88E5; color: white; font-weight: bold; border: none; border-radius: 6px; padding: 6px 14px; }") + ring);
    else
        b->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,0.12); color: %1; border: none; border-radius: 6px; padding: 6px 14px; }")
                             .arg(dialog_text::primary()) + ring);
    return b;
}

QLabel *bodyText(const QString &text)
{
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    // Plain text format shows any markup in a translated or substituted string literally, such as
    // the callsigns put into the remember-callsign body.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(dialog_text::primary()));
    return l;
}

// Title row, divider, body text and the two answers (no, yes), laid out in the
// interface language's direction.
QDialog *questionDialog(QWidget *parent, char16_t icon, const QString &title, const QString &body,
                        const QString &no, const QString &yes)
{
    // Unlike infoDialog, no delete-on-close is set here, so the dialog lives until its caller or
    // its parent deletes it.
    auto *dialog = new SettingsDialogFrame(parent);
    dialog->setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    auto *c = dialog->content();
    QWidget *heading = titleRow(icon, title, accent());
    QLabel *text = bodyText(body);
    // The lines start at the leading side, also English ones on a mirrored dialog.
    QList<QLabel *> lines = heading->findChildren<QLabel *>();
    lines << text;
    for (QLabel *line : lines)
        leading_edge::follow(line);
    c->addWidget(heading);
    c->addSpacing(6);
    c->addWidget(divider());
    c->addSpacing(8);
    c->addWidget(text);
    c->addStretch(1);
    c->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    auto *noButton = dialogButton(no, false);
    auto *yesButton = dialogButton(yes, true);
    // These object names are how buildResetDialog finds the two buttons again.
    noButton->setObjectName(QStringLiteral("noButton"));
    yesButton->setObjectName(QStringLiteral("yesButton"));
    // Equal stretch gives each answer half the row, whatever the length of its text.
    buttons->addWidget(noButton, 1);
    buttons->addWidget(yesButton, 1);
    c->addLayout(buttons);
    // No rejects and yes accepts, so the dialog's result code carries the answer.
    QObject::connect(noButton, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(yesButton, &QPushButton::clicked, dialog, &QDialog::accept);
    fitToWidth(dialog, 440);
    return dialog;
}

} // namespace settings_dialogs_detail

SettingsDialogFrame::SettingsDialogFrame(QWidget *parent, bool horizontalGradient, bool dismissable)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_content(new QVBoxLayout), m_horizontal(horizontalGradient),
      m_dismissable(dismissable)
{
    window_translucency::prepare(this);
    // Modal, so the settings page underneath takes no input while the dialog is open.
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    // The content sits 16 pixels in from each edge, which leaves room for the border and the
    // shadow that paintEvent draws.
    outer->addLayout(m_content);
    // With zero spacing, the only gaps between content widgets are the addSpacing calls the
    // builders make.
    m_content->setSpacing(0);
}

void SettingsDialogFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A radius of zero marks an opaque window, for which neither the shadow nor rounded corners
    // are drawn.
    const qreal radius = window_translucency::faceRadius(this, 12);
    // A soft shadow drawn under the panel (a graphics effect would blank a top-level window);
    // an opaque window is all face, with nothing around it to shade.
    const bool shaded = radius > 0;
    for (int i = 0; shaded && i < 4; ++i) {
        QPainterPath shade;
        // Four rounded rectangles are filled at alpha 18, each inset one more pixel per side and
        // starting two pixels lower. Because they overlap, the shade is darkest inside and
        // thinnest at the outer edge, and the downward offset leaves it showing below the panel.
        shade.addRoundedRect(QRectF(rect()).adjusted(i, i + 2, -i, -i), radius, radius);
        p.fillPath(shade, QColor(0, 0, 0, 18));
    }
    // When shaded, the panel stops 3 pixels above the bottom so the lowest shadow rows stay
    // visible; otherwise it is inset 1 pixel on every side.
    const QRectF r = shaded ? QRectF(rect()).adjusted(1, 1, -1, -3) : QRectF(rect()).adjusted(1, 1, -1, -1);
    const auto colours = ThemeColors::dialogGradient();
    // A horizontal gradient runs from the top-left corner to the top-right; otherwise it runs
    // diagonally to the bottom-right.
    QLinearGradient g(r.topLeft(), m_horizontal ? r.topRight() : r.bottomRight());
    g.setColorAt(0, colours[0]);
    g.setColorAt(1, colours[1]);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    // An opaque window is first filled edge to edge, so the one-pixel margin outside the inset
    // panel is not left unpainted.
    if (!shaded)
        p.fillRect(rect(), g);
    p.fillPath(path, g);
    p.setPen(QPen(ThemeColors::dialogBorderColor(), 2));
    // The 2-pixel border is stroked along the same rounded path the gradient filled.
    p.drawPath(path);
}

void SettingsDialogFrame::mousePressEvent(QMouseEvent *event)
{
    // A frameless modal dialog sees no click outside itself; its own margin
    // stands in for the outside, which is what a tap on the scrim would be.
    if (m_dismissable && !rect().adjusted(4, 4, -4, -4).contains(event->position().toPoint())) {
        // Example: on a 460-pixel-wide dialog, a press at x 2 lies in the 4-pixel outer band and
        // rejects the dialog, while a press at x 10 passes on to QDialog.
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

namespace settings_dialogs {

using namespace settings_dialogs_detail;

void showDirectionalDialog(QDialog *dialog)
{
    // open() shows the dialog window-modal and returns at once, so the show functions return while
    // the dialog is still up.
    dialog->setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    dialog->open();
}

QWidget *buildInfoRow(char16_t icon, const QString &text)
{
    auto *w = new QWidget;
    w->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *i = iconLabel(icon, 15, dialog_text::muted());
    // AlignTop keeps the icon beside the first line when the text wraps onto several.
    row->addWidget(i, 0, Qt::AlignTop);
    auto *t = new QLabel(text);
    t->setWordWrap(true);
    // Plain text format keeps characters in the translated or fixed strings from being read as
    // markup.
    t->setTextFormat(Qt::PlainText);
    t->setFont(FontConstants::tarn_GlobalFontStyle().withSize(12).withWeight(QFont::Normal).font());
    // Lines follow the dialog's direction, also the fixed English ones.
    t->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    t->setStyleSheet(QStringLiteral("color: %1; background: transparent; line-height: 130%;").arg(dialog_text::primary()));
    row->addWidget(t, 1);
    return w;
}

QDialog *showGridLocationInfoDialog(QWidget *parent)
{
    // The grid and coordinate examples are fixed English strings. The coordinate heading has an
    // 8-pixel gap above it to start a second group.
    auto *d = infoDialog(parent, iconPin, globallables::tr(LabelKey::dialogGridFormatTitle),
                         {{iconGrid, globallables::tr(LabelKey::dialogGridMaidenhead)},
                          {iconCheck, QStringLiteral("✓ Valid: HF25ab12KM (10-character)")},
                          {iconCheck, QStringLiteral("✓ Valid: HF25ab12 (8-character)")},
                          {iconCheck, QStringLiteral("✓ Valid: HF25ab (6-character)")},
                          {iconCheck, QStringLiteral("✓ Valid: HF25 (4-character)")},
                          {iconGlobe, globallables::tr(LabelKey::dialogGridLatLong), 8},
                          {iconCheck, QStringLiteral("✓ Valid: -34.9375, -35.9583")},
                          {iconCheck, QStringLiteral("✓ Valid: 40.7128, -74.0060")}},
                         true, false);
    showDirectionalDialog(d);
    return d;
}

QDialog *showApiInfoDialog(QWidget *parent)
{
    // The last argument turns the panel gradient horizontal for this dialog only.
    auto *d = infoDialog(parent, iconSatellite, globallables::tr(LabelKey::dialogApiTitleMultiSat),
                         {{iconCheck, globallables::tr(LabelKey::dialogApiNeedsKey)},
                          {iconKey, globallables::tr(LabelKey::dialogApiGetFree)},
                          {iconLink, QStringLiteral("https://www.n2yo.com/api/")},
                          {iconLock, globallables::tr(LabelKey::dialogApiFreeTier)},
                          {iconDevice, globallables::tr(LabelKey::dialogApiHitsIndicator)},
                          {iconDevice, globallables::tr(LabelKey::dialogApiHitsReset)}},
                         true, false, true);
    showDirectionalDialog(d);
    return d;
}

QDialog *showMinAngleInfoDialog(QWidget *parent)
{
    auto *d = infoDialog(parent, iconTrend, globallables::tr(LabelKey::dialogMinAngleTitle),
                         {{iconInfo, globallables::tr(LabelKey::dialogMinAngleFilter)},
                          {iconRuler, globallables::tr(LabelKey::dialogMinAngleHorizon)},
                          {iconUp, globallables::tr(LabelKey::dialogMinAngleGood)},
                          {iconAlignTop, globallables::tr(LabelKey::dialogMinAngleOverhead)},
                          {iconBulb, globallables::tr(LabelKey::dialogMinAngleHigherBetter)}},
                         true, false);
    showDirectionalDialog(d);
    return d;
}

QDialog *showTipsInfoDialog(QWidget *parent)
{
    auto *d = infoDialog(parent, iconBulb, globallables::tr(LabelKey::dialogTipsTitle),
                         {{iconCalendar, globallables::tr(LabelKey::dialogTipsOnLaunch)},
                          {iconClock, globallables::tr(LabelKey::dialogTipsFreq)},
                          {iconBook, globallables::tr(LabelKey::dialogTipsCycle)},
                          {iconBlock, globallables::tr(LabelKey::dialogTipsNeverShow)},
                          {iconRefresh, globallables::tr(LabelKey::dialogTipsReEnable)}},
                         true, false);
    showDirectionalDialog(d);
    return d;
}

QDialog *showAprsInfoDialog(QWidget *parent)
{
    // Without Got it and with scrolling, the rows live in a scroll area. The two boxes added below
    // therefore come after it, outside the scrolled part.
    auto *d = infoDialog(parent, iconTower, globallables::tr(LabelKey::dialogAprsTitle),
                         {{iconRadio, globallables::tr(LabelKey::dialogAprsOnlyOwn)},
                          {iconFlask, globallables::tr(LabelKey::dialogAprsTesting)},
                          {iconClock, globallables::tr(LabelKey::dialogAprsLast60)},
                          {iconTouch, globallables::tr(LabelKey::dialogAprsTapTower)},
                          {iconPlace, globallables::tr(LabelKey::dialogAprsDistance)},
                          {iconBattery, globallables::tr(LabelKey::dialogAprsAutoPause)},
                          {iconHelp, globallables::tr(LabelKey::dialogAprsNoMarker)},
                          {iconWaves, globallables::tr(LabelKey::dialogAprsHeardBy), 6},
                          {iconAntenna, globallables::tr(LabelKey::dialogAprsRadioSetup), 6}},
                         false, true);
    auto *c = d->content();
    // Builds a tinted rounded frame with an icon and a bold heading above a wrapped body text.
    auto box = [](const QString &tint, char16_t icon, const QString &heading, const QString &body) {
        auto *f = new QFrame;
        f->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 8px; }").arg(tint));
        auto *col = new QVBoxLayout(f);
        col->setContentsMargins(10, 8, 10, 8);
        auto *head = new QHBoxLayout;
        head->addWidget(iconLabel(icon, 16, dialog_text::primary()));
        auto *h = new QLabel(heading);
        h->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; background: transparent;").arg(dialog_text::primary()));
        head->addWidget(h, 1);
        col->addLayout(head);
        col->addWidget(bodyText(body));
        return f;
    };
    c->addSpacing(8);
    c->addWidget(box(QStringLiteral("rgba(74,20,140,0.35)"), iconBadge, globallables::tr(LabelKey::aprsCallsignRequiredTitle),
                     globallables::tr(LabelKey::aprsCallsignRequiredBody)));
    c->addSpacing(8);
    auto *vellox = box(QStringLiteral("rgba(156,39,176,0.22)"), iconKey, globallables::tr(LabelKey::velloxKeyOptionalTitle),
                       globallables::tr(LabelKey::velloxKeyOptionalBody));
    auto *link = new QPushButton(QString(QChar(iconOpen)) + QStringLiteral(" ") + globallables::tr(LabelKey::dialogAprsGetFreeKeyLink));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-decoration: underline; border: none; background: transparent; text-align: left; }")
                            .arg(dialog_text::link()));
    // The link is a flat underlined button; a click hands a fixed account-page address to
    // url_launcher::launch.
    QObject::connect(link, &QPushButton::clicked, [] { url_launcher::launch(QUrl(QStringLiteral("https://aprs.fi/account/"))); });
    // The static_cast holds because box always gives its frame a QVBoxLayout; the link lands under
    // the box's body text.
    static_cast<QVBoxLayout *>(vellox->layout())->addWidget(link);
    c->addWidget(vellox);
    // The direction is fixed to left-to-right whatever the interface language, unlike the dialogs
    // opened through showDirectionalDialog.
    d->setLayoutDirection(Qt::LeftToRight);
    // The height is the size hint capped at 70 percent of the screen. With a 1000-pixel screen and
    // a 900-pixel hint, the dialog is 700 high, and the maximum height set next keeps it from
    // growing past that.
    d->resize(460, qMin(int(screenHeight(parent) * 0.7), d->sizeHint().height()));
    d->setMaximumHeight(int(screenHeight(parent) * 0.7));
    d->open();
    return d;
}

QDialog *showRigInfoDialog(QWidget *parent)
{
    auto *d = infoDialog(parent, iconAntenna, globallables::tr(LabelKey::dialogRigTitle),
                         {{iconSatellite, globallables::tr(LabelKey::dialogRigWhat)},
                          {iconHand, globallables::tr(LabelKey::dialogRigNeverTx)},
                          {iconServer, globallables::tr(LabelKey::dialogRigSetup)},
                          {iconPort, globallables::tr(LabelKey::dialogRigPort)},
                          {iconCheck, globallables::tr(LabelKey::dialogRigTest)},
                          {iconSync, globallables::tr(LabelKey::dialogRigLinkLost)},
                          {iconBlock, globallables::tr(LabelKey::dialogRigStopped)},
                          {iconPerson, globallables::tr(LabelKey::dialogRigUsername)},
                          {iconEye, globallables::tr(LabelKey::dialogRigFallback)},
                          {iconLock, globallables::tr(LabelKey::dialogRigSecurity)}},
                         false, true);
    d->setLayoutDirection(Qt::LeftToRight);
    // Here the cap is 85 percent of the screen height and, unlike the APRS dialog, no maximum
    // height is set.
    d->resize(460, qMin(int(screenHeight(parent) * 0.85), d->sizeHint().height()));
    d->open();
    return d;
}

QDialog *showRotorInfoDialog(QWidget *parent)
{
    auto *d = infoDialog(parent, iconPointing, globallables::tr(LabelKey::dialogRotorTitle),
                         {{iconSatellite, globallables::tr(LabelKey::dialogRotorWhat)},
                          {iconHome, globallables::tr(LabelKey::dialogRotorPark)},
                          {iconRuler, globallables::tr(LabelKey::dialogRotorLimits)},
                          {iconServer, globallables::tr(LabelKey::dialogRotorSetup)},
                          {iconEye, globallables::tr(LabelKey::dialogRotorFallback)}},
                         false, true);
    d->setLayoutDirection(Qt::LeftToRight);
    // No resize here, so the size fitToWidth gave inside infoDialog stands.
    d->open();
    return d;
}

QDialog *showRigRotorInfoDialog(QWidget *parent)
{
    // Reuses the rig and rotor descriptions, with an 8-pixel gap before the rotor row.
    auto *d = infoDialog(parent, iconTune, globallables::tr(LabelKey::sectionRigRotorControl),
                         {{iconAntenna, globallables::tr(LabelKey::dialogRigWhat)},
                          {iconPointing, globallables::tr(LabelKey::dialogRotorWhat), 8}},
                         false, true);
    d->setLayoutDirection(Qt::LeftToRight);
    d->open();
    return d;
}

QDialog *buildResetDialog(QWidget *parent)
{
    // The title and body are fixed English text; only the two button captions are translated.
    QDialog *d = questionDialog(
        parent, iconWarning, QStringLiteral("Reset All App Settings"),
        QStringLiteral("Please Note: This will permanently erase ALL app settings and reset them to defaults:\n\n"
                       "• Your callsign, email, and home grid location.\n• N2YO API key.\n"
                       "• All satellite on/off selections.\n"
                       "• Pass notification settings, and the pass alerts that are set.\n• Grid Hunters settings.\n"
                       "• Minimum pass elevation angle.\n• Dark mode preference.\n\n"
                       "This cannot be undone. Make sure you have your credentials backed up before proceeding."),
        globallables::tr(LabelKey::btnCancel), globallables::tr(LabelKey::btnReset));
    d->setObjectName(QStringLiteral("resetDialog"));
    // The two buttons are found by the object names questionDialog gave them, then handed to
    // confirm_buttons::holdOnCancel.
    confirm_buttons::holdOnCancel(d->findChild<QPushButton *>(QStringLiteral("noButton")),
                                  d->findChild<QPushButton *>(QStringLiteral("yesButton")));
    // Returned unopened, so the caller chooses how to show the dialog and reads its accept or
    // reject result.
    return d;
}

QDialog *buildRememberCallsignDialog(QWidget *parent, const QString &oldCall, const QString &newCall)
{
    QString body = globallables::tr(LabelKey::callsignChangedBody);
    // QString::replace swaps every occurrence of each placeholder, first {old} and then {new}.
    body.replace(QStringLiteral("{old}"), oldCall).replace(QStringLiteral("{new}"), newCall);
    auto *d = questionDialog(parent, iconBadge, globallables::tr(LabelKey::callsignChangedTitle), body,
                             globallables::tr(LabelKey::callsignChangedDiscard), globallables::tr(LabelKey::callsignChangedKeep));
    d->setObjectName(QStringLiteral("rememberCallsignDialog"));
    return d;
}

} // namespace settings_dialogs

#include "moc_settings_dialogs.cpp"
