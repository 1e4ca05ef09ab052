/*
 * Checks the map export in two parts. The first part covers the capture pixel ratio that keeps the
 * exported picture's longer side within 4096 pixels, a time chip in UTC beside a file name in
 * local time, and a card that stays left-to-right in every language. The second part covers the
 * map page's share button. Those share tests serve one flat PNG tile from a loopback server and
 * run on a fake clock. They press share, then step virtual time by the export's settle interval
 * until map_export::busy() turns false, and inspect what reached the recording share sheet.
 */
#include "widgets/map_export.h"

#include "endpoints.h"
#include "globaldata.h"
#include "grid_locator/grid_locator_page.h"
#include "grid_locator/grid_locator_state.h"
#include "platform/folders.h"
#include "support/canned_location.h"
#include "support/fake_clock.h"
#include "support/loopback_http_server.h"
#include "support/recording_share_sheet.h"
#include "support/scoped_stores.h"
#include "support/scoped_time_zone.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"
#include "widgets/slippy_map/slippy_map_view.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(MapExport, TheCaptureRatioKeepsTheLongerSideWithin4096Pixels)
{
    struct Case {
        QSizeF size;
        double ratio;
    };
    // The expected ratios are the smaller of 3.0 and 4096 over the longer side. 1280 gives 3.2,
    // held at 3.0. A 1600-wide or 1600-tall map gives 2.56, 4096 gives 1.0 and 8192 gives 0.5. An
    // empty size falls back to the 3.0 cap.
    for (const Case &c : {Case{{1280, 720}, 3.0}, Case{{1600, 900}, 2.56}, Case{{900, 1600}, 2.56}, Case{{4096, 10}, 1.0},
                          Case{{8192, 100}, 0.5}, Case{{0, 0}, 3.0}})
        EXPECT_DOUBLE_EQ(map_export::mapExportPixelRatio(c.size), c.ratio) << c.size.width() << "x" << c.size.height();
    // The card is the map's width plus 23 logical pixels, so 1600 becomes 1623.
    EXPECT_EQ(MapExportCard::cardWidth(QSize(1600, 900)), 1623);
}

TEST(MapExport, TheTimeChipIsUtcInEnglishAndTheFileNameLocal)
{
    // At UTC+14, 23:59:30 UTC is 13:59:30 local time on the following day, so the chip and the
    // file name fall on different days.
    ScopedTimeZone kiritimati("Pacific/Kiritimati"); // UTC+14: already the next year
    const QDateTime capture = QDateTime(QDate(2025, 12, 31), QTime(23, 59, 30), Qt::UTC);
    EXPECT_EQ(map_export::timeChipText(capture), QStringLiteral("31 Dec 2025 23:59 UTC"));
    // A local time is converted back to UTC before formatting, so both inputs give the same chip
    // text.
    EXPECT_EQ(map_export::timeChipText(capture.toLocalTime()), QStringLiteral("31 Dec 2025 23:59 UTC"));
    // The name takes the local wall clock, seconds included, so here it carries the next day and
    // 13:59:30.
    EXPECT_EQ(map_export::fileName(capture.toLocalTime()), QStringLiteral("pelorin_map_20260101_135930.png"));
}

