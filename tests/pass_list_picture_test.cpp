/*
 * Tests the pass-list picture export: its text helpers, the export view and per-pass cards it
 * builds, and the asynchronous export that shows an overlay, waits renderWaitMs, captures the view
 * to a PNG in the temporary folder and hands it to the ShareSheet. The fixture gives each test its
 * own folder root, a fake clock started at pictureNowMs and replaceable share sheets. Tests drive
 * every wait, sheet delay and file removal by moving virtual time with clock->advance. Each export
 * coroutine is held in a TaskProbe, which reports whether it has finished and the message it
 * returned.
 */
#include "pass_list_picture.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "globallables.h"
#include "n2yo_service.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/share_sheet.h"
#include "support/fake_clock.h"
#include "support/recording_share_sheet.h"
#include "support/scoped_time_zone.h"
#include "support/test_support.h"
#include "widgets/azimuth_compass.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <stdexcept>

namespace {

namespace pass_list_picture_test_detail {

using Json = nlohmann::ordered_json;
using Pairs = QList<std::pair<QString, QString>>;

// 2026-03-05T12:00:00Z.
constexpr qint64 pictureNowMs = 1772712000000;

// Builds a PassRecord the way live data arrives, by feeding an N2YO-style JSON item through
// N2YOService::transformN2YOPass. It relies on the transform accepting the item, because the
// result is dereferenced without a check.
PassRecord picturePass(const QString &sat, qint64 startUtc, qint64 endUtc, double startAz, double maxEl, double endAz)
{
    // maxUTC is always five minutes after AOS and maxAz is fixed at 100, since no test reads
    // either; only the azimuths, elevation and times vary.
    const Json item{{"startUTC", startUtc}, {"endUTC", endUtc}, {"maxUTC", startUtc + 300}, {"startAz", startAz},
                    {"maxAz", 100.0},       {"maxEl", maxEl},   {"endAz", endAz}};
    return *N2YOService::transformN2YOPass(item, sat);
}

// 14:30:12Z - 14:42:40Z today, 23:30:00Z - 23:41:05Z tomorrow, 16:00:00Z - 16:08:20Z today.
QList<PassRecord> pictureThreePasses(const QString &sat)
{
    // The list is deliberately not in time order. Against pictureNowMs (1772712000 s), the passes
    // start 9012 s, 127800 s and 14400 s later, which the chip test expects as "2h 30m", "1d 11h"
    // and "4h 0m". The first pass lasts 1772721760 - 1772721012 = 748 s, shown as "12m 28s".
    return {picturePass(sat, 1772721012, 1772721760, 311.2, 47.5, 118.3),
            picturePass(sat, 1772839800, 1772840465, 337.5, 62.0, 22.4),
            picturePass(sat, 1772726400, 1772726900, 200.0, 9.0, 100.0)};
}

// Answers after a delay of virtual time, or throws.
class DelayedPictureShareSheet : public ShareSheet {
public:
    // Records the request before any delay or failure, so a call that throws is still counted. It
    // then waits on the shared virtual clock, which lets a test act while the panel is still open.
    QCoro::Task<ShareResult> share(ShareRequest request) override
    {
        calls.append(request);
        // With no delay the answer is given without suspending, so the export finishes within the
        // same advance.
        if (delayMs > 0)
            co_await Clock::instance().sleep(delayMs);
        if (fail)
            throw std::runtime_error("share panel crashed");
        // The raw text is always empty, so a success here carries no saved path.
        ShareResult answer{status, QString()};
        co_return answer;
    }

