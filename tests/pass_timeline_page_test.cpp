/*
 * Drives the pass timeline page end to end. Passes are built through the same transform the
 * service client uses, and the page is opened in a shown 1000×700 window. Exports go through a
 * recording share sheet; each test then inspects the saved PNG, the snack bar text and how long
 * the temporary file lives. A fake clock at 14:30:12 UTC sets the export file name and drives the
 * timed cleanup, so advancing it replaces real waiting. Pixel checks rely on the chart layout the
 * cases encode: rows 40 pixels tall from y 50, and bars at x 150 plus 300 per hour.
 */
#include "pass_timeline_page.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "globaldata.h"
#include "globallables.h"
#include "n2yo_service.h"
#include "platform/folders.h"
#include "support/aged_file.h"
#include "support/fake_clock.h"
#include "support/recording_share_sheet.h"
#include "support/test_support.h"
#include "widgets/app_snackbar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

namespace pass_timeline_page_test_detail {

// 2026-03-05 12:00 local (tests run in UTC).
const QDateTime windowStart(QDate(2026, 3, 5), QTime(12, 0));

// A pass as the N2YO client writes it, starting minutes after the window start.
PassRecord makePass(const QString &satellite, double startMinutes, double lengthMinutes, double maxEl)
{
    // Minutes become whole seconds from the window start. The end is start plus length and maxUTC
    // is their midpoint; the azimuths are fixed, so only the name, times and maxEl vary.
    const qint64 start = windowStart.toSecsSinceEpoch() + qint64(startMinutes * 60);
    const qint64 end = start + qint64(lengthMinutes * 60);
    nlohmann::ordered_json item = {{"startUTC", start}, {"endUTC", end}, {"maxUTC", (start + end) / 2},
                                   {"startAz", 10.0},  {"maxAz", 90.0}, {"endAz", 170.0},
                                   {"maxEl", maxEl}};
    // The transform's result is dereferenced without a check, so every pass built here must be one
    // the transform accepts.
    return *N2YOService::transformN2YOPass(item, satellite);
}

// A 24 h window: AO-91 with 2 passes (first seen), then SO-50 and ISS with 5
// each, and one pass without a name. Bars start on the hour (x = 150 + 300 h).
QList<PassRecord> dayOfThree()
{
    QList<PassRecord> passes;
    // AO-91 is pushed first, so it is the first satellite seen even though it ends with the fewest
    // passes and the last row.
    passes << makePass("AO-91", 2 * 60, 20, 60);
    for (int h : {1, 4, 7, 13, 19})
        passes << makePass("SO-50", h * 60, 15, 35);
    for (int h : {3, 6, 9, 15, 21})
        passes << makePass("ISS", h * 60, 12, 10);
    passes << makePass("AO-91", 10 * 60, 12, 20);
    // The empty name adds to the total of 13 passes but gets no row.
    PassRecord unnamed = makePass("", 5 * 60, 10, 40);
    passes << unnamed;
    return passes;
}

// A 72 h window with twenty satellites; satellite i has 20 - i passes, so the
// rows keep their order of first appearance.
QList<PassRecord> threeDaysOfTwenty()
{
    // Satellite i (counted from 0) gets 20 - i passes, 3 hours apart and offset by i % 3 hours.
    // Peak elevation starts at 5 and rises by 4 per pass. Names are padded to two digits, SAT-01
    // to SAT-20.
    QList<PassRecord> passes;
    for (int i = 0; i < 20; ++i)
        for (int n = 0; n < 20 - i; ++n)
            passes << makePass(QStringLiteral("SAT-%1").arg(i + 1, 2, 10, QLatin1Char('0')), (n * 3 + i % 3) * 60, 14,
                               5.0 + 4 * n);
    return passes;
}

// Compares red, green and blue within the tolerance and ignores alpha; the tolerance absorbs small
// channel shifts in painted pixels.
bool near(QColor actual, QRgb expected, int tolerance = 6)
{
    const QColor e = QColor::fromRgba(expected);
    return std::abs(actual.red() - e.red()) <= tolerance && std::abs(actual.green() - e.green()) <= tolerance
        && std::abs(actual.blue() - e.blue()) <= tolerance;
}

// The chart painted at scale into a small image showing only region (logical pixels).
QImage paintRegion(const PassTimelinePageState &state, const QDateTime &end, QRectF region, double scale)
{
    // Paints the full canvas with a fresh TimelinePainter, scaled and translated so only region
    // lands in the image. For example, a 20×40 region at scale 4 gives an 80×160 image, and its
    // pixel (x, y) shows logical point region.topLeft() + (x, y) / 4.
    TimelinePainter painter(state.passesBySatellite, state.satelliteColors, windowStart, end);
    QImage image((region.size() * scale).toSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(scale, scale);
    p.translate(-region.topLeft());
    painter.paint(p, pass_timeline_page::canvasSize(windowStart, end, int(state.passesBySatellite.size())));
    return image;
}

// One parameter set for the export test: the pass generator, window length, expected row count and
// canvas size, and one bar to probe.
struct TimelineCase {
    const char *name;
    QList<PassRecord> (*passes)();
    int hours;
    int rows;
    QSize canvas;
    // One bar to check: its row, its start hour and its fill.
    int barRow;
    int barHour;
    QRgb barFill;
    // The expected outline colour, which is the satellite's row colour and not the bar's elevation
    // fill.
    QRgb rowColor;
};

} // namespace pass_timeline_page_test_detail

using namespace pass_timeline_page_test_detail;

// Each test gets a fresh temporary root for the app folders, a fake clock, share doubles and a
// 1000×700 host window. The page is held by a QPointer, so a test that deletes it mid-export
// leaves it null, and TearDown's delete then does nothing.
class PassTimelinePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The colour and text expectations depend on these process-wide settings, so they are
        // reset for every test.
        GlobalData::darkModeEnabled = false;
        GlobalData::languageCode = QStringLiteral("en");
        // Points the app folders into the per-test root, so the temporary and documents folders
        // disappear with it.
        folders::setRootForTests(root.path());
        window.resize(1000, 700);
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        AppSnackBarHost::install(&window);
        window.show();
    }
    void TearDown() override
    {
        delete page.data();
        folders::setRootForTests(QString());
    }

    PassTimelinePage *open(QList<PassRecord> passes, int hours)
    {
        page = new PassTimelinePage(std::move(passes), QStringLiteral("JO65ha"), windowStart,
                                    windowStart.addSecs(qint64(hours) * 3600), &window);
        window.layout()->addWidget(page);
        // Lets pending layout and show events run, so the chart view has its size before any test
        // measures it.
        QCoreApplication::processEvents();
        return page;
    }

    QString snackText() const
    {
        // An empty string means no snack bar is up.
        AppSnackBarView *bar = AppSnackBarHost::nearest(&window)->currentBar();
        return bar ? bar->message() : QString();
    }

    QString tempDir() const { return folders::temporaryDir(); }

    QStringList tempFiles() const { return QDir(tempDir()).entryList(QDir::Files); }

    QTemporaryDir root;
    // The time stamped into export file names, and the origin for every clock->advance below.
    ScopedFakeClock clock{QDateTime(QDate(2026, 3, 5), QTime(14, 30, 12), Qt::UTC).toMSecsSinceEpoch()};
    ScopedShareDoubles shareDoubles;
    QWidget window;
    QPointer<PassTimelinePage> page;
};

