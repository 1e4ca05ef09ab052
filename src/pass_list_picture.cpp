/*
 * Builds an off-screen Qt widget tree (a header, one card per pass and a footer), captures it as a
 * PNG and hands the file over for sharing. exportPassListPicture fills a PictureJob with closures
 * for the view, the file name and the failure text. sharePicture then calls those closures: it
 * places the view in a holder parented to the page's window at offscreenLeft, waits renderWaitMs,
 * captures the view at pixelRatio and passes the bytes to export_handover. The page QPointer is
 * checked after every suspension, so a closed page ends the flow with an empty answer. Most
 * colours are fixed when the widgets are built; only ExportView reads dark mode again at each
 * paint.
 */
#include "pass_list_picture.h"

#include "globaldata.h"
#include "globallables.h"
#include "pass_list_csv.h"
#include "pass_readers.h"
#include "platform/clock.h"
#include "satellite_defaults.h"
#include "satellite_service_freqs.h"
#include "services/image_export_helper.h"
#include "services/export_handover.h"
#include "utils/font_constants.h"
#include "utils/theme_colors.h"
#include "widgets/amsat_status_dot.h"
#include "widgets/azimuth_compass.h"
#include "widgets/material_icons.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace pass_list_picture_detail {

QColor primaryText()
{
    // Reads the global dark-mode flag on every call, so widgets built before and after a theme
    // switch get different text colours.
    return GlobalData::darkModeEnabled ? QColor(Qt::white) : QColor::fromRgba(0xFF0D2B45);
}

QColor mutedText()
{
    // Same colour as primaryText with alpha lowered to three quarters, so muted text follows dark
    // mode too.
    QColor c = primaryText();
    c.setAlphaF(0.75);
    return c;
}

QFont textFont(double size, QFont::Weight weight, bool italic = false)
{
    // Starts from the shared global font style so export text uses the app's family, and applies
    // italic to the finished QFont.
    QFont f = FontConstants::tarn_GlobalFontStyle().withSize(size).withWeight(weight).font();
    f.setItalic(italic);
    return f;
}

// Texts here come partly from the operator (the satellite field), so they are
// never read as rich text.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // The colour goes through the palette's WindowText role, which QLabel uses for its text, so no
    // style sheet is involved.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

QLabel *iconLabel(int pixelSize, const QColor &color)
{
    // The text is a single icon code point, and the icon font at pixelSize replaces the text font
    // for it.
    QLabel *icon = plainLabel(QString(QChar(material_icons::satellite)), material_icons::font(pixelSize), color);
    icon->setAlignment(Qt::AlignCenter);
    return icon;
}

// A rounded, filled area behind a group of widgets.
class Panel : public QWidget {
public:
    // The default QColor is invalid, which paintEvent reads as no outline.
    Panel(QColor fill, double radius, QColor border = QColor())
        : m_fill(std::move(fill)), m_border(std::move(border)), m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so a 1 px pen centred on the edge falls inside the widget instead
        // of being clipped along the border.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(m_border.isValid() ? QPen(m_border, 1.0) : QPen(Qt::NoPen));
        p.setBrush(m_fill);
        // With radius 0, as divider passes, this draws a plain rectangle.
        p.drawRoundedRect(box, m_radius, m_radius);
    }

private:
    QColor m_fill;
    QColor m_border;
    double m_radius;
};

// A short text on a rounded badge.
class Chip : public QLabel {
public:
    // A fixed size policy keeps the chip at its text width plus 8 px on each side, so the header's
    // stretch takes up spare width instead of the chips.
    Chip(const QString &text, QColor fill, const QColor &textColor) : m_fill(std::move(fill))
    {
        setText(text);
        setTextFormat(Qt::PlainText);
        setFont(textFont(11, QFont::Bold));
        setAlignment(Qt::AlignCenter);
        setContentsMargins(8, 3, 8, 3);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, textColor);
        setPalette(pal);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The painter lives in its own block so it is destroyed before QLabel::paintEvent
            // opens another painter on the same widget; Qt allows only one active painter per
            // device.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_fill);
            // Half the height as radius gives fully round ends, e.g. a 22 px tall chip gets 11 px
            // corners.
            const double r = height() / 2.0;
            p.drawRoundedRect(QRectF(rect()), r, r);
        }
        // The label's text is painted after the badge so it sits on top of it.
        QLabel::paintEvent(event);
    }

