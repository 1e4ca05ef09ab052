/*
 * Shows one satellite pass in a modal frameless dialog. The header holds the name, the TX/RX
 * frequencies, the grid and the local start time; below come a sky plot on a disc, the service
 * frequencies, and save, share and close buttons. rebuild() makes two trees from the same data:
 * the visible body, and an export picture placed at exportOffset inside the dialog, which shows
 * the time in UTC and adds a footer. Save and share both capture that picture to PNG through
 * captureForExport(), which sets m_busy; each flow clears it at its end. done() sets m_closed so
 * that flows still running stop without messages.
 */
#include "compass_dialog.h"

#include "globaldata.h"
#include "globallables.h"
#include "platform/async_util.h"
#include "platform/clock.h"
#include "satellite_defaults.h"
#include "satellite_service_freqs.h"
#include "services/diagnostics_service.h"
#include "services/image_export_helper.h"
#include "services/picture_save.h"
#include "services/export_handover.h"
#include "utils/error_sanitizer.h"
#include "utils/font_constants.h"
#include "utils/share_popover_origin.h"
#include "widgets/app_snackbar.h"
#include "widgets/window_translucency.h"
#include "widgets/enlarged_compass_painter.h"
#include "widgets/material_icons.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

#include <stdexcept>

namespace compass_dialog_detail {

constexpr char16_t iconDownload = 0xE2C4; // file_download
constexpr char16_t iconUpload = 0xE2C6;   // file_upload
constexpr char16_t iconClose = 0xE5CD;

const QColor green(0x4C, 0xAF, 0x50);
const QColor blue(0x21, 0x96, 0xF3);
const QColor red(0xF4, 0x43, 0x36);
const QColor greyIcon(0x9E, 0x9E, 0x9E);

// The colour helpers read GlobalData::darkModeEnabled at each call, so a tree takes the mode that
// is current when it is built.
QColor accentColor() { return GlobalData::darkModeEnabled ? QColor(0x30, 0x7A, 0xDB) : QColor(0x17, 0x4B, 0xBB); }
QColor valueColor() { return GlobalData::darkModeEnabled ? QColor(0xF0, 0xF8, 0xFF) : QColor(0x0A, 0x23, 0x5A); }
QColor dateColor()
{
    return GlobalData::darkModeEnabled ? QColor::fromRgbF(1, 1, 1, 0.7) : QColor::fromRgbF(0x0A / 255.0, 0x23 / 255.0, 0x5A / 255.0, 0.8);
}
QColor plotColor() { return GlobalData::darkModeEnabled ? QColor(0x2D, 0x3E, 0x50) : QColor(Qt::white); }

// Fonts come from the global text style, with the size and weight swapped in.
QFont textFont(double size, QFont::Weight weight)
{
    return FontConstants::tarn_GlobalFontStyle().withSize(size).withWeight(weight).font();
}

// The dialog's background: solid in dark mode, a diagonal blue gradient in light mode.
void fillBackground(QPainter &p, const QRectF &r, double radius)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (GlobalData::darkModeEnabled) {
        p.setBrush(QColor(0x1E, 0x2D, 0x3C));
    } else {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, QColor(0x1E, 0x88, 0xE5));
        g.setColorAt(1, QColor(0x42, 0xA5, 0xF5));
        p.setBrush(g);
    }
    // A radius of 0, as the export picture passes, draws square corners.
    if (radius > 0)
        p.drawRoundedRect(r, radius, radius);
    else
        p.drawRect(r);
}

class Body : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The corners follow window_translucency::faceRadius for the window, asked with 20.
        fillBackground(p, QRectF(rect()), window_translucency::faceRadius(window(), 20));
    }
};

class ExportPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Square corners, since this fill forms the edges of the captured export picture.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        fillBackground(p, QRectF(rect()), 0);
    }
};