class PassTimelineExportTest : public PassTimelinePageTest, public ::testing::WithParamInterface<TimelineCase> {};

// Shares one PNG of the whole chart, named from the fake clock and saved in the temporary folder,
// with its longer side scaled to 4096 pixels. For day_of_three the 7700×220 canvas gives a ratio
// of 4096/7700, about 0.532, so the picture is 4096 by qRound(117.03) = 117. For twenty rows,
// 22100×900 gives a height of 167.
TEST_P(PassTimelineExportTest, SharesThePictureOfTheWholeChart)
{
    const TimelineCase &c = GetParam();
    auto sheet = RecordingShareSheet::install();
    // A success with no message, which leads to the Timeline shared text checked below.
    sheet->result = {ShareStatus::success, QString()};
    open(c.passes(), c.hours);
    ASSERT_EQ(int(page->state().passesBySatellite.size()), c.rows);
    EXPECT_EQ(page->chartView()->size(), c.canvas);

    // The export runs to completion here, so the share call and the snack bar are settled before
    // the checks.
    runTask(page->exportTimeline());

    ASSERT_EQ(sheet->calls.size(), 1);
    const RecordingShareSheet::Call &call = sheet->calls.first();
    EXPECT_EQ(QFileInfo(call.request.filePath()).fileName(), QStringLiteral("pelorin_pass_timeline_20260305_143012.png"));
    EXPECT_EQ(QFileInfo(call.request.filePath()).absolutePath(), QFileInfo(tempDir()).absoluteFilePath());
    EXPECT_EQ(call.request.subject, QStringLiteral("Satellite Pass Timeline"));
    EXPECT_TRUE(call.request.text.isEmpty());
    ASSERT_TRUE(call.fileExisted);

    // The whole chart, its longer side 4096 pixels.
    const QImage picture = QImage::fromData(call.bytes, "PNG");
    ASSERT_FALSE(picture.isNull());
    const double ratio = pass_timeline_page::timelineExportPixelRatio(QSizeF(c.canvas));
    EXPECT_DOUBLE_EQ(ratio, 4096.0 / c.canvas.width());
    EXPECT_EQ(picture.width(), 4096);
    EXPECT_EQ(picture.height(), qRound(c.canvas.height() * ratio));

    // The checked bar sits in its row in its elevation colour; the row above is empty there.
    auto at = [&](double x, double y) { return picture.pixelColor(int(x * ratio), int(y * ratio)); };
    // Hour 2 gives a bar start of x 750.
    const double barStart = 150 + 300.0 * c.barHour;
    // Near the bar's start: clear of its outline and of its centred label.
    const double barX = barStart + 8;
    // Row 2 spans y 130 to 170, so rowTop + 20 is its middle.
    const double rowTop = 50 + 40.0 * c.barRow;
    EXPECT_TRUE(near(at(barX, rowTop + 20), c.barFill)) << at(barX, rowTop + 20).name().toStdString();
    if (c.barRow > 0) {
        // Twenty pixels above the row top is the middle of the previous row, which has no bar at
        // this x in either case. So even with a loose tolerance it must not match this fill.
        const QColor above = at(barX, rowTop - 20);
        EXPECT_FALSE(near(above, c.barFill, 20)) << above.name().toStdString();
    }
    // Light ground at the far corner, outside every row.
    EXPECT_TRUE(near(at(c.canvas.width() - 2, c.canvas.height() - 2), 0xFFE3F2FD, 12));

    // The bar's outline is drawn in the row's colour (painted large to see a 1-pixel line).
    const QImage edge = paintRegion(page->state(), page->windowEnd(), QRectF(barStart - 10, rowTop, 20, 40), 4);
    // (10 - 0) * 4 - 1 = 39 is the last pixel left of the edge, which the outline stroke covers.
    EXPECT_TRUE(near(edge.pixelColor(int((10 - 0) * 4) - 1, 20 * 4), c.rowColor))
        << edge.pixelColor(39, 80).name().toStdString();

    // After a successful share the page reports it, leaves the exporting state and shows its share
    // button again.
    EXPECT_EQ(snackText(), QStringLiteral("Timeline shared"));
    EXPECT_FALSE(page->state().isExporting);
    EXPECT_TRUE(page->shareButton()->isVisibleTo(page));
    // Deleted 15 s after the share, not before.
    clock->advance(14000);
    EXPECT_TRUE(QFileInfo::exists(call.request.filePath()));
    clock->advance(1000);
    EXPECT_FALSE(QFileInfo::exists(call.request.filePath()));
}