    qint64 delayMs = 0;
    ShareStatus status = ShareStatus::success;
    bool fail = false;
    QList<ShareRequest> calls;
};

// Returns a placeholder naming the missing label instead of dereferencing null, so a missing
// widget shows up as a readable mismatch in the expectation.
QString pictureLabelText(const QWidget *root, const char *name)
{
    const auto *label = root->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// The detail pairs of a card, line by line.
QList<Pairs> pictureDetailLines(const QWidget *card)
{
    QList<Pairs> lines;
    // findChildren searches the whole tree. Each exportDetailLine becomes one list of the label
    // and value properties of its exportDetailRow children, in the order Qt returns them.
    for (const QWidget *line : card->findChildren<QWidget *>(QStringLiteral("exportDetailLine"))) {
        Pairs pairs;
        for (const QWidget *row : line->findChildren<QWidget *>(QStringLiteral("exportDetailRow")))
            pairs.append({row->property("label").toString(), row->property("value").toString()});
        lines.append(pairs);
    }
    return lines;
}

// Flattens the pairs into one string so that a failed EXPECT_EQ prints both sides legibly; gtest
// cannot print QList of QString pairs on its own.
std::string showPairs(const Pairs &pairs)
{
    QStringList out;
    for (const auto &[label, value] : pairs)
        out << label + QLatin1Char(' ') + value;
    return out.join(QStringLiteral(" | ")).toStdString();
}

class PassListPictureTest : public ::testing::Test {
protected:
    // Points folders at this test's own temporary directory, so exported files and the tempFiles()
    // checks never see another run's files. The page is a child of a shown window, and overlays
    // are looked for under that window.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folders::setRootForTests(root.path());
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        page = new QWidget(window.get());
        page->resize(400, 300);
        window->show();
    }
    void TearDown() override
    {
        // The window, with the page and any overlay, is destroyed before the folder root is
        // cleared.
        window.reset();
        folders::setRootForTests(QString());
    }

    // The window starts 2026-03-05 12:00 local and lasts 6 hours. The header test expects its end
    // six hours later, for example 14:30 becoming 20:30.
    pass_list_picture::ExportInput input(const QString &field, QList<PassRecord> passes) const
    {
        pass_list_picture::ExportInput in;
        in.passes = std::move(passes);
        in.satelliteFieldText = field;
        in.windowStartLocal = QDateTime(QDate(2026, 3, 5), QTime(12, 0));
        in.durationHours = 6;
        return in;
    }

    // Starts an export and lets its 500 ms wait pass.
    std::unique_ptr<TaskProbe<QString>> start(pass_list_picture::ExportInput in, std::optional<QRect> origin = {})
    {
        // The probe must take the coroutine at once. Advancing by renderWaitMs then ends the
        // render wait, so with a sheet that answers immediately the probe is already done on
        // return.
        auto probe = std::make_unique<TaskProbe<QString>>(
            pass_list_picture::exportPassListPicture(std::move(in), page, origin));
        clock->advance(pass_list_picture::renderWaitMs);
        return probe;
    }

    QString tempPath(const QString &name) const { return folders::temporaryDir() + QLatin1Char('/') + name; }
    QStringList tempFiles() const { return QDir(folders::temporaryDir()).entryList(QDir::Files); }
    // An empty list when the window has been reset, so tests may call this after destroying it.
    QList<QWidget *> overlays() const
    {
        return window ? window->findChildren<QWidget *>(QLatin1String(pass_list_picture::overlayObjectName))
                      : QList<QWidget *>();
    }

    // Members are destroyed in reverse order: page, window, share doubles, clock and finally the
    // temporary directory.
    QTemporaryDir root;
    ScopedFakeClock clock{pictureNowMs};
    ScopedShareDoubles restoreSheets;
    std::unique_ptr<QWidget> window;
    // A QPointer, so it turns null when the window deletes it or a test deletes it directly.
    QPointer<QWidget> page;
};

} // namespace pass_list_picture_test_detail

using namespace pass_list_picture_test_detail;

// Only a count of 1 takes the singular "Pass".
TEST(PassListPictureTexts, CountsNamesAndMessages)
{
    EXPECT_EQ(pass_list_picture::passCountText(1), QStringLiteral("1 Pass"));
    EXPECT_EQ(pass_list_picture::passCountText(2), QStringLiteral("2 Passes"));
    EXPECT_EQ(pass_list_picture::passCountText(11), QStringLiteral("11 Passes"));

    const QDateTime at(QDate(2026, 3, 5), QTime(14, 30, 12));
    // Names are "pelorin_passes_", the satellite text, then yyyyMMdd_HHmmss. In the second case "
    // (" becomes one underscore and the closing parenthesis is dropped.
    EXPECT_EQ(pass_list_picture::fileName(QStringLiteral("AO-91"), at),
              QStringLiteral("pelorin_passes_AO-91_20260305_143012.png"));
    EXPECT_EQ(pass_list_picture::fileName(QStringLiteral("HADES-ICM (SO-125)"), at),
              QStringLiteral("pelorin_passes_HADES-ICM_SO-125_20260305_143012.png"));
    // A typed name never leads out of the temporary folder.
    EXPECT_EQ(pass_list_picture::fileName(QStringLiteral("../../ETC"), at),
              QStringLiteral("pelorin_passes_.._.._ETC_20260305_143012.png"));

    // Only "render_context" and "image_conversion" have their own texts. Every other error,
    // including an OS message and an empty string, falls back to the share failure text.
    const std::vector<std::pair<QString, QString>> failures = {
        {"render_context", "Unable to generate image. Please try again"},
        {"image_conversion", "Failed to create image. Please try again"},
        {"file_creation", "Failed to share image"},
        {"Permission denied", "Failed to share image"},
        {"", "Failed to share image"},
    };
    for (const auto &[error, message] : failures)
        EXPECT_EQ(pass_list_picture::failureMessage(error), message) << error.toStdString();
}

TEST_F(PassListPictureTest, HeaderShowsTitleCountAndWindow)
{
    struct Case {
        qsizetype passes;
        std::optional<QDateTime> start;
        const char *count;
        const char *startText;
        const char *endText;
    };
    // The second case crosses a year: Dec 31 22:00 plus 6 h is Jan 01 04:00. A missing window
    // start shows "N/A" for both ends.
    const std::vector<Case> cases = {
        {1, QDateTime(QDate(2026, 3, 5), QTime(14, 30)), "1 Pass", "Mar 05, 2026 14:30", "Mar 05, 2026 20:30"},
        {2, QDateTime(QDate(2026, 12, 31), QTime(22, 0)), "2 Passes", "Dec 31, 2026 22:00", "Jan 01, 2027 04:00"},
        {3, std::nullopt, "3 Passes", "N/A", "N/A"},
    };
    for (const Case &c : cases) {
        // The typed text " ao-91 " becomes the title "AO-91", which shows it is trimmed and
        // uppercased. mid takes the first c.passes passes, and the card count must match.
        auto in = input(QStringLiteral(" ao-91 "), pictureThreePasses("AO-91").mid(0, c.passes));
        in.windowStartLocal = c.start;
        std::unique_ptr<QWidget> view(pass_list_picture::buildExportView(in));
        EXPECT_EQ(pictureLabelText(view.get(), "exportTitle"), QStringLiteral("AO-91 Pass Summary"));
        EXPECT_EQ(pictureLabelText(view.get(), "exportPassCount"), QLatin1String(c.count));
        EXPECT_EQ(pictureLabelText(view.get(), "startUtcValue"), QLatin1String(c.startText));
        EXPECT_EQ(pictureLabelText(view.get(), "endUtcValue"), QLatin1String(c.endText));
        // The export date is the fake clock's now, not the window start.
        EXPECT_EQ(pictureLabelText(view.get(), "exportDateValue"), QStringLiteral("Mar 05, 2026 12:00"));
        EXPECT_EQ(pictureLabelText(view.get(), "exportFooterText"), QStringLiteral("Generated by Pelorin"));
        EXPECT_EQ(view->findChildren<QWidget *>(QStringLiteral("exportPassCard")).size(), c.passes);
        EXPECT_EQ(view->width(), 600);
        EXPECT_EQ(view->layoutDirection(), Qt::LeftToRight);
    }
}

TEST_F(PassListPictureTest, TypedSatelliteIsShownAsPlainText)
{
    // Markup typed into the satellite field must not turn into rich text (or load images) in a shared picture.
    std::unique_ptr<QWidget> view(pass_list_picture::buildExportView(
        input(QStringLiteral("<img src=\"/etc/x.png\">sat"), pictureThreePasses("SAT"))));
    const auto *title = view->findChild<QLabel *>(QStringLiteral("exportTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    // The markup is uppercased along with the name, but it stays literal text.
    EXPECT_EQ(title->text(), QStringLiteral("<IMG SRC=\"/ETC/X.PNG\">SAT Pass Summary"));
    for (const QLabel *label : view->findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

TEST_F(PassListPictureTest, WindowIsShownInUtcAndExportDateInLocalTime)
{
    const ScopedTimeZone zone("Asia/Kathmandu"); // UTC+05:45
    auto in = input(QStringLiteral("AO-91"), pictureThreePasses("AO-91"));
    in.windowStartLocal = QDateTime(QDate(2026, 3, 5), QTime(14, 30));
    in.durationHours = 24;
    std::unique_ptr<QWidget> view(pass_list_picture::buildExportView(in));
    // 14:30 local at UTC+05:45 is 08:45 UTC. The 24 h window ends Mar 06 08:45 UTC, and now
    // (12:00Z) is shown locally as 17:45.
    EXPECT_EQ(pictureLabelText(view.get(), "startUtcValue"), QStringLiteral("Mar 05, 2026 08:45"));
    EXPECT_EQ(pictureLabelText(view.get(), "endUtcValue"), QStringLiteral("Mar 06, 2026 08:45"));
    EXPECT_EQ(pictureLabelText(view.get(), "exportDateValue"), QStringLiteral("Mar 05, 2026 17:45"));
}

TEST_F(PassListPictureTest, CardDetailLinesFollowTheSatellite)
{
    // The first three lines are the same for every satellite. Only the fourth line of frequencies
    // and the fifth line of extra downlinks depend on which satellite is named.
    const Pairs first = {{"Date:", "05-03-2026"}, {"Duration:", "12m 28s"}, {"Max Elev:", "47.5\u00B0"}};
    const Pairs second = {{"AOS UTC:", "14:30:12"}, {"LOS UTC:", "14:42:40"}};
    const Pairs third = {{"AOS Az:", "311.2\u00B0 NW"}, {"LOS Az:", "118.3\u00B0 SE"}};
    const struct {
        const char *sat;
        QList<Pairs> lines;
    } cases[] = {
        {"FOO-1", {first, second, third}},
        {"AO-91", {first, second, third, {{"TX:", "435.250 MHz"}, {"RX:", "145.960 MHz"}, {"Mode:", "FM"}, {"Tone:", "N/A"}}}},
        // Receive only: no unit after a missing uplink.
        {"SRMSAT", {first, second, third, {{"TX:", "N/A"}, {"RX:", "437.425 MHz"}, {"Mode:", "FM"}, {"Tone:", "N/A"}}}},
        {"ISS",
         {first, second, third,
          {{"TX:", "145.990 MHz"}, {"RX:", "437.800 MHz"}, {"Mode:", "FM"}, {"Tone:", "67.0"}},
          {{"SSTV:", "437.550 MHz"}, {"Digital:", "437.825 MHz"}}}},
    };
    for (const auto &c : cases) {
        const QString sat = QLatin1String(c.sat);
        std::unique_ptr<QWidget> card(
            pass_list_picture::buildExportPassCard(pictureThreePasses(sat).first(), 0, sat, QDateTime::fromMSecsSinceEpoch(pictureNowMs, Qt::UTC)));
        const QList<Pairs> lines = pictureDetailLines(card.get());
        ASSERT_EQ(lines.size(), c.lines.size()) << c.sat;
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_EQ(showPairs(lines[i]), showPairs(c.lines[i])) << c.sat << " line " << i + 1;
    }
}

TEST_F(PassListPictureTest, CardHeaderChips)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(pictureNowMs, Qt::UTC);
    const struct {
        int index;
        const char *grade;
        const char *until;
    } cases[] = {{0, "Good", "2h 30m"}, {1, "Excellent", "1d 11h"}, {2, "Poor", "4h 0m"}};
    const QList<PassRecord> passes = pictureThreePasses("AO-91");
    for (const auto &c : cases) {
        std::unique_ptr<QWidget> card(pass_list_picture::buildExportPassCard(passes.at(c.index), c.index, QStringLiteral("AO-91"), now));
        // Pass numbers are the index plus one.
        EXPECT_EQ(pictureLabelText(card.get(), "passNumberChip"), QStringLiteral("Pass #%1").arg(c.index + 1));
        EXPECT_EQ(pictureLabelText(card.get(), "qualityChip"), QLatin1String(c.grade));
        EXPECT_EQ(pictureLabelText(card.get(), "timeUntilChip"), QLatin1String(c.until));
        EXPECT_EQ(pictureLabelText(card.get(), "utcChip"), QStringLiteral("UTC Time"));
    }
    // A record naming no satellite is shown under the export satellite.
    PassRecord anonymous = passes.first();
    // With both satellite keys gone the card uses the name passed in. The property therefore reads
    // ISS, and ISS's five detail lines appear.
    anonymous.erase("satellite");
    anonymous.erase("satellite_name");
    std::unique_ptr<QWidget> card(pass_list_picture::buildExportPassCard(anonymous, 0, QStringLiteral("ISS"), now));
    EXPECT_EQ(card->property("satellite").toString(), QStringLiteral("ISS"));
    EXPECT_EQ(pictureDetailLines(card.get()).size(), 5);
}

TEST_F(PassListPictureTest, PassWithoutAzimuthsShowsNotAvailable)
{
    PassRecord pass = pictureThreePasses("AO-91").first();
    // Removing the "pass" key leaves the card with no azimuths to show.
    pass.erase("pass");
    std::unique_ptr<QWidget> card(
        pass_list_picture::buildExportPassCard(pass, 0, QStringLiteral("AO-91"), QDateTime::fromMSecsSinceEpoch(pictureNowMs, Qt::UTC)));
    // The degree sign and the compass slot are still printed around "N/A".
    EXPECT_EQ(showPairs(pictureDetailLines(card.get()).at(2)), showPairs({{"AOS Az:", "N/A\u00B0 N/A"}, {"LOS Az:", "N/A\u00B0 N/A"}}));
    // The compass has no meta-object of its own, so findChild cannot tell it apart.
    const AzimuthCompass *compass = nullptr;
    for (QWidget *w : card->findChildren<QWidget *>())
        if (const auto *c = dynamic_cast<const AzimuthCompass *>(w))
            compass = c;
    ASSERT_NE(compass, nullptr);
    // The card's compass is 40 px and is left without either azimuth rather than with a default.
    EXPECT_EQ(compass->compassSize(), 40);
    EXPECT_FALSE(compass->aosAz().has_value());
    EXPECT_FALSE(compass->losAz().has_value());
}

TEST_F(PassListPictureTest, CardDateIsLocalWhileTimesAreUtc)
{
    const ScopedTimeZone zone("Asia/Kathmandu"); // UTC+05:45
    std::unique_ptr<QWidget> card(pass_list_picture::buildExportPassCard(
        pictureThreePasses("AO-91").at(1), 1, QStringLiteral("AO-91"), QDateTime::fromMSecsSinceEpoch(pictureNowMs, Qt::UTC)));
    const QList<Pairs> lines = pictureDetailLines(card.get());
    // Pass 1's AOS is Mar 06 23:30Z, which is 05:15 on Mar 07 at UTC+05:45. The date follows local
    // time while the AOS and LOS times stay in UTC.
    EXPECT_EQ(lines.at(0).at(0).second, QStringLiteral("07-03-2026"));
    EXPECT_EQ(showPairs(lines.at(1)), showPairs({{"AOS UTC:", "23:30:00"}, {"LOS UTC:", "23:41:05"}}));
}

TEST_F(PassListPictureTest, SharedPictureIsRemovedFifteenSecondsAfterSuccess)
{
    auto sheet = RecordingShareSheet::install();
    // The origin rectangle is passed through unchanged to the share request.
    auto probe = start(input(QStringLiteral("iss"), pictureThreePasses("ISS")), QRect(5, 6, 10, 10));
    ASSERT_TRUE(probe->done());
    EXPECT_EQ(probe->value(), globallables::tr(LabelKey::snackImageShared));
    EXPECT_TRUE(overlays().isEmpty());

    ASSERT_EQ(sheet->calls.size(), 1);
    const auto &call = sheet->calls.first();
    // The name takes the trimmed, uppercased satellite and the capture time 12:00:00 on the fake
    // clock.
    const QString path = tempPath(QStringLiteral("pelorin_passes_ISS_20260305_120000.png"));
    EXPECT_EQ(call.request.filePath(), path);
    EXPECT_EQ(call.request.subject, QStringLiteral("ISS Pass Predictions - 3 Passes"));
    EXPECT_TRUE(call.request.text.isEmpty());
    EXPECT_EQ(call.request.origin, QRect(5, 6, 10, 10));
    // The recording sheet noted that the file was on disk when the request arrived, and kept its
    // bytes for decoding below.
    ASSERT_TRUE(call.fileExisted);

    // Three cards and the panels, drawn at three pixels per logical pixel.
    const QImage picture = QImage::fromData(call.bytes, "PNG");
    ASSERT_FALSE(picture.isNull());
    // The view is 600 logical pixels wide, and at three pixels per logical pixel that gives 1800.
    EXPECT_EQ(picture.width(), 1800);
    EXPECT_GT(picture.height(), 3 * 3 * 150);
    // Sampling on a 41 by 37 grid and requiring more than 20 colours shows that real content was
    // drawn, not a blank or one-colour fill.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 37)
        for (int x = 0; x < picture.width(); x += 41)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 20);

    // The file must survive until exactly deleteDelayMs after success: present one second before,
    // gone at the mark.
    clock->advance(pass_list_picture::deleteDelayMs - 1000);
    EXPECT_TRUE(QFile::exists(path));
    clock->advance(1000);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PassListPictureTest, ShareOutcomes)
{
    const struct {
        ShareStatus status;
        QString raw;
        QString message;
        bool kept;
    } cases[] = {
        {ShareStatus::success, QStringLiteral("pelorin:saved:/home/op/passes.png"),
         globallables::tr(LabelKey::snackSavedTo).replace(QStringLiteral("{path}"), QStringLiteral("/home/op/passes.png")),
         false},
        {ShareStatus::dismissed, QString(), globallables::tr(LabelKey::snackShareCancelled), false},
        {ShareStatus::unavailable, QString(), QString(), true},
    };
    auto sheet = RecordingShareSheet::install();
    for (const auto &c : cases) {
        sheet->result = {c.status, c.raw};
        auto probe = start(input(QStringLiteral("AO-91"), pictureThreePasses("AO-91")));
        ASSERT_TRUE(probe->done());
        EXPECT_EQ(probe->value(), c.message);
        const QString path = sheet->calls.last().request.filePath();
        EXPECT_TRUE(sheet->calls.last().fileExisted);
        if (c.status == ShareStatus::dismissed) {
            // Dismissal removes the file during the export itself, with no delay.
            EXPECT_FALSE(QFile::exists(path)); // at once
        }
        // The hour also moves the next case's capture time forward, so every case writes its own
        // file.
        clock->advance(3600000);
        EXPECT_EQ(QFile::exists(path), c.kept) << path.toStdString();
    }
}

TEST_F(PassListPictureTest, ExportsASecondApartGetTheirOwnFiles)
{
    auto sheet = RecordingShareSheet::install();
    sheet->result = {ShareStatus::unavailable, QString()};
    start(input(QStringLiteral("AO-91"), pictureThreePasses("AO-91")));
    // The first export is written at the end of its wait. The extra 500 ms plus the second
    // export's own wait put its capture into the next clock second, 12:00:01. Because the sheet is
    // unavailable, both files remain.
    clock->advance(500);
    start(input(QStringLiteral("AO-91"), pictureThreePasses("AO-91")));
    ASSERT_EQ(sheet->calls.size(), 2);
    EXPECT_EQ(QFileInfo(sheet->calls[0].request.filePath()).fileName(), QStringLiteral("pelorin_passes_AO-91_20260305_120000.png"));
    EXPECT_EQ(QFileInfo(sheet->calls[1].request.filePath()).fileName(), QStringLiteral("pelorin_passes_AO-91_20260305_120001.png"));
    EXPECT_EQ(tempFiles().size(), 2);
}

TEST_F(PassListPictureTest, OlderRemovalLeavesANewerPictureOfTheSameName)
{
    // Both exports are written within the same second, so they share a name.
    clock->setNow(pictureNowMs - 100);
    auto sheet = RecordingShareSheet::install();
    start(input(QStringLiteral("AO-91"), pictureThreePasses("AO-91")));
    start(input(QStringLiteral("AO-91"), pictureThreePasses("AO-91").mid(0, 1)));
    ASSERT_EQ(sheet->calls.size(), 2);
    const QString path = sheet->calls[1].request.filePath();
    ASSERT_EQ(sheet->calls[0].request.filePath(), path);
    // The second export has one pass, so its bytes differ, and it has overwritten the first file.
    ASSERT_NE(sheet->calls[0].bytes, sheet->calls[1].bytes);

    clock->advance(pass_list_picture::deleteDelayMs - 500); // the first export's removal falls due
    ASSERT_TRUE(QFile::exists(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The test expects the first export's removal to leave the file, because its contents are now
    // the newer export's.
    EXPECT_EQ(file.readAll(), sheet->calls[1].bytes);
    clock->advance(500); // the second one's
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PassListPictureTest, FailuresEndInOneMessageAndLeaveNothing)
{
    {
        // The share panel fails.
        auto sheet = std::make_shared<DelayedPictureShareSheet>();
        // The sheet throws, so the export is expected to return the fallback message and remove
        // the file it wrote.
        sheet->fail = true;
        ShareSheet::setInstance(sheet);
        auto probe = start(input(QStringLiteral("AO-91"), pictureThreePasses("AO-91")));
        ASSERT_TRUE(probe->done());
        EXPECT_EQ(probe->value(), QStringLiteral("Failed to share image"));
        EXPECT_EQ(sheet->calls.size(), 1);
        EXPECT_TRUE(tempFiles().isEmpty());
    }
    auto sheet = RecordingShareSheet::install();
    {
        // The file name is taken by a folder: writing fails.
        const QString blocked = tempPath(QStringLiteral("pelorin_passes_AO-91_20260305_120001.png"));
        // The first block's wait moved the clock on one second, so this folder takes the name the
        // next export will choose.
        ASSERT_TRUE(QDir().mkpath(blocked));
        auto probe = start(input(QStringLiteral("AO-91"), pictureThreePasses("AO-91")));
        ASSERT_TRUE(probe->done());
        EXPECT_EQ(probe->value(), QStringLiteral("Failed to share image"));
        // The export fails and leaves the blocking folder untouched.
        EXPECT_TRUE(QFileInfo(blocked).isDir());
        EXPECT_TRUE(tempFiles().isEmpty());
        ASSERT_TRUE(QDir(blocked).removeRecursively());
    }
    {
        // The view is gone when the wait ends.
        TaskProbe<QString> probe(pass_list_picture::exportPassListPicture(input(QStringLiteral("AO-91"), pictureThreePasses("AO-91")), page, {}));
        ASSERT_EQ(overlays().size(), 1);
        // Deleting the overlay's direct children removes the export view before the capture, which
        // leads to the render_context message.
        qDeleteAll(overlays().first()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        clock->advance(pass_list_picture::renderWaitMs);
        ASSERT_TRUE(probe.done());
        EXPECT_EQ(probe.value(), QStringLiteral("Unable to generate image. Please try again"));
        EXPECT_TRUE(overlays().isEmpty());
    }
    {
        // The view has no size to capture.
        TaskProbe<QString> probe(pass_list_picture::exportPassListPicture(input(QStringLiteral("AO-91"), pictureThreePasses("AO-91")), page, {}));
        ASSERT_EQ(overlays().size(), 1);
        // A zero-size view leads to the image_conversion message. In every case the overlay is
        // still removed.
        overlays().first()->findChild<QWidget *>(QStringLiteral("passListExportView"))->setFixedSize(0, 0);
        clock->advance(pass_list_picture::renderWaitMs);
        ASSERT_TRUE(probe.done());
        EXPECT_EQ(probe.value(), QStringLiteral("Failed to create image. Please try again"));
        EXPECT_TRUE(overlays().isEmpty());
    }
    // None of the three failures after the sheet swap reached the sheet or left a file.
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(PassListPictureTest, PageGoneDuringTheWaitEndsSilently)
{
    auto sheet = RecordingShareSheet::install();
    // Deleting only the page and destroying the whole window are both expected to end with an
    // empty message and no overlay.
    for (const bool wholeWindow : {false, true}) {
        TaskProbe<QString> probe(pass_list_picture::exportPassListPicture(input(QStringLiteral("AO-91"), pictureThreePasses("AO-91")), page, {}));
        ASSERT_EQ(overlays().size(), 1);
        if (wholeWindow)
            window.reset();
        else
            delete page.data();
        clock->advance(pass_list_picture::renderWaitMs);
        ASSERT_TRUE(probe.done());
        EXPECT_EQ(probe.value(), QString());
        EXPECT_TRUE(overlays().isEmpty());
        // A fresh page is needed because the next pass through the loop, and TearDown, use it.
        page = new QWidget(window.get());
    }
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(PassListPictureTest, PageGoneWhileTheSheetIsOpenStillTidiesTheFile)
{
    auto sheet = std::make_shared<DelayedPictureShareSheet>();
    // The sheet answers 3000 virtual ms after the request, so the page can be deleted while it is
    // still open.
    sheet->delayMs = 3000;
    ShareSheet::setInstance(sheet);
    for (const ShareStatus status : {ShareStatus::dismissed, ShareStatus::success}) {
        sheet->status = status;
        auto probe = start(input(QStringLiteral("AO-91"), pictureThreePasses("AO-91")));
        ASSERT_FALSE(probe->done());
        // The file is on disk while the sheet is open.
        const QString path = sheet->calls.last().filePath();
        ASSERT_TRUE(QFile::exists(path));
        delete page.data();
        clock->advance(3000);
        ASSERT_TRUE(probe->done());
        // Once the page is gone the result message is empty, whatever the sheet answered.
        EXPECT_EQ(probe->value(), QString());
        clock->advance(pass_list_picture::deleteDelayMs);
        // In both cases the file is still gone once deleteDelayMs has passed after the answer.
        EXPECT_FALSE(QFile::exists(path));
        page = new QWidget(window.get());
    }
}

TEST_F(PassListPictureTest, EmptyListWritesNothing)
{
    auto sheet = RecordingShareSheet::install();
    // An empty pass list returns the no-passes label at once. No overlay is built, no file is
    // written and the sheet is never called.
    auto probe = start(input(QStringLiteral("AO-91"), {}));
    ASSERT_TRUE(probe->done());
    EXPECT_EQ(probe->value(), globallables::tr(LabelKey::passesNoPassesToDisplay));
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_TRUE(overlays().isEmpty());
    EXPECT_TRUE(tempFiles().isEmpty());
}

} // namespace