// A filled circle of the plot colour behind the sky plot.
class PlotDisc : public QWidget {
public:
    // The fixed square size is all the plot layout gives it; buildPlot places the plot view inside
    // it.
    PlotDisc(int side, QColor color, QWidget *parent = nullptr) : QWidget(parent), m_color(color)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// Drops every parenthesis but keeps the text inside, so "Sat (A)" becomes "Sat A".
QString removedParens(QString s)
{
    s.remove(QLatin1Char('('));
    s.remove(QLatin1Char(')'));
    return s;
}

// The receiving app gets a minute to read a shared picture, whether or not the
// sheet told how the share ended; a dismissed share removes it at once.
constexpr export_handover::Removal shareRemoval{60000, 0, 60000};

} // namespace compass_dialog_detail

// ---------------------------------------------------------------------------

CompassTextLine::CompassTextLine(QList<Run> runs, bool centred, QWidget *parent)
    : QWidget(parent), m_runs(std::move(runs)), m_centred(centred)
{
    // The height is fixed at the tallest run. The width may shrink, because paintEvent elides
    // whatever does not fit.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString CompassTextLine::text() const
{
    QString out;
    for (const Run &r : m_runs)
        out += r.text;
    return out;
}

// The natural size is the runs' advances summed, by the tallest font height, each rounded up.
QSize CompassTextLine::sizeHint() const
{
    double w = 0;
    double h = 0;
    for (const Run &r : m_runs) {
        const QFontMetricsF fm(r.font);
        w += fm.horizontalAdvance(r.text);
        h = std::max(h, fm.height());
    }
    return QSize(qCeil(w), qCeil(h));
}

// A zero minimum width lets layouts squeeze the line below its text; paintEvent then cuts the
// runs.
QSize CompassTextLine::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

void CompassTextLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double available = width();
    const double natural = sizeHint().width();
    double x = 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Runs are always drawn left to right; centring or right-to-left only moves the start. With
    // width 200 and natural width 120, the start is 40 when centred, 80 in right-to-left, and 0
    // otherwise.
    if (m_centred)
        x = std::max(0.0, (available - natural) / 2.0);
    else if (rtl)
        x = std::max(0.0, available - natural);
    double ascent = 0;
    for (const Run &r : m_runs)
        ascent = std::max(ascent, QFontMetricsF(r.font).ascent());
    // All runs share one baseline set by the largest ascent, with the text block centred
    // vertically.
    const double baseline = (height() - sizeHint().height()) / 2.0 + ascent;
    for (const Run &r : m_runs) {
        const QFontMetricsF fm(r.font);
        // The space left from the current pen position to the right edge.
        const double left = available - x;
        QString shown = r.text;
        bool cut = false;
        // The 0.01 margin keeps rounding in the advance from eliding a run that fits.
        if (fm.horizontalAdvance(shown) > left + 0.01) {
            shown = fm.elidedText(r.text, Qt::ElideRight, left);
            // Not even the ellipsis fits in this run's font: put it alone and stop.
            if (shown.isEmpty())
                shown = QStringLiteral("…");
            cut = true;
        }
        p.setFont(r.font);
        p.setPen(r.color);
        p.drawText(QPointF(x, baseline), shown);
        // Advances by what was drawn, so the next run starts right after an elided one.
        x += fm.horizontalAdvance(shown);
        // After a cut no room is left, so later runs are skipped.
        if (cut)
            break;
    }
}

// ---------------------------------------------------------------------------

CompassRoundButton::CompassRoundButton(char16_t glyph, QColor color, QWidget *parent)
    : QAbstractButton(parent), m_glyph(glyph), m_color(color)
{
    // A fixed 28 px round button that only Tab focuses, not a click.
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

// Greying changes only the glyph colour. The button stays enabled, so clicks still arrive, and the
// start lambda in buildBody ignores them while busy.
void CompassRoundButton::setGreyed(bool greyed)
{
    if (m_greyed == greyed)
        return;
    m_greyed = greyed;
    update();
}

QColor CompassRoundButton::iconColor() const
{
    return m_greyed ? compass_dialog_detail::greyIcon : m_color;
}

void CompassRoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc keeps the button colour at 20% alpha even when greyed.
    QColor disc = m_color;
    disc.setAlphaF(0.2);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QRectF(rect()));
    p.setFont(material_icons::font(18));
    p.setPen(iconColor());
    p.drawText(rect(), Qt::AlignCenter, QString(QChar(m_glyph)));
}

