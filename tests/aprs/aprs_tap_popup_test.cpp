/*
 * Tests the card shown when a station is tapped. Its text helpers cover age label and colour,
 * compass point, motion, distance and bearing, and export file name. The card itself is checked
 * for rows that appear only under their conditions and an age label that ticks. Its share button
 * must hand an opaque PNG to the share sheet, the card must hide what lies beneath it, and failed
 * exports must show a warning yet bring the card back. The fixture resets GlobalData after each
 * test and gives each process its own fake clock.
 */
#include "aprs/aprs_tap_popup.h"

#include "globaldata.h"
#include "globallables.h"
#include "label_key.h"
#include "platform/folders.h"
#include "support/fake_clock.h"
#include "support/ink.h"
#include "support/recording_share_sheet.h"
#include "support/ui_input.h"
#include "widgets/app_snackbar.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using namespace aprs_tap_popup;

// Under a minute reads in seconds; to an hour in minutes and seconds, with seconds dropped at
// whole minutes; then in hours and minutes, 3725 s giving 1h 2m. Colour steps at 60, 600 and 1800
// seconds, and negative ages read as just now.
TEST(AprsTapPopupTexts, AgesReadAndColourAsTheyGrow)
{
    const struct {
        qint64 s;
        const char *label;
        QRgb colour;
    } cases[] = {
        {-5, "just now", 0xFF4CAF50},          {0, "just now", 0xFF4CAF50},
        {59, "59 sec ago", 0xFF4CAF50},        {60, "1 min ago", 0xFF8BC34A},
        {61, "1 min 1s ago", 0xFF8BC34A},      {599, "9 min 59s ago", 0xFF8BC34A},
        {600, "10 min ago", 0xFFFFC107},       {1799, "29 min 59s ago", 0xFFFFC107},
        {1800, "30 min ago", 0xFFFF5722},      {3599, "59 min 59s ago", 0xFFFF5722},
        {3600, "1h 0m ago", 0xFFFF5722},       {3725, "1h 2m ago", 0xFFFF5722},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(ageLabel(c.s), QString::fromUtf8(c.label));
        EXPECT_EQ(ageColor(c.s).rgba(), c.colour);
    }
}

TEST(AprsTapPopupTexts, CardinalsAndMotion)
{
    const struct {
        double deg;
        const char *name;
    } points[] = {{0, "N"}, {22.4, "N"}, {22.5, "NE"}, {337, "NW"}, {338, "N"}, {-10, "N"}, {-30, "NW"}, {180, "S"}, {719, "N"}};
    for (const auto &p : points)
        EXPECT_EQ(cardinal(p.deg), QString::fromLatin1(p.name)) << p.deg;

    AprsStation s(QStringLiteral("Z9QXV-9"), QStringLiteral("KP20le"), QDateTime(), 60, 24);
    // With no course, speed or altitude there is no motion text at all.
    EXPECT_FALSE(motionText(s));
    s.altitudeFt = 1000;
    EXPECT_EQ(motionText(s), QStringLiteral("Alt 1000 ft (305 m)"));
    s.courseDeg = 338;
    s.speedKt = 10;
    // 10 kt is 11.5 mph shown as 12, and 18.5 km/h shown as 19. 1000 ft × 0.3048 = 304.8, shown as
    // 305 m. Parts are joined by " · ".
    EXPECT_EQ(motionText(s), QStringLiteral("338° N · 10 kt (12 mph / 19 km/h) · Alt 1000 ft (305 m)"));
}

// Rows from aprs_geometry_reference.py (law of cosines, east/north components).
TEST(AprsTapPopupTexts, DistanceAndBearingMatchAnotherRoute)
{
    // Due north over 20 degrees of latitude, 20 × π / 180 × 6371 = 2223.8985 km, matches a sphere
    // of radius 6371 km.
    const struct {
        const char *name;
        LatLng from, to;
        double km, bearing;
    } refs[] = {
        {"Helsinki to New York", {60.17, 24.94}, {40.71, -74.01}, 6618.945749, 299.679062},
        {"Sydney to Santiago", {-33.87, 151.21}, {-33.45, -70.67}, 11346.431054, 145.282470},
        {"Due north", {10.00, 20.00}, {30.00, 20.00}, 2223.898533, 0.000000},
        {"Across the antimeridian", {0.00, 170.00}, {0.00, -170.00}, 2223.898533, 90.000000},
    };
    for (const auto &r : refs) {
        SCOPED_TRACE(r.name);
        EXPECT_NEAR(distanceKm(r.from, r.to.latitude, r.to.longitude), r.km, 1e-3);
        EXPECT_NEAR(bearingDeg(r.from, r.to.latitude, r.to.longitude), r.bearing, 1e-4);
    }
}

