/*
 * Turns the visible map page into a framed PNG and hands it to the share sheet. shareMapPicture
 * waits for the map to settle and grabs the boundary widget at a capped pixel ratio. It then lays
 * out a MapExportCard (two chips, the picture, the watermark) inside an overlay placed off screen,
 * grabs that card at the same ratio and passes the bytes to export_handover. A file-level flag,
 * set and cleared only by the Running guard, makes busy() true while an export runs and turns a
 * second call into a no-op. Each failure while the page still exists ends in a snackbar on it.
 */
#include "widgets/map_export.h"

#include "globaldata.h"
#include "globallables.h"
#include "platform/clock.h"
#include "services/export_handover.h"
#include "services/image_export_helper.h"
#include "services/save_instead_of_share.h"
#include "utils/error_sanitizer.h"
#include "utils/font_constants.h"
#include "utils/share_popover_origin.h"
#include "widgets/app_snackbar.h"
#include "widgets/pass_share_card.h"
#include "widgets/slippy_map/slippy_map_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace map_export_detail {

// Read by busy() and by shareMapPicture's first check; only Running writes it.
bool exportRunning = false;

// Sets the busy flag for one export and clears it and the off-screen card on every way out.
struct Running {
    Running() { exportRunning = true; }
    // The guard lives in the coroutine frame, so this runs on every co_return and on any exception
    // leaving the try block. Deleting through the QPointer does nothing when the overlay was never
    // made or was already deleted.
    ~Running()
    {
        delete overlay.data();
        exportRunning = false;
    }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;
    // A QPointer, so it reads null once the overlay is deleted elsewhere, as happens right after
    // the second capture.
    QPointer<QWidget> overlay;
};

QFont chipFont()
{
    return FontConstants::tarn_GlobalFontStyle().withSize(12).withWeight(QFont::Bold).font();
}