// ---------------------------------------------------------------------------

CompassDialog::CompassDialog(std::optional<double> aosAzimuth, std::optional<double> losAzimuth,
                             std::optional<double> maxElevation, std::optional<nlohmann::ordered_json> samples,
                             QString satellite, std::optional<QDateTime> start, QString grid, QWidget *parent)
    : QDialog(parent), m_aos(aosAzimuth), m_los(losAzimuth), m_maxEl(maxElevation), m_samples(std::move(samples)),
      m_satellite(std::move(satellite)), m_start(start && start->isValid() ? start : std::nullopt),
      m_grid(std::move(grid))
{
    setModal(true);
    setWindowFlag(Qt::FramelessWindowHint);
    // prepare runs before the translucency tests below and in buildBody, so both read the
    // attribute as prepare leaves it.
    window_translucency::prepare(this);
    m_outer = new QVBoxLayout(this);
    // The margin holds the shadow; an opaque window has no room to show one.
    const int margin = testAttribute(Qt::WA_TranslucentBackground) ? 20 : 0;
    m_outer->setContentsMargins(margin, margin, margin, margin);
    m_outer->setSpacing(0);
    // The dialog takes exactly the size its content asks for, including after every rebuild().
    m_outer->setSizeConstraint(QLayout::SetFixedSize);
    // Messages show inside the dialog, above the page it covers.
    AppSnackBarHost::install(this);
    // Builds both the visible body and the export picture.
    rebuild();
}

CompassDialog::~CompassDialog() = default;

// accept() and reject() both end here, so any way of closing through them marks the dialog closed.
void CompassDialog::done(int r)
{
    // Running saves and shares see this and stop quietly.
    m_closed = true;
    QDialog::done(r);
}

void CompassDialog::rebuild()
{
    // The direction comes from the current language at each rebuild; the export picture overrides
    // it for itself.
    setLayoutDirection(globallables::isRtlLang(GlobalData::languageCode) ? Qt::RightToLeft : Qt::LeftToRight);
    // The old body leaves the layout and is deleted before the new one is added, so only one body
    // is shown.
    if (m_body) {
        m_outer->removeWidget(m_body);
        delete m_body.data();
    }
    m_body = buildBody();
    m_outer->addWidget(m_body);

    // delete on a null pointer does nothing, so the first call needs no check.
    delete m_export.data();
    m_export = _buildExportWidget();
    m_export->setParent(this);
    // The picture stays a shown child at exportOffset, so the capture has a live, laid-out widget.
    m_export->move(exportOffset, 0);
    m_export->show();
}