TEST(AprsTapPopupTexts, ExportNamesAreSafe)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(1738310709123, Qt::UTC); // 2025-01-31T08:05:09.123Z
    // Colons and the decimal point of the time become hyphens in the name.
    EXPECT_EQ(exportFileName(QStringLiteral("Z9QXV-9"), t), QStringLiteral("pelorin_aprs_Z9QXV-9_2025-01-31T08-05-09-123Z.png"));
    // "/", the space and both dots each become "_": "EA/Z9QXV ../x" gives "EA_Z9QXV____x".
    EXPECT_EQ(exportFileName(QStringLiteral("EA/Z9QXV ../x"), t), QStringLiteral("pelorin_aprs_EA_Z9QXV____x_2025-01-31T08-05-09-123Z.png"));
}

// Collects the text of each non-empty label visible within w, in findChildren order.
QStringList labelTexts(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        if (l->isVisibleTo(w) && !l->text().isEmpty())
            out << l->text();
    return out;
}

// TearDown restores GlobalData because the tests switch dark mode.
class AprsTapPopupCard : public ::testing::Test {
protected:
    void TearDown() override { GlobalData::resetToDefaults(); }
    // A second of its own per process: copies of this test share the temporary folder.
    ScopedFakeClock clock{1767225600000 + qint64(QCoreApplication::applicationPid() % 100000) * 1000};
};

// With no own position there are no distance or moving rows, and the comment is shown as literal
// text. Heard-by names are joined with "  •  ", and bulletins are sorted by identifier. The heard
// value, under a minute old, is styled in the colour 76,175,80, the same as 0xFF4CAF50. After one
// tick it reads "1 min ago".
TEST_F(AprsTapPopupCard, RowsAppearUnderTheirConditionsAndTheAgeTicks)
{
    AprsStation s(QStringLiteral("Z9QXV-9"), QStringLiteral("KP20le"), clock->nowUtc().addSecs(-59), 60.0, 25.0);
    s.comment = QStringLiteral("<b>not bold</b>");
    s.status = QStringLiteral("QRV on SO-50");
    s.rfHeardBy = {QStringLiteral("OH7RDA"), QStringLiteral("RS0ISS")};
    s.bulletins = AprsOrderedMap{{QStringLiteral("BLNB"), QStringLiteral("second")}, {QStringLiteral("BLNA"), QStringLiteral("first")}};
    AprsTapPopup popup;
    popup.resize(360, 400);
    popup.setContent(s, std::nullopt);
    QStringList texts = labelTexts(&popup);
    EXPECT_TRUE(texts.contains(QStringLiteral("59 sec ago")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Distance")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Moving")));
    EXPECT_TRUE(texts.contains(QStringLiteral("<b>not bold</b>"))) << "the comment is plain text";
    EXPECT_TRUE(texts.contains(QStringLiteral("OH7RDA  •  RS0ISS")));
    EXPECT_TRUE(texts.contains(QStringLiteral("via APRS-IS")));
    // Bulletins by identifier.
    const QString joined = texts.join(u'\n');
    EXPECT_LT(joined.indexOf(QStringLiteral("BLNA")), joined.indexOf(QStringLiteral("BLNB")));
    auto *heard = popup.findChild<QLabel *>(QStringLiteral("aprsCardValue_Heard"));
    ASSERT_NE(heard, nullptr);
    EXPECT_TRUE(heard->styleSheet().contains(QStringLiteral("rgba(76,175,80,255)")));

    clock->advance(AprsTapPopup::tickMs);
    QCoreApplication::processEvents();
    // Looked up again after the tick instead of reusing the earlier pointer.
    heard = popup.findChild<QLabel *>(QStringLiteral("aprsCardValue_Heard"));
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->text(), QStringLiteral("1 min ago"));

    // From 60°N 24°E to 25°E, one degree of longitude is about 111.2 × cos 60° = 55.6 km, shown as
    // "56 km", due east. The third argument shows up as its own text.
    popup.setContent(s, LatLng{60.0, 24.0}, QStringLiteral("iGate that RF-heard your beacon"));
    texts = labelTexts(&popup);
    EXPECT_TRUE(texts.contains(QStringLiteral("56 km")));
    EXPECT_TRUE(texts.contains(QStringLiteral("90° E")));
    EXPECT_TRUE(texts.contains(QStringLiteral("iGate that RF-heard your beacon")));
}