// Canvas width is 300 per hour plus 500, so 24 h gives 7700 and 72 h gives 22100. Height is 100
// plus 40 per row, so 3 rows give 220 and 20 rows give 900. Each case's name becomes the test
// suffix.
INSTANTIATE_TEST_SUITE_P(
    Windows, PassTimelineExportTest,
    ::testing::Values(
        // Row 2 is AO-91 (fewest passes): its 60° pass at hour 2, blue (first seen).
        TimelineCase{"day_of_three", dayOfThree, 24, 3, QSize(7700, 220), 2, 2, 0xFFA5D6A7, 0xFF1E88E5},
        // Row 15 is SAT-16, the sixteenth colour (blue again); its first pass at hour 0 peaks at 5°.
        TimelineCase{"three_days_of_twenty", threeDaysOfTwenty, 72, 20, QSize(22100, 900), 15, 0, 0xFFEF9A9A,
                     0xFF1E88E5}),
    [](const auto &info) { return std::string(info.param.name); });

// Rows are sorted by pass count, most first, while colours follow first appearance in the input.
// AO-91 is first seen, so it takes the first colour even though it sits in the last row. SO-50 and
// ISS tie at five passes and keep the order in which they were first seen.
TEST_F(PassTimelinePageTest, RowsFollowPassCountsAndColoursFollowFirstAppearance)
{
    open(dayOfThree(), 24);
    const TimelineRows &rows = page->state().passesBySatellite;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first, QStringLiteral("SO-50"));
    EXPECT_EQ(rows[1].first, QStringLiteral("ISS"));
    EXPECT_EQ(rows[2].first, QStringLiteral("AO-91"));
    EXPECT_EQ(page->state().satelliteColors.value("AO-91"), QColor::fromRgba(0xFF1E88E5));
    EXPECT_EQ(page->state().satelliteColors.value("SO-50"), QColor::fromRgba(0xFF43A047));
    EXPECT_EQ(page->state().satelliteColors.value("ISS"), QColor::fromRgba(0xFFFB8C00));
    // Both window ends appear as day/month/two-digit year with 24-hour time.
    EXPECT_EQ(page->titleText(), QStringLiteral("Pass Timeline 05/03/26 12:00 - 06/03/26 12:00"));
    // The unnamed pass counts in "Passes" but has no row.
    const QList<QLabel *> labels = page->findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *l : labels)
        texts << l->text();
    // 13 is the total pass count, the unnamed pass included, and 3 is the number of rows.
    EXPECT_TRUE(texts.contains(QStringLiteral("13")));
    EXPECT_TRUE(texts.contains(QStringLiteral("3")));
    EXPECT_TRUE(texts.contains(QStringLiteral("JO65ha")));
}