QWidget *CompassDialog::buildBody()
{
    using namespace compass_dialog_detail;
    auto *body = new Body();
    body->setObjectName(QStringLiteral("compassBody"));
    // The shadow is added only when the window is translucent, and it draws into the margin the
    // constructor left.
    if (testAttribute(Qt::WA_TranslucentBackground)) {
        auto *shadow = new QGraphicsDropShadowEffect(body);
        shadow->setBlurRadius(20);
        shadow->setOffset(0, 0);
        shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.3));
        body->setGraphicsEffect(shadow);
    }

    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *header = new QHBoxLayout();
    header->setContentsMargins(12, 10, 12, 10);
    header->setSpacing(0);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(2);
    // The tooltip holds the full name, which the line may elide.
    auto *name = new CompassTextLine({{m_satellite, textFont(14, QFont::Bold), accentColor()}}, false);
    name->setObjectName(QStringLiteral("satelliteName"));
    name->setToolTip(m_satellite);
    titles->addWidget(name);
    if (QWidget *row = _buildMasterTxRxRow())
        titles->addWidget(row);
    // On screen the start time is local; the export picture uses UTC.
    titles->addWidget(_gridDateLine(false));
    header->addLayout(titles, 1);
    header->addSpacing(8);

    m_saveButton = new CompassRoundButton(iconDownload, green);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setToolTip(globallables::tr(LabelKey::btnSave));
    // A rebuild while a save or share runs keeps the new buttons greyed.
    m_saveButton->setGreyed(m_busy);
    // The light background is itself blue: a darker blue keeps the share icon visible there.
    m_shareButton = new CompassRoundButton(iconUpload, GlobalData::darkModeEnabled ? blue : QColor(0x0D, 0x47, 0xA1));
    m_shareButton->setObjectName(QStringLiteral("shareButton"));
    m_shareButton->setToolTip(globallables::tr(LabelKey::btnShare));
    m_shareButton->setGreyed(m_busy);
    auto *close = new CompassRoundButton(iconClose, red);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(globallables::tr(LabelKey::btnClose));

    // A click starts a flow only when the dialog still exists and nothing is running. The
    // coroutine runs detached, and its errors are recorded by DiagnosticsService under
    // compass_dialog.
    QPointer<CompassDialog> self(this);
    auto start = [self](QCoro::Task<> (CompassDialog::*flow)()) {
        if (!self || self->m_busy)
            return;
        async_util::detach([self, flow]() -> QCoro::Task<> {
                               // Checked again when the coroutine body runs, since the dialog may
                               // be gone by then.
                               if (self)
                                   co_await (self.data()->*flow)();
                           },
                           [](const QString &error) {
                               DiagnosticsService::instance().recordError(error, QString(),
                                                                          QStringLiteral("compass_dialog"));
                           });
    };
    connect(m_saveButton, &QAbstractButton::clicked, this, [start] { start(&CompassDialog::_downloadImage); });
    connect(m_shareButton, &QAbstractButton::clicked, this, [start] { start(&CompassDialog::_shareImage); });
    // Closing goes through reject(), which ends in done() and tells running flows to stop.
    connect(close, &QAbstractButton::clicked, this, [this] { reject(); });
    header->addWidget(m_saveButton, 0, Qt::AlignTop);
    header->addSpacing(6);
    header->addWidget(m_shareButton, 0, Qt::AlignTop);
    header->addSpacing(6);
    header->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(header);

    // A 320 px disc with 20 px of margin around it.
    col->addWidget(buildPlot(320, 20), 0, Qt::AlignHCenter);
    if (QWidget *services = _buildServicesStack())
        col->addWidget(services);
    col->addSpacing(10);
    // The fixed 360 px width makes long lines elide instead of widening the dialog.
    body->setFixedWidth(360);
    return body;
}

// The view is parented to the disc at (10, 10) with side discSide − 20, leaving a 10 px ring of
// the plot colour; 320 gives a 300 px view. The holder's margin pads the disc.
QWidget *CompassDialog::buildPlot(int discSide, int margin)
{
    auto *holder = new QWidget();
    auto *l = new QHBoxLayout(holder);
    l->setContentsMargins(margin, margin, margin, margin);
    auto *disc = new compass_dialog_detail::PlotDisc(discSide, compass_dialog_detail::plotColor());
    auto *view = new EnlargedCompassView(
        EnlargedCompassPainter(m_aos, m_los, m_maxEl, m_samples, GlobalData::darkModeEnabled), discSide - 20, disc);
    view->setObjectName(QStringLiteral("skyPlot"));
    view->move(10, 10);
    l->addWidget(disc, 0, Qt::AlignCenter);
    return holder;
}

CompassTextLine *CompassDialog::_labelValue(const QString &label, const QString &value, bool centred)
{
    using namespace compass_dialog_detail;
    return new CompassTextLine({{label, textFont(11, QFont::Bold), accentColor()},
                                {value, textFont(11, QFont::Normal), valueColor()}},
                               centred);
}