// In both light and dark mode the share goes to the recording sheet with subject "APRS info". The
// file name comes from exportFileName with the slash replaced. The file stays on disk after
// sharing, and the PNG's lower middle is fully opaque. The test removes the file itself.
TEST_F(AprsTapPopupCard, TheShareButtonHandsAnOpaquePictureToTheSheetAndKeepsIt)
{
    ScopedShareDoubles doubles;
    auto sheet = RecordingShareSheet::install();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        GlobalData::darkModeEnabled = dark;
        sheet->calls.clear();
        AprsStation s(QStringLiteral("Z9QXV/9"), QStringLiteral("KP20le"), clock->nowUtc(), 60.0, 25.0);
        AprsTapPopup popup;
        popup.resize(360, 300);
        popup.setContent(s, std::nullopt);
        popup.show();
        QCoreApplication::processEvents();
        ASSERT_NE(popup.shareButton(), nullptr);
        ui_input::click(popup.shareButton());
        ASSERT_TRUE(ui_input::spinUntil([&] { return !sheet->calls.isEmpty() && !popup.exporting(); }));
        const auto &call = sheet->calls.first();
        EXPECT_EQ(call.request.subject, QStringLiteral("APRS info"));
        const QString name = QFileInfo(call.request.filePath()).fileName();
        EXPECT_EQ(name, exportFileName(QStringLiteral("Z9QXV/9"), clock->nowUtc()));
        // The prefix also pins the fake clock's date range, since the export name carries the
        // time.
        EXPECT_TRUE(name.startsWith(QStringLiteral("pelorin_aprs_Z9QXV_9_2026-01-0"))) << name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(call.request.filePath())) << "the picture stays";
        QImage picture;
        ASSERT_TRUE(picture.loadFromData(call.bytes, "PNG"));
        // Opaque, as the live card is.
        const QColor mid = picture.pixelColor(picture.width() / 2, picture.height() - 6);
        EXPECT_EQ(mid.alpha(), 255);
        // The live card comes back with its share button and plain footer.
        ASSERT_NE(popup.shareButton(), nullptr);
        EXPECT_TRUE(labelTexts(&popup).contains(QStringLiteral("via APRS-IS")));
        QFile::remove(call.request.filePath());
    }
}


// Stripes of strong colours, as trails and markers make under the card.
class BusyGround : public QWidget {
public:
    BusyGround(QColor a, QColor b) : m_a(a), m_b(b) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Starting at -height makes the slanted lines also cover the left corner.
        for (int x = -height(); x < width(); x += 6) {
            p.setPen(QPen((x / 6) % 2 ? m_a : m_b, 3));
            p.drawLine(x, height(), x + height(), 0);
        }
    }

private:
    QColor m_a, m_b;
};

// Over two different busy grounds the card's inside reads the same pixels:
// nothing under it shows through, and its text stands on its own background.
TEST_F(AprsTapPopupCard, TheLiveCardHidesWhatLiesUnderIt)
{
    // The card is rendered twice, each time over a ground of different colours, and every pixel
    // inside it must match. The area is inset 12 pixels to skip the rounded corners. The
    // background behind the callsign must be the theme's card colour.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        GlobalData::darkModeEnabled = dark;
        AprsStation s(QStringLiteral("Z9QXV-9"), QStringLiteral("KP20le"), clock->nowUtc(), 60.0, 25.0);
        s.comment = QStringLiteral("QRV on SO-50 and RS-44");
        QImage shots[2];
        QRect inside, callArea;
        const std::pair<QColor, QColor> grounds[] = {{Qt::red, Qt::green}, {Qt::blue, Qt::yellow}};
        for (int i = 0; i < 2; ++i) {
            BusyGround ground(grounds[i].first, grounds[i].second);
            ground.resize(380, 320);
            auto *popup = new AprsTapPopup(&ground);
            popup->setGeometry(10, 10, 360, 300);
            popup->setContent(s, LatLng{60.2, 24.9});
            // Renders offscreen without opening a window.
            ground.setAttribute(Qt::WA_DontShowOnScreen);
            ground.show();
            ASSERT_FALSE(popup->exporting());
            shots[i] = ink::render(&ground);
            // Inside the rounded outline.
            inside = ink::rectIn(&ground, popup->card()).adjusted(12, 12, -12, -12);
            callArea = ink::rectIn(&ground, popup->findChild<QLabel *>(QStringLiteral("aprsCardCall")));
        }
        ASSERT_FALSE(inside.isEmpty());
        int differing = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                differing += shots[0].pixel(x, y) != shots[1].pixel(x, y);
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(ink::background(shots[0], callArea), QColor::fromRgba(dark ? 0xFF121E30 : 0xFFF5FAFF));
    }
}