// Bold text on a rounded badge; narrowed to the width it gets by shrinking the text.
class Chip : public QWidget {
public:
    Chip(QString text, QColor fill, QColor ink, const QString &name) : m_text(std::move(text)), m_fill(std::move(fill)), m_ink(std::move(ink))
    {
        setObjectName(name);
        setProperty("text", m_text);
        setFont(chipFont());
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // The 18 and 6 are padding of 9 per side and 3 above and below, which paintEvent takes off
        // again with adjusted(9, 3, -9, -3). For example, text 60 wide gives a hint 78 wide.
        return {fm.horizontalAdvance(m_text) + 18, fm.height() + 6};
    }
    // An 18-wide minimum is only the padding, so the header may squeeze the chip until there is no
    // room for text; paintEvent then shrinks the text instead of cutting it.
    QSize minimumSizeHint() const override { return {18, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setPen(m_ink);
        p.setFont(font());
        const QRectF inside = QRectF(rect()).adjusted(9, 3, -9, -3);
        const double natural = QFontMetricsF(font()).horizontalAdvance(m_text);
        // For example, text 100 wide inside 80 gives k = 0.8, scaled about the inside's centre so
        // the smaller text stays centred. At zero inside width no scale is applied.
        if (natural > inside.width() && inside.width() > 0) {
            const double k = inside.width() / natural;
            p.translate(inside.center());
            p.scale(k, k);
            p.translate(-inside.center());
        }
        // The rect is widened by the text's width on both sides while keeping its centre, so the
        // line is centred at full size and the scale above then maps it into inside.
        p.drawText(inside.adjusted(-natural, 0, natural, 0), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor m_fill;
    QColor m_ink;
};

// The captured map drawn at the map's logical size with rounded corners.
class Picture : public QWidget {
public:
    // The image holds mapExportPixelRatio times the map's pixels, but the widget is fixed at the
    // map's logical size. The image is drawn scaled into rect(), and the card capture at the same
    // ratio brings it back to about its full pixel count.
    Picture(QImage image, QSize size) : m_image(std::move(image))
    {
        setObjectName(QStringLiteral("mapExportPicture"));
        setFixedSize(size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        // Rounds the picture's corners with the same 8 radius the chips use.
        p.setClipPath(clip);
        p.drawImage(QRectF(rect()), m_image);
    }

private:
    QImage m_image;
};

// Shrinks a child to the width it gets by scaling it as a picture.
class FitWidth : public QWidget {
public:
    explicit FitWidth(QWidget *child) : m_child(child)
    {
        // The child is hidden and never shown; it is only rendered in paintEvent, so it takes no
        // part in any layout.
        child->setParent(this);
        child->hide();
        child->adjustSize();
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return m_child->sizeHint(); }
    // Only the width is fitted: it may fall to 1, while the height stays the child's own.
    QSize minimumSizeHint() const override { return {1, m_child->sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QSize natural = m_child->sizeHint();
        // Resized to its natural size on each paint, so render draws the child's full layout
        // whatever size it had before.
        m_child->resize(natural);
        QPainter p(this);
        // Shrinks only, never enlarges. For example, a child 300×40 in a 240×40 area gives k =
        // 0.8: it is drawn 240×32 at x offset 0 and y offset 4, so it is centred.
        const double k = natural.width() > width() ? double(width()) / natural.width() : 1.0;
        p.translate((width() - natural.width() * k) / 2.0, (height() - natural.height() * k) / 2.0);
        p.scale(k, k);
        // DrawChildren without DrawWindowBackground leaves the card's gradient showing behind the
        // child.
        m_child->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }

private:
    QWidget *m_child;
};

// A null QPointer means the page is gone, and then no snackbar is shown.
void warn(const QPointer<QWidget> &page, const QString &text)
{
    if (page)
        AppSnackBar::warn(page, text);
}

} // namespace map_export_detail

// Reads the theme flag on each call. The six colours fill the struct's fields in declaration
// order, from gradientStart to timeChipText.
ExportFrameColors ExportFrameColors::current()
{
    if (GlobalData::darkModeEnabled)
        return {QColor::fromRgba(0xFF152330), QColor::fromRgba(0xFF1B2C3A), QColor::fromRgba(0xFF2C4256),
                QColor::fromRgba(0xFF3D7FD0), QColor::fromRgba(0xFF16242E), QColor::fromRgba(0xFF9FB4C8)};
    return {QColor::fromRgba(0xFFBFDDF5), QColor::fromRgba(0xFFD9EDFF), QColor::fromRgba(0xFFB9D2E9),
            QColor::fromRgba(0xFF1B3F6E), QColor::fromRgba(0xFFE8EEF5), QColor::fromRgba(0xFF34465C)};
}

MapExportCard::MapExportCard(QImage picture, QSize mapSize, QDateTime captureUtc, QWidget *parent)
    : QWidget(parent), m_colours(ExportFrameColors::current())
{
    using namespace map_export_detail;
    setObjectName(QStringLiteral("mapExportCard"));
    // A picture reads the same in every interface language.
    setLayoutDirection(Qt::LeftToRight);
    const int width = cardWidth(mapSize);
    setFixedWidth(width);
    auto *column = new QVBoxLayout(this);
    // 10 of margin and 1.5 of border on each side: 23 in all.
    column->setContentsMargins(11, 11, 12, 12);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new Chip(QStringLiteral("Map"), m_colours.mapChip, Qt::white, QStringLiteral("mapChip")));
    header->addStretch(1);
    header->addWidget(new Chip(map_export::timeChipText(captureUtc), m_colours.timeChip, m_colours.timeChipText,
                               QStringLiteral("timeChip")), 0);
    column->addLayout(header);
    // The picture is fixed at mapSize, so cardWidth only has to add the margins and border around
    // it.
    column->addWidget(new Picture(std::move(picture), mapSize));
    // Wrapped so a wide watermark shrinks to the card's width instead of widening the card.
    column->addWidget(new FitWidth(PassShareCard::buildWatermark()));
    // Running the layout now makes its size hint include the children's real sizes. The fixed
    // height taken from it means the card's full size is known before it is shown or captured.
    column->activate();
    setFixedHeight(column->sizeHint().height());
    resize(width, height());
}

void MapExportCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5 pen width, so the whole border stroke lies inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0.0, m_colours.gradientStart);
    gradient.setColorAt(1.0, m_colours.gradientEnd);
    p.setPen(QPen(m_colours.border, 1.5));
    p.setBrush(gradient);
    p.drawRoundedRect(box, 16, 16);
}

namespace map_export {

double mapExportPixelRatio(const QSizeF &size)
{
    const double longer = std::max(size.width(), size.height());
    // The negated test also catches NaN, not only zero and negative sizes; all of these get the
    // full ratio.
    if (!(longer > 0))
        return maxPixelRatio;
    // For example, a 1600×900 map gives min(3, 4096 / 1600) = 2.56 and is captured at 4096×2304. A
    // 1000×600 map gives 4.096, which is capped to 3.
    return std::min(maxPixelRatio, maxCapturedSide / longer);
}

QString timeChipText(const QDateTime &capture)
{
    // toUTC comes first, so an argument in local time still shows the UTC clock.
    return QLocale::c().toString(capture.toUTC(), QStringLiteral("dd MMM yyyy HH:mm")) + QStringLiteral(" UTC");
}

QString fileName(const QDateTime &localTime)
{
    // The argument is formatted as it comes, with no time zone conversion.
    return QStringLiteral("pelorin_map_") + localTime.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".png");
}

bool busy()
{
    return map_export_detail::exportRunning;
}

QCoro::Task<> shareMapPicture(QPointer<QWidget> page, QPointer<QWidget> boundary)
{
    using namespace map_export_detail;
    // A second call while an export runs, or a page already gone, returns before Running is built,
    // so the running export's flag is left as it is.
    if (exportRunning || !page)
        co_return;
    if (!boundary || !boundary->isVisible() || boundary->width() <= 0 || boundary->height() <= 0) {
        warn(page, globallables::tr(LabelKey::snackImageGenFail));
        co_return;
    }
    // From here on, every way out, whether normal or by exception, passes through Running's
    // destructor.
    Running running;
    try {
        // Tiles still fading in and layers still being drawn would be missing from the picture.
        auto *map = boundary->findChild<SlippyMapView *>();
        // Waits at most 40 × 50 ms = 2 s. It stops as soon as no tiles are fading and no layer
        // pictures are pending, and it does not wait when the boundary has no SlippyMapView child.
        for (int i = 0; map && i < mapSettleSteps && (map->tilesFading() || map->layerPicturesPending()); ++i) {
            co_await Clock::instance().sleep(mapSettleStepMs);
            // Each sleep lets events run, so the widgets may be gone afterwards; Running still
            // cleans up on this co_return.
            if (!page || !boundary)
                co_return;
        }
        const QSize size = boundary->size();
        const double ratio = mapExportPixelRatio(QSizeF(size));
        const std::optional<QByteArray> shot = image_export_helper::captureBoundaryToPng(boundary, ratio);
        if (!page)
            co_return;
        if (!shot) {
            warn(page, globallables::tr(LabelKey::snackImageGenFail));
            co_return;
        }
        // The time is taken only after the capture succeeds, so the chip shows when the picture
        // was made.
        const QDateTime captured = Clock::instance().nowUtc();
        // Decoded back into a QImage because the card paints an image, not PNG bytes.
        const QImage image = QImage::fromData(*shot, "PNG");
        if (image.isNull()) {
            warn(page, globallables::tr(LabelKey::snackImageGenFail));
            co_return;
        }

        // The card is laid out and painted far outside the page's window.
        running.overlay = new QWidget(page->window());
        running.overlay->setObjectName(QString::fromLatin1(image_export_helper::overlayObjectName));
        running.overlay->setLayoutDirection(Qt::LeftToRight);
        // Held in a QPointer because the sleep below lets events run, and the card may be deleted
        // together with the overlay.
        QPointer<QWidget> card = new MapExportCard(image, size, captured, running.overlay);
        card->move(0, 0);
        running.overlay->setGeometry(image_export_helper::offscreenPosition, image_export_helper::offscreenPosition,
                                     card->width(), card->height());
        running.overlay->show();
        co_await Clock::instance().sleep(cardSettleMs);
        if (!page)
            co_return;
        // Uses the same ratio as the map capture, so the picture keeps its pixel density inside
        // the frame. A card that is gone by now counts as a failed capture.
        const std::optional<QByteArray> framed = card ? image_export_helper::captureBoundaryToPng(card, ratio) : std::nullopt;
        // Removed before the hand-over is awaited, so no overlay stays alive while the share sheet
        // is open. The QPointer clears, so Running's later delete does nothing.
        delete running.overlay.data();
        if (!framed) {
            warn(page, globallables::tr(LabelKey::snackImageGenFail));
            co_return;
        }

        export_handover::Export picture{.name = fileName(Clock::instance().nowLocal()),
                                        .bytes = *framed,
                                        .keepEarlier = true,
                                        .removal = {removeAfterMs, 0, removeAfterMs}};
        ShareResult result;
        try {
            // Only WriteFailed is turned into the image failure message here; other exceptions
            // reach the outer handlers with their own text.
            result = co_await export_handover::handOver(std::move(picture), QPointer<QObject>(page.data()),
                                                        share_popover_origin::sharePopoverOrigin(page));
        } catch (const export_handover::WriteFailed &) {
            warn(page, globallables::tr(LabelKey::snackImageGenFail));
            co_return;
        }
        if (!page)
            co_return;
        // The unavailable status shows no message at all.
        switch (result.status) {
        case ShareStatus::success:
            AppSnackBar::success(page, save_instead_of_share::shareSuccessText(result, globallables::tr(LabelKey::snackImageShared)));
            break;
        case ShareStatus::dismissed:
            AppSnackBar::info(page, globallables::tr(LabelKey::snackShareCancelled));
            break;
        case ShareStatus::unavailable:
            break;
        }
    } catch (const std::exception &e) {
        // The exception text goes through sanitiseError before it reaches the snackbar.
        warn(page, globallables::tr(LabelKey::lblError) + QStringLiteral(": ")
                       + error_sanitizer::sanitiseError(QString::fromUtf8(e.what())));
    } catch (...) {
        warn(page, globallables::tr(LabelKey::lblError) + QStringLiteral(": ") + QStringLiteral("unknown error"));
    }
}

} // namespace map_export

#include "moc_map_export.cpp"