// Returns nullptr when the satellite has no defaults entry, and callers then skip the row.
QWidget *CompassDialog::_buildMasterTxRxRow(int sideMargin)
{
    const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(m_satellite);
    if (!row)
        return nullptr;
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("txRxRow"));
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(sideMargin, 0, sideMargin, 0);
    l->setSpacing(12);
    auto *tx = _labelValue(QStringLiteral("TX: "), row->txFreq() + QStringLiteral(" MHz"), false);
    tx->setObjectName(QStringLiteral("txText"));
    auto *rx = _labelValue(QStringLiteral("RX: "), row->rxFreq() + QStringLiteral(" MHz"), false);
    rx->setObjectName(QStringLiteral("rxText"));
    // Each piece keeps its natural width; the row cuts only when the dialog is narrower.
    tx->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    rx->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    l->addWidget(tx);
    l->addWidget(rx);
    l->addStretch(1);
    return w;
}

// utc selects the export form, converted with a UTC suffix; otherwise the time is local.
CompassTextLine *CompassDialog::_gridDateLine(bool utc)
{
    using namespace compass_dialog_detail;
    const QFont font = textFont(11, QFont::Medium);
    const QString date = utc ? _formatDateTimeUTC(m_start) : _formatDateTimeLocal(m_start);
    auto *line = new CompassTextLine({{m_grid, font, accentColor()}, {QStringLiteral(" - ") + date, font, dateColor()}},
                                     false);
    line->setObjectName(QStringLiteral("gridDateLine"));
    return line;
}

// Returns nullptr when there are no entries, so no empty block is added. Each entry becomes a
// centred label-and-value line.
QWidget *CompassDialog::_buildServicesStack()
{
    const QList<SatelliteServiceFreqs::Entry> entries = SatelliteServiceFreqs::getEntries(m_satellite, true);
    if (entries.isEmpty())
        return nullptr;
    auto *w = new QWidget();
    w->setObjectName(QStringLiteral("servicesStack"));
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(16, 4, 16, 4);
    col->setSpacing(2); // 1 px above and below each line
    for (const SatelliteServiceFreqs::Entry &e : entries) {
        auto *line = _labelValue(e.label + QLatin1Char(' '), e.freqText, true);
        line->setObjectName(QStringLiteral("serviceLine"));
        col->addWidget(line);
    }
    return w;
}