// A card picture that could not be written or shared says so and never
// reports success; the card comes back with its share button either way.
TEST_F(AprsTapPopupCard, AFailedExportShowsTheFailureAndTheCardComesBack)
{
    // The root folder is redirected to a temporary directory. A thrown std::exception shows the
    // error prefix with its secret-looking text removed. Any other thrown value shows the
    // operation-failed text, and an unavailable sheet shows the sharing-unavailable text. A
    // symbolic link at the picture's path stops the export before the sheet is asked. A dismissal
    // shows nothing.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    folders::setRootForTests(root.path());
    ScopedShareDoubles doubles;
    auto sheet = RecordingShareSheet::install();
    const QString errorPrefix = globallables::tr(LabelKey::lblError) + QStringLiteral(": ");

    enum class Fault { sheetThrows, sheetThrowsOther, sheetUnavailable, linkInTheWay, dismissed };
    struct Case {
        const char *name;
        Fault fault;
        // Empty: no bar at all.
        QString expectedPrefix;
        bool sheetAsked;
    };
    const Case cases[] = {
        {"the sheet throws", Fault::sheetThrows, errorPrefix, true},
        {"the sheet throws something else", Fault::sheetThrowsOther, globallables::tr(LabelKey::snackOpFailed), true},
        {"no sheet is available", Fault::sheetUnavailable, globallables::tr(LabelKey::snackSharingNotAvailable), true},
        {"a link stands where the picture goes", Fault::linkInTheWay, errorPrefix, false},
        {"the user dismisses the sheet", Fault::dismissed, QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sheet->calls.clear();
        // Cleared before each case so an answer or result from the previous case does not carry
        // over.
        sheet->answer = nullptr;
        sheet->result = ShareResult{ShareStatus::success, QString()};
        const AprsStation s(QStringLiteral("Z9QXV-9"), QStringLiteral("KP20le"), clock->nowUtc(), 60.0, 25.0);
        // The same path the card writes to, since it uses the same callsign and fake clock time.
        const QString target = folders::temporaryDir() + u'/' + exportFileName(s.callsign, clock->nowUtc());
        const QString linkTarget = root.path() + QStringLiteral("/elsewhere.png");
        switch (c.fault) {
        case Fault::sheetThrows:
            sheet->answer = [](const ShareRequest &) -> ShareResult {
                throw std::runtime_error("share failed for https://api.example.invalid/api/get?apikey=SECRET123");
            };
            break;
        case Fault::sheetThrowsOther:
            sheet->answer = [](const ShareRequest &) -> ShareResult { throw 42; };
            break;
        case Fault::sheetUnavailable:
            sheet->result = ShareResult{ShareStatus::unavailable, QString()};
            break;
        case Fault::linkInTheWay:
            // The link points at a file that does not exist, so anything written through it would
            // appear there.
            ASSERT_TRUE(QFile::link(linkTarget, target));
            break;
        case Fault::dismissed:
            sheet->result = ShareResult{ShareStatus::dismissed, QString()};
            break;
        }

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        AppSnackBarHost *host = AppSnackBarHost::install(&window);
        auto *popup = new AprsTapPopup(&window);
        layout->addWidget(popup);
        window.resize(360, 400);
        popup->setContent(s, std::nullopt);
        window.show();
        QCoreApplication::processEvents();
        ASSERT_NE(popup->shareButton(), nullptr);
        ui_input::click(popup->shareButton());
        ASSERT_TRUE(ui_input::spinUntil([&] { return !popup->exporting(); }));
        // One more pass of the event loop lets a queued bar appear before it is checked.
        ui_input::inLoop([] {});

        EXPECT_EQ(sheet->calls.size(), c.sheetAsked ? 1 : 0);
        AppSnackBarView *bar = host->currentBar();
        if (c.expectedPrefix.isEmpty()) {
            EXPECT_EQ(bar, nullptr) << bar->message().toStdString();
        } else {
            ASSERT_NE(bar, nullptr);
            EXPECT_TRUE(bar->message().startsWith(c.expectedPrefix)) << bar->message().toStdString();
            EXPECT_EQ(bar->tone(), AppSnackTone::warn);
            EXPECT_FALSE(bar->message().contains(QStringLiteral("SECRET123"))) << "the error text is cleaned";
        }
        // Only one bar is allowed, so a success message after a failure would fail here.
        EXPECT_EQ(host->queuedCount(), 0u) << "no second bar, such as a success, follows";
        // The live card is back, ready for another try.
        EXPECT_NE(popup->shareButton(), nullptr);
        EXPECT_TRUE(labelTexts(popup).contains(QStringLiteral("via APRS-IS")));
        if (c.fault == Fault::linkInTheWay) {
            EXPECT_TRUE(QFileInfo(target).isSymLink()) << "the link is left alone";
            EXPECT_FALSE(QFileInfo::exists(linkTarget)) << "nothing is written through it";
        }
        // Removes whatever stands at the path, link or picture, so the next case starts clean.
        QFile::remove(target);
    }
    // Clears the redirect so later tests use the normal folders again.
    folders::setRootForTests(QString());
}

} // namespace