// Colours are handed out in order of first appearance and wrap around: SAT-15 has its own colour,
// and SAT-16 gets the same colour as the first satellite. With counts falling 20, 19, and so on,
// row index 15 is SAT-16.
TEST_F(PassTimelinePageTest, SixteenthSatelliteTakesTheFirstColourAgain)
{
    PassTimelinePageState state;
    state.organizePassesBySatellite(threeDaysOfTwenty());
    EXPECT_EQ(state.satelliteColors.value("SAT-16"), QColor::fromRgba(0xFF1E88E5));
    EXPECT_EQ(state.satelliteColors.value("SAT-15"), QColor::fromRgba(0xFF6D4C41));
    EXPECT_EQ(state.passesBySatellite[15].first, QStringLiteral("SAT-16"));
}

// Dismissing the share deletes the file at once and reports Export cancelled. While the sheet is
// open the page is exporting and its share button is hidden. An unavailable sheet leaves the file
// in place even a minute later. The second export runs 5 s later, so its timestamped name differs.
TEST_F(PassTimelinePageTest, DismissedShareDeletesAtOnceAndUnavailableLeavesTheFile)
{
    auto sheet = RecordingShareSheet::install();
    open(dayOfThree(), 24);

    // While the share sheet is open the share button gives way to the progress ring.
    bool exportingDuringShare = false;
    bool buttonHiddenDuringShare = false;
    // Runs inside the share call, so it sees the page in the middle of its export.
    sheet->answer = [&](const ShareRequest &) {
        exportingDuringShare = page->state().isExporting;
        buttonHiddenDuringShare = !page->shareButton()->isVisibleTo(page);
        return ShareResult{ShareStatus::dismissed, QString()};
    };
    runTask(page->exportTimeline());
    // Cleared so that later exports answer with sheet->result instead.
    sheet->answer = nullptr;
    EXPECT_TRUE(exportingDuringShare);
    EXPECT_TRUE(buttonHiddenDuringShare);
    ASSERT_EQ(sheet->calls.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(sheet->calls[0].request.filePath()));
    EXPECT_EQ(snackText(), QStringLiteral("Export cancelled"));
    EXPECT_FALSE(page->state().isExporting);

    sheet->result = {ShareStatus::unavailable, QString()};
    clock->advance(5000);
    runTask(page->exportTimeline());
    ASSERT_EQ(sheet->calls.size(), 2);
    clock->advance(60000);
    EXPECT_TRUE(QFileInfo::exists(sheet->calls[1].request.filePath()));
    EXPECT_FALSE(page->state().isExporting);
}