private:
    QColor m_fill;
};

// One line of text cut with an ellipsis at the width it gets.
class ElidedText : public QWidget {
public:
    ElidedText(QString text, const QFont &font, QColor color) : m_text(std::move(text)), m_color(std::move(color))
    {
        setFont(font);
        // An Ignored horizontal policy lets the layout give this any width, even narrower than the
        // text, which is what makes the ellipsis appear; the height stays at one line.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    QString shownText() const
    {
        // Recomputed from the current width on each call, so a resize changes the visible text
        // without touching m_text.
        return QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, width());
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // Asks for the full, uncut text width; the layout may still give less.
        return {fm.horizontalAdvance(m_text), fm.height()};
    }
    // Zero minimum width lets a row shrink below its text instead of forcing the card wider.
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(m_color);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    }

private:
    QString m_text;
    QColor m_color;
};

// The export view's own background: plain in dark mode, a diagonal gradient otherwise.
class ExportView : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Dark mode fills a single fixed colour and skips the gradient.
        if (GlobalData::darkModeEnabled) {
            p.fillRect(rect(), QColor::fromRgba(0xFF0A192F));
            return;
        }
        // Both gradient ends come from the theme; running from the top-left to the bottom-right
        // corner makes it diagonal across the whole view.
        const auto colours = ThemeColors::backgroundGradient();
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0.0, colours[0]);
        gradient.setColorAt(1.0, colours[1]);
        p.fillRect(rect(), gradient);
    }
};

QWidget *divider()
{
    // A one-pixel Panel without radius, in the text colour at a quarter opacity, so it follows the
    // dark-mode state at build time.
    QColor line = primaryText();
    line.setAlphaF(0.25);
    auto *d = new Panel(line, 0.0);
    d->setFixedHeight(1);
    return d;
}

// The stretch pushes the value to the right edge; valueName becomes the value label's object name
// so it can be found with findChild.
QWidget *labelValueLine(const QString &label, const QString &value, const QString &valueName)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(plainLabel(label, textFont(13, QFont::DemiBold), mutedText()));
    row->addStretch(1);
    QLabel *valueLabel = plainLabel(value, textFont(13, QFont::Bold), primaryText());
    valueLabel->setObjectName(valueName);
    valueLabel->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    row->addWidget(valueLabel);
    return line;
}