QWidget *CompassDialog::_buildExportWidget()
{
    using namespace compass_dialog_detail;
    auto *picture = new ExportPicture();
    picture->setObjectName(QStringLiteral("compassExportPicture"));
    // A picture for elsewhere: the same way round in every language.
    picture->setLayoutDirection(Qt::LeftToRight);
    // exportWidth sets the picture's logical width; its height is derived below.
    picture->setFixedWidth(exportWidth);
    auto *col = new QVBoxLayout(picture);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto *header = new QVBoxLayout();
    header->setContentsMargins(16, 10, 16, 10);
    header->setSpacing(2);
    // A wrapping plain-text label, unlike the on-screen line, shows the whole name however long it
    // is.
    auto *name = new QLabel(m_satellite);
    name->setObjectName(QStringLiteral("exportSatelliteName"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setFont(textFont(14, QFont::Bold));
    QPalette pal = name->palette();
    pal.setColor(QPalette::WindowText, accentColor());
    name->setPalette(pal);
    header->addWidget(name);
    if (QWidget *row = _buildMasterTxRxRow())
        header->addWidget(row);
    header->addWidget(_gridDateLine(true));
    col->addLayout(header);

    col->addWidget(buildPlot(300, 0), 0, Qt::AlignHCenter);
    if (QWidget *services = _buildServicesStack())
        col->addWidget(services);

    auto *footer = new QHBoxLayout();
    footer->setContentsMargins(12, 8, 12, 8);
    footer->setSpacing(0);
    footer->addStretch(1);
    const bool dark = GlobalData::darkModeEnabled;
    // The footer is an icon and one line of text, centred between two stretches.
    auto *icon = new QLabel(QString(QChar(material_icons::satellite)));
    icon->setFont(material_icons::font(14));
    icon->setFixedSize(14, 14);
    icon->setAlignment(Qt::AlignCenter);
    QPalette ipal = icon->palette();
    ipal.setColor(QPalette::WindowText, dark ? QColor(0x96, 0xC8, 0xFF) : QColor(0x0A, 0x23, 0x5A));
    icon->setPalette(ipal);
    footer->addWidget(icon);
    footer->addSpacing(6);
    QFont footerFont; // the default face, as the plot's letters
    footerFont.setPixelSize(11);
    footerFont.setWeight(QFont::Medium);
    auto *generated = new CompassTextLine(
        {{QStringLiteral("Generated by Pelorin"), footerFont, dark ? QColor(0xB4, 0xC8, 0xDC) : QColor(0x0A, 0x23, 0x5A)}},
        false);
    generated->setObjectName(QStringLiteral("exportFooter"));
    generated->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    footer->addWidget(generated);
    footer->addStretch(1);
    col->addLayout(footer);

    // Activating the layout first lets the size queries below see the children.
    col->activate();
    // The wrapping name makes the height depend on the width, so heightForWidth gives the height
    // at exportWidth; otherwise the size hint is used.
    picture->setFixedHeight(col->hasHeightForWidth() ? col->heightForWidth(exportWidth) : col->sizeHint().height());
    return picture;
}

// ---- texts ------------------------------------------------------------------

QString CompassDialog::_formatDateTimeLocal(const std::optional<QDateTime> &start)
{
    // Empty for a missing or invalid start. Otherwise day/month/year, then hours and minutes in
    // 24-hour form, in the time's own zone.
    if (!start || !start->isValid())
        return QString();
    return start->toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") + start->toString(QStringLiteral("HH:mm"));
}

QString CompassDialog::_formatDateTimeUTC(const std::optional<QDateTime> &start)
{
    if (!start || !start->isValid())
        return QString();
    // Converted to UTC first, then formatted with the same pattern plus a " UTC" suffix.
    const QDateTime utc = start->toUTC();
    return utc.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" - ") + utc.toString(QStringLiteral("HH:mm"))
        + QStringLiteral(" UTC");
}

// "Sat (A) " loses its parentheses to become "Sat A ". Whitespace runs then become "_", giving
// "Sat_A_", and the trailing underscore is trimmed to leave "Sat_A".
QString CompassDialog::fileStem(const QString &satellite)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression trailing(QStringLiteral("_+$"));
    QString stem = compass_dialog_detail::removedParens(satellite).replace(space, QStringLiteral("_"));
    stem.remove(trailing);
    // A name is outside input: slashes, dots and the like must not steer the path.
    stem = picture_save::safeFileNamePart(stem, QStringLiteral("satellite"));
    // Trailing underscores are trimmed again on safeFileNamePart's result.
    stem.remove(trailing);
    return stem;
}