// Deleting the page from inside the share sheet leaves no snack bar. The shared file is still
// removed 15 s later.
TEST_F(PassTimelinePageTest, PageClosedDuringTheShareShowsNothingAndStillCleansUp)
{
    auto sheet = RecordingShareSheet::install();
    open(dayOfThree(), 24);
    sheet->answer = [this](const ShareRequest &) {
        delete page.data();
        return ShareResult{ShareStatus::success, QString()};
    };
    // The export is started through a second pointer, because the deletion nulls page itself.
    QPointer<PassTimelinePage> p = page;
    runTask(p->exportTimeline());
    EXPECT_TRUE(page.isNull());
    EXPECT_TRUE(snackText().isEmpty());
    clock->advance(15000);
    EXPECT_FALSE(QFileInfo::exists(sheet->calls[0].request.filePath()));
}

// Removing the temporary folder and putting a plain file at its path makes creating the export
// file fail. The share sheet is then never called and the storage message shows.
TEST_F(PassTimelinePageTest, UnwritableTemporaryFolderEndsInTheStorageMessage)
{
    auto sheet = RecordingShareSheet::install();
    open(dayOfThree(), 24);
    // A file where the folder should be: no export can be created there.
    QDir(tempDir()).removeRecursively();
    QFile blocker(root.path() + QStringLiteral("/tmp"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    runTask(page->exportTimeline());
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("Unable to save image file. Please check storage permissions"));
    EXPECT_FALSE(page->state().isExporting);
}

// Error text is matched against fragments in a fixed order. file_creation is checked before
// permission denied, so "file_creation: permission denied" gets the save message rather than the
// permission one. Both "no space left" and "storage full" get the storage-space message, and
// anything unmatched gets the generic text.
TEST(PassTimelineFailureMessages, FirstMatchingFragmentDecides)
{
    const std::pair<const char *, const char *> cases[] = {
        {"render_context", "Unable to generate timeline image. Please try again"},
        {"image_conversion", "Failed to create image. Please try again"},
        {"file_creation: permission denied", "Unable to save image file. Please check storage permissions"},
        {"permission denied", "Storage permission denied. Please enable storage access in Settings"},
        {"no space left", "Not enough storage space. Please free up some space and try again"},
        {"storage full", "Not enough storage space. Please free up some space and try again"},
        {"boom", "Export failed. Please try again."},
    };
    // The messages are localised, so English is set before comparing.
    GlobalData::languageCode = QStringLiteral("en");
    for (const auto &[error, message] : cases)
        EXPECT_EQ(pass_timeline_page::exportFailureMessage(QString::fromLatin1(error)), QString::fromUtf8(message))
            << error;
}

// Width is 300 per whole hour plus 500, and height is 100 plus 40 per row, so 6 h with 2 rows
// gives 2300×180. 90 minutes counts as 1 whole hour, which gives 800×140. The pixel ratio scales
// the longer side to 4096 but never goes above 5: an 800-wide canvas would need 5.12 and gets 5,
// and an empty size also gets 5.
TEST(PassTimelineGeometry, CanvasAndPixelRatio)
{
    EXPECT_EQ(pass_timeline_page::canvasSize(windowStart, windowStart.addSecs(6 * 3600), 2), QSizeF(2300, 180));
    EXPECT_EQ(pass_timeline_page::wholeHours(windowStart, windowStart.addSecs(90 * 60)), 1);
    EXPECT_EQ(pass_timeline_page::canvasSize(windowStart, windowStart.addSecs(90 * 60), 1), QSizeF(800, 140));
    EXPECT_DOUBLE_EQ(pass_timeline_page::timelineExportPixelRatio(QSizeF(800, 140)), 5.0);
    EXPECT_DOUBLE_EQ(pass_timeline_page::timelineExportPixelRatio(QSizeF(7700, 220)), 4096.0 / 7700);
    EXPECT_DOUBLE_EQ(pass_timeline_page::timelineExportPixelRatio(QSizeF()), 5.0);
}

// The page's static readers work like pass_readers on a transformed pass, which keeps its track
// under pass. A track of only zero elevations gives no peak and hides max_elevation; once pass is
// erased, the flat key is read. An aos that does not parse gives no start while a valid los still
// gives an end, and a numeric satellite gives an empty name.
TEST(PassTimelineReaders, ReadTheFirstPresentKeyAndTheTrack)
{
    PassRecord p = makePass("AO-91", 0, 10, 47.3);
    EXPECT_EQ(PassTimelinePageState::getSatelliteName(p), QStringLiteral("AO-91"));
    EXPECT_EQ(*PassTimelinePageState::getMaxElevation(p), 47.3);
    EXPECT_EQ(*PassTimelinePageState::getPassStartTime(p), windowStart);

    // Only zero elevations in the track: no value, the flat keys are not consulted.
    PassRecord flat = makePass("AO-91", 0, 10, 0);
    flat["max_elevation"] = 55.0;
    EXPECT_FALSE(PassTimelinePageState::getMaxElevation(flat));
    flat.erase("pass");
    EXPECT_EQ(*PassTimelinePageState::getMaxElevation(flat), 55.0);

    PassRecord nested = {{"satellite", {{"name", "RS-44"}}}, {"aos", "not a time"}, {"los", "2026-03-05T13:00:00Z"}};
    EXPECT_EQ(PassTimelinePageState::getSatelliteName(nested), QStringLiteral("RS-44"));
    EXPECT_FALSE(PassTimelinePageState::getPassStartTime(nested));
    EXPECT_TRUE(PassTimelinePageState::getPassEndTime(nested));
    EXPECT_TRUE(PassTimelinePageState::getSatelliteName({{"satellite", 7}}).isEmpty());
}

// Bars run on whole minutes at 5 pixels per minute. The pass 30 s in starts at x 150, and its 5
// minutes run to x 175. A 25-pixel bar gets no label, while the 30-pixel SO-50 bar in row 1 does.
TEST(PassTimelineBars, WholeMinutesAndTheLabelThreshold)
{
    // A pass 30 s after the window start is drawn from x = 150; 5 minutes gives a
    // 25-pixel bar without a label, 6 minutes gets one.
    QList<PassRecord> passes{makePass("AO-91", 0.5, 5, 60), makePass("SO-50", 60, 6, 60)};
    PassTimelinePageState state;
    state.organizePassesBySatellite(passes);
    const QDateTime end = windowStart.addSecs(2 * 3600);
    const QImage row0 = paintRegion(state, end, QRectF(140, 50, 40, 40), 4);
    EXPECT_FALSE(near(row0.pixelColor(4 * 9, 4 * 20), 0xFFA5D6A7, 20)); // before x = 150: no bar
    EXPECT_TRUE(near(row0.pixelColor(4 * 12, 4 * 20), 0xFFA5D6A7));
    EXPECT_TRUE(near(row0.pixelColor(4 * 33, 4 * 20), 0xFFA5D6A7));  // x = 173: still in the bar
    EXPECT_FALSE(near(row0.pixelColor(4 * 37, 4 * 20), 0xFFA5D6A7, 20)); // x = 177: past its end at 175
    // No label in the 25-pixel bar: its middle is plain fill.
    EXPECT_TRUE(near(row0.pixelColor(4 * 22, 4 * 20), 0xFFA5D6A7));
    // The 30-pixel bar of row 1 (x 450..480) carries dark label text in its middle.
    const QImage row1 = paintRegion(state, end, QRectF(450, 90, 30, 40), 4);
    // Counts pixels with lightness below 100; more than 10 of them means label text was drawn.
    int darkPixels = 0;
    for (int x = 0; x < row1.width(); ++x)
        for (int y = 0; y < row1.height(); ++y)
            darkPixels += row1.pixelColor(x, y).lightness() < 100 ? 1 : 0;
    EXPECT_GT(darkPixels, 10);
}

// Opening the page deletes only regular files in the temporary folder whose names have the
// timeline prefix and a .png suffix and that are at least 60 minutes old. The 60- and 90-minute
// pictures go and the 59-minute one stays. The pass-list picture, the .txt file, the symlink, the
// directory with a matching name, and everything in the documents folder are kept.
TEST_F(PassTimelinePageTest, OpeningRemovesOnlyTimelinePicturesAnHourOld)
{
    const QDateTime now = Clock::instance().nowUtc();
    auto makeFile = [](const QString &path, qint64 ageMinutes, const QDateTime &now) {
        EXPECT_TRUE(writeFileModifiedAt(path, now.addSecs(-ageMinutes * 60), "png")) << path.toStdString();
    };
    const QString tmp = tempDir();
    const QString docs = folders::documentsDir();
    makeFile(tmp + "/pelorin_pass_timeline_20260305_133012.png", 60, now);
    makeFile(tmp + "/pelorin_pass_timeline_20260305_130000.png", 90, now);
    makeFile(tmp + "/pelorin_pass_timeline_20260305_133112.png", 59, now);
    makeFile(tmp + "/pelorin_pass_list_20260305_120000.png", 180, now);
    makeFile(tmp + "/pelorin_pass_timeline_notes.txt", 180, now);
    makeFile(docs + "/pelorin_pass_timeline_20260301_120000.png", 600, now);
    makeFile(docs + "/target.png", 600, now);
    // A matching link pointing into the documents folder; neither the link nor its target may be
    // removed.
    QFile::link(docs + "/target.png", tmp + "/pelorin_pass_timeline_link.png");
    QDir(tmp).mkdir("pelorin_pass_timeline_folder.png");

    open(dayOfThree(), 24);

    // System is included so the symlink is listed even if its target is gone.
    QStringList left = QDir(tmp).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    left.sort();
    EXPECT_EQ(left.join(QLatin1Char(',')).toStdString(),
              "pelorin_pass_list_20260305_120000.png,pelorin_pass_timeline_20260305_133112.png,"
              "pelorin_pass_timeline_folder.png,pelorin_pass_timeline_link.png,pelorin_pass_timeline_notes.txt");
    EXPECT_TRUE(QFileInfo::exists(docs + "/pelorin_pass_timeline_20260301_120000.png"));
    EXPECT_TRUE(QFileInfo::exists(docs + "/target.png"));
}

// Repeated zooms by 1.5 stop at 4× and repeated zooms by 0.5 stop at 0.5×.
TEST_F(PassTimelinePageTest, WheelZoomStaysBetweenHalfAndFourTimes)
{
    open(dayOfThree(), 24);
    TimelineZoomView *zoom = page->zoomView();
    EXPECT_TRUE(zoom->transformationController().isIdentity());
    for (int i = 0; i < 40; ++i)
        zoom->zoomAt(QPointF(100, 100), 1.5);
    EXPECT_DOUBLE_EQ(zoom->scale(), 4.0);
    for (int i = 0; i < 40; ++i)
        zoom->zoomAt(QPointF(100, 100), 0.5);
    EXPECT_DOUBLE_EQ(zoom->scale(), 0.5);
    // Panning stops a margin beyond the chart's edge.
    zoom->setTransformationController(QTransform());
    zoom->panBy(QPointF(5000, 5000));
    EXPECT_DOUBLE_EQ(zoom->transformationController().dx(), pass_timeline_page::panMargin);
}

// A rebuild after a theme and language change keeps the current zoom transform and reads the title
// prefix again. For Arabic the page turns right-to-left while the chart view stays left-to-right.
// The globals are restored at the end for the tests that follow.
TEST_F(PassTimelinePageTest, RebuildKeepsPanAndZoomAndReReadsTexts)
{
    open(dayOfThree(), 24);
    page->zoomView()->zoomAt(QPointF(50, 50), 2.0);
    const QTransform zoomed = page->zoomView()->transformationController();
    GlobalData::darkModeEnabled = true;
    GlobalData::languageCode = QStringLiteral("ar");
    page->rebuild();
    EXPECT_EQ(page->zoomView()->transformationController(), zoomed);
    EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(page->zoomView()->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(page->titleText().startsWith(globallables::tr(LabelKey::timelineTitlePrefix, QStringLiteral("ar"))));
    GlobalData::darkModeEnabled = false;
    GlobalData::languageCode = QStringLiteral("en");
}

} // namespace
