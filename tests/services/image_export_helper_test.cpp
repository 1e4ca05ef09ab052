/*
 * Drives image_export_helper through a parent window, a page inside it and a fake clock.
 * captureWidgetToPngFile parks the view in an off-screen overlay and waits captureDelayMs of clock
 * time. It then writes a PNG into folders::temporaryDir() and disposes of both view and overlay,
 * or gives none if the page is gone by then. The tests read the pictures back to check size,
 * colours, left-to-right order, unique names within one second, and names that stay inside the
 * folder. The last two tests cover the synchronous captureBoundaryToPng and the popover anchor
 * from share_popover_origin on a shown widget.
 */
#include "services/image_export_helper.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "platform/folders.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/share_popover_origin.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

namespace image_export_helper_test_detail {

// A export view with known colours: blue left half, orange right half, and a
// caption so text rendering shows up in the picture too.
class SwatchView : public QWidget {
public:
    // The fixed 120 × 60 size makes pixel positions in the picture predictable; the label fills a
    // layout with zero margins, so its centred text lands in the middle of the view.
    SwatchView()
    {
        setFixedSize(120, 60);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(QStringLiteral("AO-91"), this);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The left rect is width()/2 wide and the right one starts there and takes width() -
        // width()/2, so an odd width still leaves no unpainted column; 120 splits into 60 and 60.
        p.fillRect(QRect(0, 0, width() / 2, height()), QColor(0x1e, 0x40, 0xaf));
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), QColor(0xf9, 0x73, 0x16));
    }
};

} // namespace image_export_helper_test_detail

using namespace image_export_helper_test_detail;

class ImageExportHelperTest : public ::testing::Test {
protected:
    // The folders root points into a fresh temporary directory, so temporaryDir() and every
    // written file belong to this test; the window is shown so the page sits in a visible
    // top-level window.
    void SetUp() override
    {
        folders::setRootForTests(root.path());
        window.resize(300, 200);
        page = new QWidget(&window);
        page->resize(300, 200);
        window.show();
    }
    // Undoes the redirect so later tests see the normal folders root again.
    void TearDown() override { folders::setRootForTests(QString()); }

    // Overlays are found by the helper's object name anywhere under the window, which lets a test
    // count the ones still alive.
    QList<QWidget *> overlays() const
    {
        return window.findChildren<QWidget *>(QString::fromLatin1(image_export_helper::overlayObjectName));
    }

    QTemporaryDir root;
    QWidget window;
    QWidget *page = nullptr;
    // The fake clock decides when the capture delay ends; tests advance it, or set it back,
    // instead of waiting.
    ScopedFakeClock clock;
};

TEST_F(ImageExportHelperTest, RendersTheViewOffScreenIntoATemporaryPng)
{
    // The QPointer turns null once the helper deletes the view, which the end of the test checks.
    QPointer<QWidget> view = new SwatchView;
    TaskProbe<std::optional<QString>> probe(
        image_export_helper::captureWidgetToPngFile(page, view, QStringLiteral("pelorin_compass_AO-91")));
    ASSERT_EQ(overlays().size(), 1);
    // The overlay sits far outside any screen area, so the view is laid out and painted without
    // being seen.
    EXPECT_EQ(overlays()[0]->geometry().topLeft(), QPoint(-100000, -100000));
    // One millisecond short of the delay nothing is finished yet; the last millisecond completes
    // the task.
    clock->advance(image_export_helper::captureDelayMs - 1);
    EXPECT_FALSE(probe.done());
    clock->advance(1);
    ASSERT_TRUE(probe.done());
    ASSERT_TRUE(probe.value().has_value());
    const QString file = *probe.value();
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folders::temporaryDir()).absoluteFilePath());
    // The name is the prefix, an underscore, and the fake clock's date and time to the second,
    // followed by .png.
    EXPECT_EQ(QFileInfo(file).fileName(), "pelorin_compass_AO-91_20260101_000000.png");
    EXPECT_TRUE(overlays().isEmpty());
    EXPECT_TRUE(view.isNull());

    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    // No ratio argument was passed, and the picture comes out three times the view: 120 × 60
    // becomes 360 × 180.
    EXPECT_EQ(image.size(), QSize(360, 180)); // pixel ratio 3
    // At ratio 3 the left half spans x 0 to 179, so (15, 15) is blue and (345, 165) lies in the
    // orange right half.
    EXPECT_EQ(image.pixelColor(15, 15), QColor(0x1e, 0x40, 0xaf));
    EXPECT_EQ(image.pixelColor(345, 165), QColor(0xf9, 0x73, 0x16));
    // The caption drew something white near the middle.
    bool white = false;
    // Searches the central third of the picture for a near-white pixel, which only the caption
    // text can give.
    for (int x = 120; x < 240 && !white; ++x)
        for (int y = 60; y < 120 && !white; ++y)
            white = image.pixelColor(x, y).lightness() > 240;
    EXPECT_TRUE(white);
}

TEST_F(ImageExportHelperTest, PicturesStayLeftToRightInARightToLeftWindow)
{
    // Only the window is right-to-left; the view, built without a parent, must still come out red
    // on the left and green on the right.
    window.setLayoutDirection(Qt::RightToLeft);
    auto *view = new QWidget;
    view->setFixedSize(100, 20);
    auto *row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::green)}) {
        auto *cell = new QWidget(view);
        cell->setAutoFillBackground(true);
        QPalette palette = cell->palette();
        palette.setColor(QPalette::Window, colour);
        cell->setPalette(palette);
        row->addWidget(cell);
    }
    // Ratio 1 keeps picture pixels equal to view pixels, so x 5 and x 95 fall inside the first and
    // second 50-pixel cells.
    TaskProbe<std::optional<QString>> probe(
        image_export_helper::captureWidgetToPngFile(page, view, QStringLiteral("pelorin_rtl"), 1));
    clock->advance(image_export_helper::captureDelayMs);
    ASSERT_TRUE(probe.done() && probe.value().has_value());
    const QImage image(*probe.value());
    EXPECT_EQ(image.pixelColor(5, 10), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(95, 10), QColor(Qt::green));
}