QWidget *headerPanel(const pass_list_picture::ExportInput &input, const QString &sat, const QDateTime &nowLocal)
{
    auto *panel = new Panel(ThemeColors::cardBackgroundColor(), 16.0, ThemeColors::withOpacity(ThemeColors::dialogBorderColor().rgba(), 0.6));
    panel->setObjectName(QStringLiteral("exportHeader"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(iconLabel(32, ThemeColors::infoIconColor()));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    // Multi-satellite exports have an empty sat, so they get a generic title instead of a name.
    QLabel *title = plainLabel(input.multiSatellite ? QStringLiteral("Summary") : sat + QStringLiteral(" Pass Summary"),
                               textFont(20, QFont::Bold), primaryText());
    title->setObjectName(QStringLiteral("exportTitle"));
    QLabel *count = plainLabel(pass_list_picture::passCountText(input.passes.size()), textFont(13, QFont::Medium), mutedText());
    count->setObjectName(QStringLiteral("exportPassCount"));
    titles->addWidget(title);
    titles->addWidget(count);
    titleRow->addLayout(titles, 1);
    column->addLayout(titleRow);

    column->addWidget(divider());

    QString start = QStringLiteral("N/A");
    QString end = QStringLiteral("N/A");
    // Start and End stay N/A unless a valid window start exists. End is start plus durationHours,
    // e.g. 06:00 UTC with 6 hours gives 12:00 UTC; the qint64 cast keeps hours times 3600 in
    // 64-bit arithmetic.
    if (input.windowStartLocal && input.windowStartLocal->isValid()) {
        const QDateTime startUtc = input.windowStartLocal->toUTC();
        start = pass_list_picture::headerDateTime(startUtc);
        end = pass_list_picture::headerDateTime(startUtc.addSecs(qint64(input.durationHours) * 3600));
    }
    column->addWidget(labelValueLine(QStringLiteral("Start UTC:"), start, QStringLiteral("startUtcValue")));
    column->addWidget(labelValueLine(QStringLiteral("End UTC:"), end, QStringLiteral("endUtcValue")));
    // The export date is shown in the local time passed in, while the window bounds above are
    // converted to UTC.
    column->addWidget(labelValueLine(QStringLiteral("Export Date:"), pass_list_picture::headerDateTime(nowLocal),
                                     QStringLiteral("exportDateValue")));
    return panel;
}

QWidget *footerPanel()
{
    auto *panel = new Panel(ThemeColors::cardBackgroundColor(), 12.0);
    panel->setObjectName(QStringLiteral("exportFooter"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    // Stretches on both sides centre the icon and the text.
    row->addStretch(1);
    row->addWidget(iconLabel(16, mutedText()));
    QLabel *text = plainLabel(QStringLiteral("Generated by Pelorin"), textFont(11, QFont::Normal, true), mutedText());
    text->setObjectName(QStringLiteral("exportFooterText"));
    row->addWidget(text);
    row->addStretch(1);
    return panel;
}

// A line of detail pairs sharing its width equally.
QWidget *detailLine(const QList<std::pair<QString, QString>> &pairs)
{
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("exportDetailLine"));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Each pair gets stretch 1 and an Ignored width policy, so all pairs get equal widths whatever
    // their text length and long values are cut instead.
    for (const auto &[label, value] : pairs)
        row->addWidget(pass_list_picture::buildExportDetailRow(label, value), 1);
    return line;
}

QString azimuthText(std::optional<double> azimuth)
{
    // E.g. 90.0 gives "90.0° E"; with no azimuth both parts read N/A and the degree sign is still
    // written between them.
    const QString degrees = azimuth ? QString::number(*azimuth, 'f', 1) : QStringLiteral("N/A");
    return degrees + QStringLiteral("\u00B0 ") + pass_readers::azimuthToDirection(azimuth);
}

// A catalogue frequency with its unit; "N/A" stays as it is, a unit after it would read as a value.
QString megahertz(const QString &freq)
{
    return freq == QLatin1String("N/A") ? freq : freq + QStringLiteral(" MHz");
}

} // namespace pass_list_picture_detail

namespace pass_list_picture {

using namespace pass_list_picture_detail;

QString passCountText(qsizetype count)
{
    // Zero and one both take the singular, e.g. "0 Pass"; two or more take "Passes".
    return QString::number(count) + (count >= 2 ? QStringLiteral(" Passes") : QStringLiteral(" Pass"));
}

QString headerDateTime(const QDateTime &t)
{
    // QLocale::c() keeps English month names whatever the system locale; the zone is not converted
    // here, so callers pass UTC or local time as they want it shown.
    return QLocale::c().toString(t, QStringLiteral("MMM dd, yyyy HH:mm"));
}

QString fileName(const QString &satellite, const QDateTime &localTime)
{
    // The satellite part goes through the CSV export's stem function, so picture and CSV names use
    // the same stem for a satellite; seconds in the stamp keep two exports made in one minute
    // apart.
    return QStringLiteral("pelorin_passes_") + pass_list_csv::fileNameStem(satellite) + QLatin1Char('_')
        + localTime.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".png");
}

QString multiFileName(const QDateTime &localTime)
{
    return QStringLiteral("pelorin_passes_multi_") + localTime.toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral(".png");
}

QString failureMessage(const QString &errorText)
{
    // Matched against the exception texts thrown in sharePicture; render_context is tested first.
    if (errorText.contains(QLatin1String("render_context")))
        return QStringLiteral("Unable to generate image. Please try again");
    if (errorText.contains(QLatin1String("image_conversion")))
        return QStringLiteral("Failed to create image. Please try again");
    // Any other text, including "unknown error", gets the generic share message.
    return QStringLiteral("Failed to share image");
}

QWidget *buildExportDetailRow(const QString &label, const QString &value)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("exportDetailRow"));
    // The properties keep the uncut texts, since the visible value may be elided.
    row->setProperty("label", label);
    row->setProperty("value", value);
    // Ignored horizontally so detailLine's equal stretches decide the width, not the text length.
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QLabel *labelText = plainLabel(label, textFont(12, QFont::Bold), primaryText());
    // The label keeps its full width; only the value, added with stretch 1, shrinks and elides.
    labelText->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(labelText);
    layout->addWidget(new ElidedText(value, textFont(12, QFont::Normal), primaryText()), 1);
    return row;
}