QString CompassDialog::exportBaseName(const QString &satellite, const QDateTime &localNow)
{
    // A fixed prefix, the stem, then local time to the second as yyyyMMdd_HHmmss, so saves made in
    // different seconds get different names.
    return QStringLiteral("pelorin_compass_") + fileStem(satellite) + QLatin1Char('_')
        + localNow.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

QString CompassDialog::shareSubject() const
{
    // The subject carries the UTC time, as the picture does.
    return m_satellite + QStringLiteral(" Pass - ") + _formatDateTimeUTC(m_start);
}

// ---- save and share ---------------------------------------------------------

void CompassDialog::setBusy(bool busy)
{
    // A repeated value neither re-greys the buttons nor emits busyChanged.
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (m_saveButton)
        m_saveButton->setGreyed(busy);
    if (m_shareButton)
        m_shareButton->setGreyed(busy);
    Q_EMIT busyChanged(busy);
}

void CompassDialog::snack(const QString &message)
{
    // Messages show only while the dialog is open.
    if (isOpen())
        AppSnackBar::autoTone(this, message, snackDurationMs);
}

QCoro::Task<std::optional<QByteArray>> CompassDialog::_captureExportWidget()
{
    QPointer<CompassDialog> self(this);
    try {
        // The delay comes first. The dialog may be destroyed or rebuilt meanwhile, hence the
        // checks after it.
        co_await Clock::instance().sleep(captureDelayMs);
        if (!self || !self->m_export)
            co_return std::nullopt;
        co_return image_export_helper::captureBoundaryToPng(self->m_export, capturePixelRatio);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> CompassDialog::captureForExport()
{
    QPointer<CompassDialog> self(this);
    // Busy is set here. On success it stays set and the calling flow must clear it; each failure
    // path with the dialog still alive clears it before returning.
    setBusy(true);
    std::optional<QByteArray> png = co_await _captureExportWidget();
    if (!self)
        co_return std::nullopt;
    // Closed during the capture: clear busy and show no message.
    if (!self->isOpen()) {
        self->setBusy(false);
        co_return std::nullopt;
    }
    if (!png) {
        self->snack(globallables::tr(LabelKey::snackImageGenFail));
        self->setBusy(false);
        co_return std::nullopt;
    }
    co_return png;
}

void CompassDialog::snackError(const std::exception &e)
{
    // The message joins the translated error label and the sanitised exception text.
    snack(globallables::tr(LabelKey::lblError) + QStringLiteral(": ")
          + error_sanitizer::sanitiseError(QString::fromUtf8(e.what())));
}

QCoro::Task<> CompassDialog::_shareImage()
{
    // Entered again while busy, nothing happens.
    if (m_busy)
        co_return;
    QPointer<CompassDialog> self(this);
    // open is evaluated again after each await, since the dialog can close or be destroyed while
    // suspended.
    const auto open = [&self] { return self && self->isOpen(); };
    const std::optional<QByteArray> png = co_await captureForExport();
    // captureForExport has already cleared busy and shown any message.
    if (!png)
        co_return;

    try {
        // A dialog closed during the capture shares nothing.
        if (open()) {
            export_handover::Export picture{
                .name = exportBaseName(self->m_satellite, Clock::instance().nowLocal()) + QStringLiteral(".png"),
                .bytes = *png,
                .subject = self->shareSubject(),
                .removal = compass_dialog_detail::shareRemoval};
            // The handover gets the dialog and a popover origin computed from it; shareRemoval
            // sets how long the shared file is kept.
            const ShareResult result = co_await export_handover::handOver(
                std::move(picture), self.data(), share_popover_origin::sharePopoverOrigin(self));
            // An empty outcome text means there is nothing to show.
            const QString text = export_handover::outcomeText(result, globallables::tr(LabelKey::snackImageShared),
                                                              globallables::tr(LabelKey::snackShareCancelled));
            if (open() && !text.isEmpty())
                self->snack(text);
        }
    } catch (const std::exception &e) {
        if (open())
            self->snackError(e);
    }
    // Busy is cleared on every path that reaches here, including after an exception.
    if (self)
        self->setBusy(false);
}

QCoro::Task<> CompassDialog::_downloadImage()
{
    if (m_busy)
        co_return;
    QPointer<CompassDialog> self(this);
    const auto open = [&self] { return self && self->isOpen(); };
    const std::optional<QByteArray> png = co_await captureForExport();
    if (!png)
        co_return;
    try {
        const QString baseName = exportBaseName(self->m_satellite, Clock::instance().nowLocal());
        // pictureSaveMessage turns the save outcome into the message shown.
        const PictureSaveOutcome outcome = co_await picture_save::savePicture(*png, baseName, self.data());
        if (open())
            self->snack(picture_save::pictureSaveMessage(outcome));
    } catch (const std::exception &e) {
        if (open())
            self->snackError(e);
    }
    // Busy is cleared after success, failure or exception alike.
    if (self)
        self->setBusy(false);
}

#include "moc_compass_dialog.cpp"