TEST_F(ImageExportHelperTest, ExportsInTheSameSecondNeverReplaceEachOther)
{
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        TaskProbe<std::optional<QString>> probe(
            image_export_helper::captureWidgetToPngFile(page, new SwatchView, QStringLiteral("pelorin_share_ISS"), 1));
        clock->advance(image_export_helper::captureDelayMs);
        ASSERT_TRUE(probe.done() && probe.value().has_value());
        files << QFileInfo(*probe.value()).fileName();
        // Winding the clock back by the delay makes the next capture finish in the same second, so
        // all three would share one name; the second gets _2 and the third _3.
        clock->setNow(clock->nowMs() - image_export_helper::captureDelayMs);
    }
    EXPECT_EQ(files, (QStringList{"pelorin_share_ISS_20260101_000000.png", "pelorin_share_ISS_20260101_000000_2.png",
                                  "pelorin_share_ISS_20260101_000000_3.png"}));
}

TEST_F(ImageExportHelperTest, OutsideNamePartsCannotLeaveTheTemporaryFolder)
{
    // The prefixes carry both kinds of separator, a NUL, a leading dot, bare parent references and
    // a lone root slash.
    const QStringList prefixes = {"pelorin_share_../../escape", "pelorin_share_/etc/x", "pelorin_share_a\\b",
                                  QString("pelorin_share_a") + QChar(0) + "b", ".hidden", "../..", "/"};
    for (const QString &prefix : prefixes) {
        TaskProbe<std::optional<QString>> probe(
            image_export_helper::captureWidgetToPngFile(page, new SwatchView, prefix, 1));
        clock->advance(image_export_helper::captureDelayMs);
        ASSERT_TRUE(probe.done() && probe.value().has_value()) << prefix.toStdString();
        const QFileInfo info(*probe.value());
        EXPECT_EQ(info.absolutePath(), QFileInfo(folders::temporaryDir()).absoluteFilePath()) << prefix.toStdString();
        EXPECT_FALSE(info.fileName().startsWith('.')) << prefix.toStdString();
        EXPECT_TRUE(info.exists());
    }
    // Nothing lands directly in the root, and the temporary folder holds exactly one file per
    // prefix, hidden files included.
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_EQ(QDir(folders::temporaryDir()).entryList(QDir::Files | QDir::Hidden).size(), prefixes.size());
}

TEST_F(ImageExportHelperTest, APageClosedDuringTheWaitGivesNoneAndNoOverlay)
{
    QPointer<QWidget> view = new SwatchView;
    TaskProbe<std::optional<QString>> probe(
        image_export_helper::captureWidgetToPngFile(page, view, QStringLiteral("pelorin_skyplot_ISS")));
    ASSERT_EQ(overlays().size(), 1);
    // Deleting the page during the wait must make the capture give none, and it must still remove
    // the overlay and the view without writing a file.
    delete page;
    page = nullptr;
    clock->advance(image_export_helper::captureDelayMs);
    ASSERT_TRUE(probe.done());
    EXPECT_FALSE(probe.value().has_value());
    EXPECT_TRUE(overlays().isEmpty());
    EXPECT_TRUE(view.isNull());
    EXPECT_TRUE(QDir(folders::temporaryDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(ImageExportHelperTest, BoundaryCaptureOfAShownView)
{
    // Captures synchronously: the view is parented and shown on the page first, and at ratio 2 the
    // 120 × 60 view gives 240 × 120.
    auto *shown = new SwatchView;
    shown->setParent(page);
    shown->show();
    const auto bytes = image_export_helper::captureBoundaryToPng(shown, 2);
    ASSERT_TRUE(bytes.has_value());
    const QImage image = QImage::fromData(*bytes, "PNG");
    EXPECT_EQ(image.size(), QSize(240, 120));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(0x1e, 0x40, 0xaf));

    // A null widget and a 0 × 0 widget both give no bytes.
    EXPECT_FALSE(image_export_helper::captureBoundaryToPng(nullptr, 3).has_value());
    QWidget empty;
    empty.resize(0, 0);
    EXPECT_FALSE(image_export_helper::captureBoundaryToPng(&empty, 3).has_value());
}

TEST_F(ImageExportHelperTest, SharePopoverOriginOfAShownView)
{
    auto *button = new QWidget(page);
    button->setGeometry(40, 50, 20, 20);
    button->show();
    // Lets the show and the geometry take effect before the button is mapped to global
    // coordinates.
    QCoreApplication::processEvents();
    const auto origin = share_popover_origin::sharePopoverOrigin(button);
    ASSERT_TRUE(origin.has_value());
    EXPECT_EQ(origin->size(), QSize(10, 10));
    const QPoint global = button->mapToGlobal(QPoint(0, 0));
    const QRect screen = button->screen()->geometry();
    // The 10 × 10 origin equals anchorFor applied in screen-local coordinates and then moved back
    // by the screen's top-left corner.
    EXPECT_EQ(*origin, share_popover_origin::anchorFor(global - screen.topLeft(), screen.size()).translated(screen.topLeft()));

    // A hidden widget gives no origin.
    button->hide();
    EXPECT_FALSE(share_popover_origin::sharePopoverOrigin(button).has_value());
}

} // namespace