QWidget *buildExportPassCard(const PassRecord &pass, int index, const QString &satellite, const QDateTime &now,
                             bool nameChip)
{
    using namespace pass_readers;
    // The record's own name wins and the export satellite is only a fallback. In multi-satellite
    // views that fallback is empty, so a nameless record gets no name chip and its catalogue
    // lookups use an empty name.
    QString name = getSatelliteName(pass);
    if (name.isEmpty())
        name = satellite;
    const std::optional<QString> aos = aosText(pass);
    const std::optional<QString> los = losText(pass);
    const std::optional<double> maxEl = getMaxElevation(pass);
    const auto [aosAz, losAz] = getAosLosAzimuth(pass);
    const QString grade = passQualityGrade(maxEl);

    auto *card = new Panel(ThemeColors::cardBackgroundColor(), 14.0,
                           ThemeColors::withOpacity(ThemeColors::dialogBorderColor().rgba(), 0.5));
    card->setObjectName(QStringLiteral("exportPassCard"));
    card->setProperty("satellite", name);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    // The card shows a 1-based number while index counts from 0.
    auto *number = new Chip(QStringLiteral("Pass #") + QString::number(index + 1), QColor::fromRgba(0xFF1976D2), Qt::white);
    number->setObjectName(QStringLiteral("passNumberChip"));
    auto *quality = new Chip(grade, getQualityColor(grade), getQualityTextColor(grade));
    quality->setObjectName(QStringLiteral("qualityChip"));
    // now is UTC from buildExportView; getTimeUntilPass compares epoch milliseconds, so the zone
    // of either time does not change the result.
    auto *until = new Chip(getTimeUntilPass(aos, now), ThemeColors::withOpacity(ThemeColors::infoIconColor().rgba(), 0.25), primaryText());
    until->setObjectName(QStringLiteral("timeUntilChip"));
    auto *utc = new Chip(QStringLiteral("UTC Time"), ThemeColors::withOpacity(0xFF607D8B, 0.9), Qt::white);
    utc->setObjectName(QStringLiteral("utcChip"));
    header->addWidget(number);
    // Only multi-satellite exports pass nameChip, and the chip is skipped for an empty name.
    if (nameChip && !name.isEmpty()) {
        auto *sat = new Chip(name, ThemeColors::withOpacity(0xFF1976D2, 0.15), primaryText());
        sat->setObjectName(QStringLiteral("satelliteChip"));
        header->addWidget(sat);
    }
    header->addWidget(quality);
    // Number, name and quality stay at the left; time until, UTC and the status dot are pushed to
    // the right edge.
    header->addStretch(1);
    header->addWidget(until);
    header->addWidget(utc);
    header->addWidget(new AmsatStatusDotStatic(name), 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto *body = new Panel(ThemeColors::panelBackgroundColor(), 10.0);
    auto *bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(10, 10, 10, 10);
    bodyRow->setSpacing(12);

    auto *path = new QVBoxLayout;
    path->setSpacing(4);
    QLabel *caption = plainLabel(QStringLiteral("Path"), textFont(11, QFont::Bold), mutedText());
    caption->setAlignment(Qt::AlignCenter);
    path->addWidget(caption, 0, Qt::AlignHCenter);
    // Either azimuth may be nullopt when the record has no track.
    path->addWidget(new AzimuthCompass(aosAz, losAz, 40), 0, Qt::AlignHCenter);
    path->addStretch(1);
    bodyRow->addLayout(path);

    auto *details = new QVBoxLayout;
    details->setSpacing(6);
    // The date is the local date of AOS (formatDate), while the AOS and LOS times on the next line
    // are UTC.
    details->addWidget(detailLine({{QStringLiteral("Date:"), formatDate(aos)},
                                   {QStringLiteral("Duration:"), getPassDuration(pass)},
                                   {QStringLiteral("Max Elev:"), maxEl ? formatElevation(*maxEl) : QStringLiteral("N/A")}}));
    details->addWidget(detailLine({{QStringLiteral("AOS UTC:"), formatTimeUtc(aos)},
                                   {QStringLiteral("LOS UTC:"), formatTimeUtc(los)}}));
    details->addWidget(detailLine({{QStringLiteral("AOS Az:"), azimuthText(aosAz)},
                                   {QStringLiteral("LOS Az:"), azimuthText(losAz)}}));
    // The TX, RX, Mode and Tone line appears only when the catalogue has a row for this exact
    // name.
    if (const SatelliteDefaults *row = SatelliteDefaultsData::getDefaults(name)) {
        details->addWidget(detailLine({{QStringLiteral("TX:"), megahertz(row->txFreq())},
                                       {QStringLiteral("RX:"), megahertz(row->rxFreq())},
                                       {QStringLiteral("Mode:"), row->mode()},
                                       {QStringLiteral("Tone:"), row->tone()}}));
    }
    // All service entries share one line equally, so many entries make each pair narrow and cut
    // with an ellipsis.
    if (SatelliteServiceFreqs::hasAnyService(name)) {
        QList<std::pair<QString, QString>> services;
        for (const SatelliteServiceFreqs::Entry &entry : SatelliteServiceFreqs::getEntries(name, true))
            services.append({entry.label, entry.freqText});
        details->addWidget(detailLine(services));
    }
    details->addStretch(1);
    bodyRow->addLayout(details, 1);
    column->addWidget(body);
    return card;
}

QWidget *buildExportView(const ExportInput &input)
{
    // sat is empty for multi-satellite exports, so the header has no name and cards fall back to
    // nothing.
    const QString sat = input.multiSatellite ? QString() : pass_list_csv::exportSatellite(input.satelliteFieldText);
    // One timestamp feeds both the header's export date (as local time) and every card's time
    // until AOS, so they agree.
    const QDateTime nowUtc = Clock::instance().nowUtc();

    auto *view = new ExportView;
    view->setObjectName(QStringLiteral("passListExportView"));
    // Pictures read left to right whatever the interface language.
    view->setLayoutDirection(Qt::LeftToRight);
    QPalette pal = view->palette();
    pal.setColor(QPalette::WindowText, primaryText());
    view->setPalette(pal);

    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(headerPanel(input, sat, nowUtc.toLocalTime()));
    for (int i = 0; i < input.passes.size(); ++i)
        column->addWidget(buildExportPassCard(input.passes.at(i), i, sat, nowUtc, input.multiSatellite));
    column->addWidget(footerPanel());

    // Fixing the width first makes the layout compute heights for that width; polishing applies
    // styles before activate() runs the layout, so the height hint then covers every card and
    // resize gives the view its full content height before it is shown.
    view->setFixedWidth(viewWidth);
    view->ensurePolished();
    column->activate();
    view->resize(viewWidth, view->sizeHint().height());
    return view;
}

QCoro::Task<QString> exportPassListPicture(ExportInput input, QPointer<QWidget> page, std::optional<QRect> origin)
{
    // An empty list answers a message without building or sharing anything.
    if (input.passes.isEmpty())
        co_return globallables::tr(LabelKey::passesNoPassesToDisplay);
    PictureJob job;
    const qsizetype count = input.passes.size();
    if (input.multiSatellite) {
        // File names are computed at write time, hence closures that take the time.
        job.fileName = [](const QDateTime &t) { return multiFileName(t); };
        job.subject = pass_list_csv::multiShareSubject(count);
    } else {
        const QString sat = pass_list_csv::exportSatellite(input.satelliteFieldText);
        // sat is captured by value so the closure stays valid after this coroutine frame moves on.
        job.fileName = [sat](const QDateTime &t) { return fileName(sat, t); };
        job.subject = pass_list_csv::shareSubject(sat, count);
    }
    // input is moved into the closure here, so it must not be read after this line; the view is
    // only built when sharePicture calls buildView.
    job.buildView = [input = std::move(input)] { return buildExportView(input); };
    job.failureMessage = [](const QString &errorText) { return failureMessage(errorText); };
    co_return co_await sharePicture(std::move(job), std::move(page), origin);
}

// Parameters are taken by value because a coroutine keeps them in its frame across suspensions;
// references could dangle.
QCoro::Task<QString> sharePicture(PictureJob job, QPointer<QWidget> page, std::optional<QRect> origin)
{
    // A page that is already gone ends with empty text: nothing to show.
    if (page.isNull())
        co_return QString();

    // overlay is a QPointer, so if the window is destroyed during the wait it becomes null and
    // every later delete acts on null instead of freed memory.
    QPointer<QWidget> overlay;
    QString errorText;
    try {
        // The view is a child of the page's window placed far outside it, so it
        // lays out and paints with the window but is never seen.
        overlay = new QWidget(page->window());
        overlay->setObjectName(QString::fromLatin1(overlayObjectName));
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
        overlay->setLayoutDirection(Qt::LeftToRight);
        // view is tracked too, since it can be destroyed together with the window while the
        // coroutine sleeps.
        QPointer<QWidget> view = job.buildView();
        // Reparenting into the holder gives it ownership, so deleting overlay also deletes the
        // view.
        view->setParent(overlay);
        view->move(0, 0);
        view->show();
        // The holder matches the view's size at offscreenLeft, e.g. a 600 by 2000 view spans x
        // from -10000 to -9400, well outside any window.
        overlay->setGeometry(offscreenLeft, 0, view->width(), view->height());
        overlay->show();

        // While suspended, the event loop lays out and paints the view, and the page or window may
        // close.
        co_await Clock::instance().sleep(renderWaitMs);
        // Checked after every await: a closed page ends silently, after removing the holder.
        if (page.isNull()) {
            delete overlay.data();
            co_return QString();
        }
        // A view gone while the page remains is thrown as render_context, which failureMessage
        // maps to its own message.
        if (view.isNull())
            throw std::runtime_error("render_context");
        const std::optional<QByteArray> bytes = image_export_helper::captureBoundaryToPng(view, pixelRatio);
        // The holder is removed as soon as the bytes exist, so the off-screen widgets do not live
        // on during the share.
        delete overlay.data();
        if (!bytes)
            throw std::runtime_error("image_conversion");
        if (page.isNull())
            co_return QString();

        // The name is stamped with local time at the moment of writing.
        export_handover::Export picture{.name = job.fileName(Clock::instance().nowLocal()),
                                        .bytes = *bytes,
                                        .subject = job.subject,
                                        .removal = export_handover::removeAfterSuccess(deleteDelayMs)};
        const ShareResult result =
            co_await export_handover::handOver(std::move(picture), QPointer<QObject>(page.data()), origin);
        if (page.isNull())
            co_return QString();
        // The share result becomes the shared or cancelled label text.
        co_return export_handover::outcomeText(result, globallables::tr(LabelKey::snackImageShared),
                                               globallables::tr(LabelKey::snackShareCancelled));
    } catch (const std::exception &e) {
        // Catching every exception here is what lets the task answer a text instead of throwing.
        errorText = QString::fromUtf8(e.what());
    } catch (...) {
        errorText = QStringLiteral("unknown error");
    }
    // If the holder was already deleted at capture time, or was never created, the QPointer is
    // null and this delete does nothing.
    delete overlay.data();
    if (page.isNull())
        co_return QString();
    // The job's own mapper is used when set, and this file's failureMessage otherwise.
    co_return job.failureMessage ? job.failureMessage(errorText) : failureMessage(errorText);
}

} // namespace pass_list_picture