TEST(MapExport, TheCardIsLeftToRightWithThePictureAtTheMapsSize)
{
    // Arabic is included to show that the card ignores the application's right-to-left setting.
    for (const char *language : {"en", "ar"}) {
        GlobalData::languageCode = QString::fromLatin1(language);
        QImage picture(1280 * 3, 720 * 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        MapExportCard card(picture, QSize(1280, 720), QDateTime(QDate(2025, 12, 31), QTime(23, 59, 30), Qt::UTC));
        EXPECT_EQ(card.layoutDirection(), Qt::LeftToRight) << language;
        // This is 1280 + 23, as cardWidth gives. The picture widget keeps the map's logical size
        // although the image holds three times as many pixels.
        EXPECT_EQ(card.width(), 1303);
        auto *inside = card.findChild<QWidget *>(QStringLiteral("mapExportPicture"));
        ASSERT_NE(inside, nullptr);
        // Polishing and activating the layout give the children their geometry without showing the
        // card.
        card.ensurePolished();
        card.layout()->activate();
        EXPECT_EQ(inside->size(), QSize(1280, 720));
        // Of the 23 extra pixels, 11 lie left of the picture.
        EXPECT_EQ(inside->x(), 11);
        auto *mapChip = card.findChild<QWidget *>(QStringLiteral("mapChip"));
        auto *timeChip = card.findChild<QWidget *>(QStringLiteral("timeChip"));
        EXPECT_EQ(mapChip->property("text").toString(), QStringLiteral("Map"));
        EXPECT_EQ(timeChip->property("text").toString(), QStringLiteral("31 Dec 2025 23:59 UTC"));
        EXPECT_LT(mapChip->x(), timeChip->x()) << "the Map chip at the left in every language";
    }
    GlobalData::resetToDefaults();
}

// Encodes a flat-coloured 256-pixel square as PNG bytes. It is served for every tile path, so the
// map fills without any outside network.
QByteArray pngTile()
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0x40, 0x80, 0xC0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The map page's share button against the recording share sheet, in virtual time.
class MapShareTest : public ::testing::Test {
protected:
    // Rooting the folders in a temporary directory lets mapFiles list exactly what the export
    // wrote. The "/" route answers every tile path, and both the light and dark tile URLs point at
    // it.
    void SetUp() override
    {
        folders::setRootForTests(root.path());
        LoopbackHttpServer::Reply tile;
        tile.body = pngTile();
        tile.contentType = "image/png";
        server.route("/", tile);
        Endpoints e = Endpoints::current();
        e.lightTiles = server.baseUrl() + QStringLiteral("/{z}/{x}/{y}.png");
        e.darkTiles = e.lightTiles;
        Endpoints::set(e);
        sheet = RecordingShareSheet::install();
    }
    void TearDown() override
    {
        // The host and its page are destroyed while the fake clock is still installed; the clock
        // goes only afterwards.
        host.reset();
        clock.reset();
        GridLocatorPageState::setDefaultLocationSourceFactory({});
        Endpoints::reset();
        folders::setRootForTests(QString());
    }
    void open(QSize size)
    {
        // Virtual time starts at a fixed millisecond value, and the export's file name is derived
        // from it.
        clock.emplace(1767225600000);
        installCannedLocation(DeviceFix{48.15, 11.6, 500.0});
        host = std::make_unique<QWidget>();
        host->setAttribute(Qt::WA_DontShowOnScreen);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new GridLocatorPage(true, host.get(), cache.path());
        layout->addWidget(page);
        snacks = AppSnackBarHost::install(host.get());
        // This size becomes the map boundary, which in turn decides the capture ratio.
        host->resize(size);
        host->show();
        // Waits up to 30 seconds of real time for the page to finish loading and report the map
        // ready.
        ASSERT_TRUE(ui_input::spinUntil([&] { return !page->state()->isLoading && page->state()->isMapReady; }, 30000));
        // The map-ready move to the device, on the virtual clock, comes first.
        (*clock)->advance(GridLocatorPageState::mapReadyMoveDelayMs);
        // Best effort: the export itself waits for tiles and layer pictures.
        ui_input::spinUntil([&] { return !page->mapView()->tilesFading() && !page->mapView()->layerPicturesPending(); }, 5000);
    }
    QToolButton *shareButton() { return page->findChild<QToolButton *>(QStringLiteral("share_map")); }
    QStringList mapFiles() const
    {
        // Lists files in the temporary folder whose names start with the export prefix.
        return QDir(folders::temporaryDir()).entryList({QStringLiteral("pelorin_map_*")}, QDir::Files);
    }
    // Lets virtual time run, a frame at a time, until the export has ended.
    void letExportRun()
    {
        // Runs at most 400 steps of mapSettleStepMs each and stops as soon as busy() is false, so
        // a stuck export fails the later checks instead of looping forever.
        for (int i = 0; i < 400 && map_export::busy(); ++i) {
            // Layer pictures are drawn on worker threads in real time.
            if (host)
                ui_input::spinUntil([&] { return !page->mapView()->layerPicturesPending(); }, 500);
            (*clock)->advance(map_export::mapSettleStepMs);
            // Lets continuations queued by the clock advance run before the next check of busy().
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
    // Returns an empty string when no snack bar is showing.
    QString snack() const { return snacks && snacks->currentBar() ? snacks->currentBar()->message() : QString(); }

    QTemporaryDir root;
    QTemporaryDir cache;
    ScopedStores stores;
    ScopedShareDoubles doubles;
    LoopbackHttpServer server;
    std::shared_ptr<RecordingShareSheet> sheet;
    // The clock is optional so that it starts in open, at the fixed time, rather than when the
    // fixture is built.
    std::optional<ScopedFakeClock> clock;
    std::unique_ptr<QWidget> host;
    // Owned by host through the Qt parent chain; it dangles after host.reset.
    GridLocatorPage *page = nullptr;
    AppSnackBarHost *snacks = nullptr;
};

TEST_F(MapShareTest, ADoublePressSharesOnePictureRemovedAMinuteAfterSuccess)
{
    ASSERT_NO_FATAL_FAILURE(open(QSize(1600, 900)));
    ASSERT_EQ(page->mapBoundary()->size(), QSize(1600, 900));
    ui_input::click(shareButton());
    EXPECT_TRUE(page->state()->isSharingMap);
    EXPECT_FALSE(shareButton()->isEnabled()) << "the button waits with its spinner";
    // Neither this call nor the click below may start a second export: exactly one share sheet
    // call is expected.
    page->shareMap(); // a second press finds the export running
    ui_input::click(shareButton());
    EXPECT_TRUE(map_export::busy());
    letExportRun();
    ASSERT_TRUE(ui_input::spinUntil([&] { return !page->state()->isSharingMap; }));
    ASSERT_EQ(sheet->calls.size(), 1);
    const auto &call = sheet->calls.front();
    EXPECT_TRUE(call.fileExisted);
    // Named at the local time of writing (here UTC), a moment after the press.
    EXPECT_TRUE(QFileInfo(call.request.filePath()).fileName().startsWith(QStringLiteral("pelorin_map_20260101_0000")));
    EXPECT_TRUE(call.request.filePath().endsWith(QStringLiteral(".png")));
    const QImage picture = QImage::fromData(call.bytes, "PNG");
    // 1623 logical pixels at 2.56: the map inside is 4096 pixels wide.
    EXPECT_EQ(picture.width(), qRound(1623 * 2.56));
    EXPECT_TRUE(shareButton()->isEnabled());
    EXPECT_FALSE(map_export::busy());
    EXPECT_EQ(snack(), QStringLiteral("Image shared successfully"));

    (*clock)->advance(map_export::removeAfterMs - 1000);
    EXPECT_TRUE(QFile::exists(call.request.filePath())) << "the receiving side still has time to read it";
    (*clock)->advance(1000);
    EXPECT_FALSE(QFile::exists(call.request.filePath()));
}

TEST_F(MapShareTest, ADismissedShareRemovesThePictureAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(open(QSize(1280, 720)));
    // A dismissed result makes the export delete its file straight away instead of after the
    // delay.
    sheet->result = ShareResult{ShareStatus::dismissed, QString()};
    ui_input::click(shareButton());
    letExportRun();
    ASSERT_TRUE(ui_input::spinUntil([&] { return !page->state()->isSharingMap; }));
    ASSERT_EQ(sheet->calls.size(), 1);
    // (1280 + 23) × 3 = 3909, since a 1280-wide map is held at ratio 3.0.
    EXPECT_EQ(QImage::fromData(sheet->calls.front().bytes, "PNG").width(), (1280 + 23) * 3);
    EXPECT_TRUE(mapFiles().isEmpty());
    EXPECT_EQ(snack(), QStringLiteral("Share cancelled"));
}

TEST_F(MapShareTest, APageClosedMidExportLeavesNoFile)
{
    ASSERT_NO_FATAL_FAILURE(open(QSize(1280, 720)));
    ui_input::click(shareButton());
    ASSERT_TRUE(map_export::busy());
    // Destroys the page and its map while the export is still waiting.
    host.reset();
    letExportRun();
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_TRUE(mapFiles().isEmpty());
    // busy() must clear even when the export is abandoned.
    EXPECT_FALSE(map_export::busy()) << "the next export may start";
}

} // namespace
