/*
 * Exercises the enlarged sky-plot painter's geometry and drawing, then the compass dialog built on
 * it. The dialog tests cover header texts, catalogue lines, right-to-left handling, file names and
 * the save and share flows. Dialog tests run under a fake clock set to kNow, a temporary folder
 * root and recording doubles for the share sheet and save dialog. Captures and temporary-file
 * removal therefore happen only when a test advances the clock. Each dialog is held by a guarded
 * pointer and deleted in TearDown, and the language setting is reset there.
 */
#include "compass_dialog.h"
#include "widgets/enlarged_compass_painter.h"

#include <QElapsedTimer> // before test_support.h, which uses it

#include "globaldata.h"
#include "globallables.h"
#include "platform/folders.h"
#include "satellite_service_freqs.h"
#include "support/fake_clock.h"
#include "support/recording_share_sheet.h"
#include "support/test_support.h"
#include "widgets/app_snackbar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {
namespace compass_dialog_test_detail {

using json = nlohmann::ordered_json;

// 2026-12-16T10:00:00Z; the tests run with TZ=UTC, so local time is UTC.
constexpr qint64 kNow = 1797415200000;
// The pass starts one hour after the fake clock's now, which the header and share subject show as
// 11:00.
const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(kNow + 3600 * 1000);

// Tolerance for exact geometric results, while expectNear defaults to a looser 1e-6 for pixel
// points.
constexpr double kTol = 1e-9;

// Compares the two coordinates separately so a failure names the axis that is off.
void expectNear(QPointF actual, QPointF expected, double tol = 1e-6)
{
    EXPECT_NEAR(actual.x(), expected.x(), tol);
    EXPECT_NEAR(actual.y(), expected.y(), tol);
}

// ---- sky plot geometry ------------------------------------------------------

TEST(EnlargedCompassPainter, AzimuthIsDrawnClockwiseFromNorth)
{
    // At radius 100 from (150,150), azimuth 0 lands straight up at y 50 because screen y grows
    // downward, and 90 lands to the right at x 250.
    const QPointF c(150, 150);
    expectNear(EnlargedCompassPainter::pointAt(c, 0, 100), QPointF(150, 50));
    expectNear(EnlargedCompassPainter::pointAt(c, 90, 100), QPointF(250, 150));
    expectNear(EnlargedCompassPainter::pointAt(c, 180, 100), QPointF(150, 250));
    expectNear(EnlargedCompassPainter::pointAt(c, 270, 100), QPointF(50, 150));
    // The horizon radius is half the side less 10 px here: 150 - 10 = 140 on a 300 px square, 140
    // - 10 = 130 on 280.
    EXPECT_DOUBLE_EQ(EnlargedCompassPainter::horizonRadius(QSizeF(300, 300)), 140);
    EXPECT_DOUBLE_EQ(EnlargedCompassPainter::horizonRadius(QSizeF(280, 280)), 130);
    // The 30° and 60° rings.
    EXPECT_NEAR(EnlargedCompassPainter::elevationDistance(30, 140), 140 * 2.0 / 3.0, kTol);
    // Distance shrinks linearly with elevation as (90 - el) / 90 of the radius, so 60° gives 140 ·
    // 30 / 90 = 46.67 px.
    EXPECT_NEAR(EnlargedCompassPainter::elevationDistance(60, 140), 140 / 3.0, kTol);
}

TEST(EnlargedCompassPainter, MaximumAzimuthWithoutSamplesTakesTheShortArc)
{
    struct Case {
        double aos, los, expected;
    };
    // Without samples the maximum lies midway along the shorter arc from AOS to LOS. For example,
    // 20→100 gives 60, 300→200 goes back through 100° to 250, and 350→10 wraps through north to 0.
    const Case cases[] = {
        {350, 10, 0},   // through north, not south
        {10, 350, 0},
        {90, 270, 180}, // exactly opposite, either way round
        {270, 90, 180},
        {20, 100, 60},
        {300, 200, 250},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.aos << " -> " << c.los);
        EXPECT_NEAR(EnlargedCompassPainter::maxAzimuth(c.aos, c.los, std::nullopt), c.expected, kTol);
        // An empty array must behave exactly like no samples at all.
        EXPECT_NEAR(EnlargedCompassPainter::maxAzimuth(c.aos, c.los, json::array()), c.expected, kTol);
    }
}

TEST(EnlargedCompassPainter, MaximumAzimuthFollowsTheHighestSample)
{
    struct Case {
        const char *name;
        json samples;
        double expected;
    };
    // Each sample is an array of azimuth then elevation. The azimuth of the highest elevation
    // above zero wins, and an array with nothing above zero keeps the AOS azimuth.
    const Case cases[] = {
        // The three samples a pass record carries.
        {"record", json::parse(R"([[100, 0, 1], [200, 63.5, 2], [280, 0, 3]])"), 200},
        // The first of equal highest samples wins.
        {"tie", json::parse(R"([[100, 0], [150, 40], [210, 40], [280, 0]])"), 150},
        // Nothing above the horizon: the AOS azimuth stays.
        {"flat", json::parse(R"([[100, 0], [150, -2], [280, 0]])"), 100},
        // Malformed elements are skipped, well-formed ones still count.
        {"malformed",
         json::parse(R"([null, 5, "x", {"az": 1, "el": 90}, [300], ["310", 80], [320, null], [true, 70],
                        [130, 12.5, "extra"], [140, 11]])"),
         130},
        // Not a list at all: as without samples.
        {"object", json::parse(R"({"az": 200, "el": 50})"), 190},
        {"text", json("[[200, 50]]"), 190},
    };
    // Only arrays whose first two entries are both numbers count; extra trailing entries are
    // allowed. Strings, booleans, nulls, objects and one-element arrays are skipped. That leaves
    // [130, 12.5, ...] ahead of [140, 11], while the 90, 80 and 70 entries are all rejected.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // AOS 100 and LOS 280 are exactly opposite, so a non-array sample value falls back to 190,
        // the clockwise midpoint, while a flat array keeps 100.
        EXPECT_NEAR(EnlargedCompassPainter::maxAzimuth(100, 280, c.samples), c.expected, kTol);
    }
}

TEST(EnlargedCompassPainter, MaximumPointAndLabelFollowTheElevation)
{
    struct Case {
        double maxEl;
        double distance; // from the centre on a 300 px canvas
        const char *label;
        QColor color;
    };
    // These rows pin the colour edges: 50 is green but 49.96 blue, and 10 is orange but 9.99 red,
    // although 49.96 and 9.99 both print rounded up.
    const QColor green(0x4C, 0xAF, 0x50), blue(0x21, 0x96, 0xF3), orange(0xFF, 0x57, 0x22), red(0xF4, 0x43, 0x36);
    // Distance is (90 - el) / 90 of the 140 px radius, clamped, so 95° sits at the centre and -3°
    // on the horizon.
    const Case cases[] = {
        {95, 0, "95.0°", green},  // clamped into the centre, labelled as given
        {90, 0, "90.0°", green},
        {50, 140 * 40.0 / 90.0, "50.0°", green},
        {49.96, 140 * (90 - 49.96) / 90.0, "50.0°", blue}, // the colour uses the value, not the text
        {29.9, 140 * (90 - 29.9) / 90.0, "29.9°", blue},
        {25, 140 * 65.0 / 90.0, "25.0°", blue},
        {10, 140 * 80.0 / 90.0, "10.0°", orange},
        {9.99, 140 * (90 - 9.99) / 90.0, "10.0°", red},
        {-3, 140, "-3.0°", red}, // on the horizon
    };
    const QPointF c(150, 150);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.maxEl);
        // The samples peak at azimuth 180, so the maximum lies straight below the centre at (150,
        // 150 + distance). AOS 90 and LOS 270 land on the horizon at x 290 and x 10.
        const EnlargedCompassPainter painter(90, 270, k.maxEl, json::parse("[[90, 0], [180, 10], [270, 0]]"), false);
        const auto path = painter.skyPath(QSizeF(300, 300));
        ASSERT_TRUE(path);
        EXPECT_NEAR(path->maxAzimuth, 180, kTol);
        expectNear(path->maxPoint, c + QPointF(0, k.distance));
        EXPECT_EQ(path->label, QString::fromUtf8(k.label));
        EXPECT_EQ(path->labelColor, k.color);
        expectNear(path->aosPoint, QPointF(290, 150));
        expectNear(path->losPoint, QPointF(10, 150));
    }
}

TEST(EnlargedCompassPainter, ArrowsPointFromTheMaximumTowardsTheirTarget)
{
    // Towards the right: tip 36 px out, base 18 px out and 12 px wide.
    const QPolygonF right = EnlargedCompassPainter::arrowTriangle(QPointF(100, 100), QPointF(200, 100));
    ASSERT_EQ(right.size(), 3);
    // The tip is 36 px along the unit direction, and the base corners are 18 px along and ±6 px
    // across, which gives the 12 px width.
    expectNear(right[0], QPointF(136, 100));
    expectNear(right[1], QPointF(118, 106));
    expectNear(right[2], QPointF(118, 94));
    // Upwards (screen y grows down).
    const QPolygonF up = EnlargedCompassPainter::arrowTriangle(QPointF(100, 100), QPointF(100, 0));
    expectNear(up[0], QPointF(100, 64));
    EXPECT_NEAR(std::abs(up[1].x() - up[2].x()), 12, kTol);
    EXPECT_NEAR(up[1].y(), 82, kTol);
    // A target on the point itself: the arrow points right.
    const QPolygonF same = EnlargedCompassPainter::arrowTriangle(QPointF(150, 150), QPointF(150, 150));
    expectNear(same[0], QPointF(186, 150));

    // Even at maximum elevation 0 without samples a path exists, and its arrows must match
    // arrowTriangle from the maximum to each end.
    const EnlargedCompassPainter painter(0, 90, 0, std::nullopt, false);
    const auto path = painter.skyPath(QSizeF(300, 300));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->aosArrow, EnlargedCompassPainter::arrowTriangle(path->maxPoint, path->aosPoint));
    EXPECT_EQ(path->losArrow, EnlargedCompassPainter::arrowTriangle(path->maxPoint, path->losPoint));
}

TEST(EnlargedCompassPainter, PassShapeNeedsAllThreeValues)
{
    const double nan = std::nan("");
    // Dropping any one of AOS, LOS or maximum elevation yields no path.
    EXPECT_FALSE(EnlargedCompassPainter(std::nullopt, 90, 40, std::nullopt, false).skyPath(QSizeF(300, 300)));
    EXPECT_FALSE(EnlargedCompassPainter(10, std::nullopt, 40, std::nullopt, false).skyPath(QSizeF(300, 300)));
    EXPECT_FALSE(EnlargedCompassPainter(10, 90, std::nullopt, std::nullopt, false).skyPath(QSizeF(300, 300)));
    // A value that is not a number counts as missing instead of putting marks nowhere.
    const EnlargedCompassPainter bad(nan, 90, INFINITY, std::nullopt, false);
    EXPECT_FALSE(bad.aosAzimuth());
    EXPECT_TRUE(bad.losAzimuth());
    EXPECT_FALSE(bad.maxElevation());
    EXPECT_FALSE(bad.skyPath(QSizeF(300, 300)));
}

TEST(EnlargedCompassPainter, PaintsMarkersOnlyForKnownValues)
{
    // Renders onto a white 300 px image so untouched pixels stay pure white.
    auto render = [](const EnlargedCompassPainter &painter) {
        QImage image(300, 300, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        painter.paint(p, QSizeF(300, 300));
        p.end();
        return image;
    };
    const QPointF c(150, 150);
    // AOS north-east, LOS north-west, the maximum at 45° towards south.
    const QImage full = render(EnlargedCompassPainter(60, 300, 45, json::parse("[[60,0],[180,45],[300,0]]"), false));
    // AOS and LOS are probed 135 px out, just inside the 140 px horizon, and the 45° maximum sits
    // 140 · 45 / 90 = 70 px out.
    const QPoint aos = EnlargedCompassPainter::pointAt(c, 60, 135).toPoint();
    const QPoint los = EnlargedCompassPainter::pointAt(c, 300, 135).toPoint();
    const QPointF max = EnlargedCompassPainter::pointAt(c, 180, 70);
    // AOS is expected green, LOS red and the centre dot grey.
    EXPECT_EQ(full.pixelColor(aos), QColor(0x4C, 0xAF, 0x50));
    EXPECT_EQ(full.pixelColor(los), QColor(0xF4, 0x43, 0x36));
    EXPECT_EQ(full.pixelColor(c.toPoint()), QColor(0x61, 0x61, 0x61));
    // The blue ring around the maximum (3 px wide at radius 13).
    EXPECT_EQ(full.pixelColor((max + QPointF(0, 13)).toPoint()), QColor(0x21, 0x96, 0xF3));
    // The arrow towards AOS is green inside.
    const QPolygonF arrow = EnlargedCompassPainter::arrowTriangle(max, EnlargedCompassPainter::pointAt(c, 60, 140));
    const QPointF inside = (arrow[0] + arrow[1] + arrow[2]) / 3.0;
    EXPECT_EQ(full.pixelColor(inside.toPoint()), QColor(0x4C, 0xAF, 0x50));

    // Nothing known but the LOS: no AOS marker, no maximum.
    const QImage sparse = render(EnlargedCompassPainter(std::nullopt, 300, std::nullopt, std::nullopt, false));
    EXPECT_EQ(sparse.pixelColor(aos), QColor(Qt::white));
    EXPECT_EQ(sparse.pixelColor((max + QPointF(0, 13)).toPoint()), QColor(Qt::white));
    EXPECT_EQ(sparse.pixelColor(los), QColor(0xF4, 0x43, 0x36));
}

// ---- dialog -----------------------------------------------------------------

json passTrack()
{
    // Four samples from azimuth 158 to 292 peaking at 47.3° at azimuth 243, matching the AOS, LOS
    // and maximum the dialog is opened with.
    return json::parse(R"([[158, 0, 1], [201, 31.7, 2], [243, 47.3, 3], [292, 0, 4]])");
}

// Members are destroyed in reverse order of declaration: the guarded dialog pointer, then the
// temporary root, the share doubles and the fake clock last.
class CompassDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Asserting in SetUp stops the test before folders point at a temporary directory that
        // could not be made.
        ASSERT_TRUE(m_root.isValid());
        folders::setRootForTests(m_root.path());
        GlobalData::darkModeEnabled = false;
        GlobalData::languageCode = QStringLiteral("en");
    }
    void TearDown() override
    {
        // Deleting through the QPointer does nothing when a test already deleted the dialog, since
        // the pointer is then null.
        delete m_dialog.data();
        GlobalData::languageCode = QStringLiteral("en");
        folders::setRootForTests(QString());
    }

    CompassDialog *open(QString satellite = QStringLiteral("AO-91"), std::optional<QDateTime> start = kStart,
                        QString grid = QStringLiteral("JO62qm"))
    {
        // Running processEvents after open() lets posted layout and show events run before the
        // test inspects widgets.
        m_dialog = new CompassDialog(158.0, 292.0, 47.3, passTrack(), std::move(satellite), start, std::move(grid));
        m_dialog->open();
        QCoreApplication::processEvents();
        return m_dialog;
    }

    static QWidget *body(CompassDialog *d) { return d->findChild<QWidget *>(QStringLiteral("compassBody")); }
    static QString line(QWidget *root, const char *name)
    {
        auto *l = root->findChild<CompassTextLine *>(QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<none>");
    }
    QString snackText() const
    {
        AppSnackBarHost *host = AppSnackBarHost::nearest(m_dialog);
        return host && host->currentBar() ? host->currentBar()->message() : QString();
    }
    QStringList tempFiles() const { return QDir(folders::temporaryDir()).entryList(QDir::Files); }
    // Runs a save or share to its end in virtual time.
    void finish(QCoro::Task<> task)
    {
        // Wraps the void task so TaskProbe can report completion. Advancing by captureDelayMs
        // releases the capture wait, after which probe.wait() must see the flow finish.
        TaskProbe<bool> probe([](QCoro::Task<> t) -> QCoro::Task<bool> {
            co_await std::move(t);
            co_return true;
        }(std::move(task)));
        m_clock->advance(CompassDialog::captureDelayMs);
        ASSERT_TRUE(probe.wait());
    }

    // The capture delay and temporary-file removal wait on this clock, and the tests trigger them
    // with advance().
    ScopedFakeClock m_clock{kNow};
    ScopedShareDoubles m_restore;
    QTemporaryDir m_root;
    // Becomes null when the dialog is deleted elsewhere, so TearDown never deletes it twice.
    QPointer<CompassDialog> m_dialog;
};

TEST_F(CompassDialogTest, HeaderShowsCatalogueFrequenciesGridAndStart)
{
    CompassDialog *d = open();
    QWidget *b = body(d);
    ASSERT_TRUE(b);
    EXPECT_EQ(line(b, "satelliteName"), QStringLiteral("AO-91"));
    EXPECT_EQ(line(b, "txText"), QStringLiteral("TX: 435.250 MHz"));
    EXPECT_EQ(line(b, "rxText"), QStringLiteral("RX: 145.960 MHz"));
    // The dialog shows local time without a suffix, while the exported picture and share subject
    // add UTC.
    EXPECT_EQ(line(b, "gridDateLine"), QStringLiteral("JO62qm - 16/12/2026 - 11:00"));
    EXPECT_TRUE(d->findChildren<CompassTextLine *>(QStringLiteral("serviceLine")).isEmpty());
    EXPECT_EQ(d->shareSubject(), QStringLiteral("AO-91 Pass - 16/12/2026 - 11:00 UTC"));

    // The plot: a 300 px canvas in the dialog, 280 px in the picture, which is 400 px wide and UTC.
    auto *plot = b->findChild<EnlargedCompassView *>(QStringLiteral("skyPlot"));
    ASSERT_TRUE(plot);
    EXPECT_EQ(plot->size(), QSize(300, 300));
    QWidget *picture = d->exportWidget();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), CompassDialog::exportWidth);
    EXPECT_LT(picture->x(), -picture->width()); // never on screen
    EXPECT_EQ(line(picture, "gridDateLine"), QStringLiteral("JO62qm - 16/12/2026 - 11:00 UTC"));
    EXPECT_EQ(line(picture, "txText"), QStringLiteral("TX: 435.250 MHz"));
    EXPECT_EQ(line(picture, "exportFooter"), QStringLiteral("Generated by Pelorin"));
    auto *exportPlot = picture->findChild<EnlargedCompassView *>(QStringLiteral("skyPlot"));
    ASSERT_TRUE(exportPlot);
    EXPECT_EQ(exportPlot->size(), QSize(280, 280));
    // The export plot carries the same maximum elevation the dialog was opened with.
    EXPECT_EQ(exportPlot->painter().maxElevation(), std::optional<double>(47.3));
}

TEST_F(CompassDialogTest, ServiceLinesFollowTheCatalogue)
{
    CompassDialog *d = open(QStringLiteral("ISS"));
    // Expected lines come from the same catalogue lookup, joining label and frequency with a
    // space, so the test follows catalogue edits.
    const QList<SatelliteServiceFreqs::Entry> entries = SatelliteServiceFreqs::getEntries(QStringLiteral("ISS"), true);
    ASSERT_FALSE(entries.isEmpty());
    QStringList expected;
    for (const auto &e : entries)
        expected << e.label + QLatin1Char(' ') + e.freqText;
    // The dialog body and the export picture must list identical service lines in catalogue order.
    for (QWidget *root : {body(d), d->exportWidget()}) {
        QStringList shown;
        for (CompassTextLine *l : root->findChildren<CompassTextLine *>(QStringLiteral("serviceLine")))
            shown << l->text();
        EXPECT_EQ(shown, expected);
    }
    EXPECT_TRUE(entries.first().freqText.endsWith(QStringLiteral(" MHz")));
}

TEST_F(CompassDialogTest, MissingValuesLeaveTheirPartsOut)
{
    // Not in the catalogue, no start, no grid.
    CompassDialog *d = open(QStringLiteral("NOSUCH-SAT"), std::nullopt, QString());
    // For an unknown satellite the TX/RX row and services stack are not created at all, not merely
    // hidden.
    EXPECT_FALSE(d->findChild<QWidget *>(QStringLiteral("txRxRow")));
    EXPECT_FALSE(d->findChild<QWidget *>(QStringLiteral("servicesStack")));
    // With neither grid nor start only the " - " separator remains.
    EXPECT_EQ(line(body(d), "gridDateLine"), QStringLiteral(" - "));
    EXPECT_EQ(line(d->exportWidget(), "gridDateLine"), QStringLiteral(" - "));
    EXPECT_EQ(d->shareSubject(), QStringLiteral("NOSUCH-SAT Pass - "));

    // A catalogue row without an uplink reads as it is written.
    delete m_dialog.data();
    // A four-character grid is shown as given, followed by the separator.
    d = open(QStringLiteral("UmKA-1 (RS40S)"), std::nullopt, QStringLiteral("KP20"));
    EXPECT_EQ(line(body(d), "txText"), QStringLiteral("TX: N/A MHz"));
    EXPECT_EQ(line(body(d), "gridDateLine"), QStringLiteral("KP20 - "));

    // No azimuths or samples at all still builds and paints.
    delete m_dialog.data();
    // Every sample here is malformed, and the dialog must still lay out and grab a non-null
    // pixmap.
    m_dialog = new CompassDialog(std::nullopt, std::nullopt, std::nullopt, json::parse(R"([[1], "x", null])"),
                                 QString(), std::nullopt, QString());
    m_dialog->open();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_dialog->grab().isNull());
}

TEST_F(CompassDialogTest, ArabicMirrorsTheDialogButNotThePicture)
{
    // Arabic turns the dialog right-to-left, but the export picture and sky plot stay
    // left-to-right so the compass is not mirrored.
    GlobalData::languageCode = QStringLiteral("ar");
    CompassDialog *d = open();
    EXPECT_EQ(d->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(d->exportWidget()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(d->findChild<EnlargedCompassView *>(QStringLiteral("skyPlot"))->layoutDirection(), Qt::LeftToRight);

    // Back to English on the next rebuild, the export picture replaced, not lost.
    GlobalData::languageCode = QStringLiteral("en");
    // rebuild() rereads the language and must replace the export picture, leaving exactly one
    // compassExportPicture child.
    d->rebuild();
    EXPECT_EQ(d->layoutDirection(), Qt::LeftToRight);
    ASSERT_TRUE(d->exportWidget());
    EXPECT_EQ(d->findChildren<QWidget *>(QStringLiteral("compassExportPicture")).size(), 1);
}

TEST(CompassDialogNames, FileStemIsAPlainFileName)
{
    struct Case {
        const char *name;
        const char *stem;
    };
    // Whitespace and brackets become single underscores or drop off the ends. Path-like input
    // comes out with no slash and no leading dot, and empty or dot-only names fall back to
    // "satellite".
    const Case cases[] = {
        {"UmKA-1 (RS40S)", "UmKA-1_RS40S"},
        {"AO-91", "AO-91"},
        {"Funcube-1 (AO-73)", "Funcube-1_AO-73"},
        {"SO-50  ", "SO-50"},
        {"FO\t29\n", "FO_29"},
        {"ISS (ZARYA)", "ISS_ZARYA"},
        // Outside input must not name another folder or a hidden file.
        {"../../etc/passwd", "_.._etc_passwd"},
        {"/tmp/x", "_tmp_x"},
        {"..", "satellite"},
        {"", "satellite"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString stem = CompassDialog::fileStem(QString::fromUtf8(c.name));
        EXPECT_EQ(stem, QString::fromUtf8(c.stem));
        // Each case also keeps the two invariants that stop a stem from naming another folder or a
        // hidden file.
        EXPECT_FALSE(stem.contains(QLatin1Char('/')));
        EXPECT_FALSE(stem.startsWith(QLatin1Char('.')));
    }
    // The base name is a fixed prefix, the stem, then the local time as yyyyMMdd_HHmmss.
    EXPECT_EQ(CompassDialog::exportBaseName(QStringLiteral("UmKA-1 (RS40S)"),
                                            QDateTime(QDate(2026, 12, 16), QTime(9, 5, 7))),
              QStringLiteral("pelorin_compass_UmKA-1_RS40S_20261216_090507"));
}

TEST(CompassDialogNames, DateTexts)
{
    // At offset +3600 s the local form keeps 05:06, and the UTC form moves back an hour to 04:06
    // and adds the suffix. A missing or invalid time gives an empty string.
    const QDateTime local(QDate(2026, 3, 4), QTime(5, 6), QTimeZone(3600));
    EXPECT_EQ(CompassDialog::_formatDateTimeLocal(local), QStringLiteral("04/03/2026 - 05:06"));
    EXPECT_EQ(CompassDialog::_formatDateTimeUTC(local), QStringLiteral("04/03/2026 - 04:06 UTC"));
    EXPECT_EQ(CompassDialog::_formatDateTimeLocal(std::nullopt), QString());
    EXPECT_EQ(CompassDialog::_formatDateTimeUTC(QDateTime()), QString());
}

// ---- share ------------------------------------------------------------------

TEST_F(CompassDialogTest, ShareHandsThePictureOverThenCleansUpByOutcome)
{
    struct Case {
        const char *name;
        ShareResult result;
        QString message;
        bool removedAtOnce;
    };
    // The cases are a plain success, a success carrying a saved-path marker, a dismissal, and an
    // unavailable sheet that shows no snackbar.
    const Case cases[] = {
        {"success", {ShareStatus::success, QString()}, globallables::tr(LabelKey::snackImageShared), false},
        {"saved instead",
         {ShareStatus::success, QStringLiteral("pelorin:saved:/home/op/sky.png")},
         globallables::tr(LabelKey::snackSavedTo).replace(QStringLiteral("{path}"), QStringLiteral("/home/op/sky.png")),
         false},
        {"dismissed", {ShareStatus::dismissed, QString()}, globallables::tr(LabelKey::snackShareCancelled), true},
        {"unavailable", {ShareStatus::unavailable, QString()}, QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recording sheet for each case keeps its call count at one.
        auto sheet = RecordingShareSheet::install();
        sheet->result = c.result;
        CompassDialog *d = open(QStringLiteral("UmKA-1 (RS40S)"));
        // The file name uses the fake clock's local now, not the pass start.
        const QString expectedName = CompassDialog::exportBaseName(QStringLiteral("UmKA-1 (RS40S)"),
                                                                   m_clock->nowLocal())
            + QStringLiteral(".png");

        finish(d->_shareImage());

        ASSERT_EQ(sheet->calls.size(), 1);
        const RecordingShareSheet::Call &call = sheet->calls.first();
        const QFileInfo file(call.request.filePath());
        EXPECT_EQ(file.fileName(), expectedName);
        EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("pelorin_compass_UmKA-1_RS40S_")));
        EXPECT_EQ(file.absolutePath(), QFileInfo(folders::temporaryDir()).absoluteFilePath());
        // fileExisted records that the PNG was on disk when the sheet was called.
        EXPECT_TRUE(call.fileExisted);
        EXPECT_EQ(call.request.subject, QStringLiteral("UmKA-1 (RS40S) Pass - 16/12/2026 - 11:00 UTC"));
        EXPECT_EQ(call.request.context.data(), static_cast<QObject *>(d));
        EXPECT_TRUE(call.request.origin);
        const QImage picture = QImage::fromData(call.bytes, "PNG");
        // The picture is captured at twice the widget size, so widget coordinates are doubled
        // below.
        EXPECT_EQ(picture.width(), CompassDialog::exportWidth * 2);
        EXPECT_EQ(picture.height(), d->exportWidget()->height() * 2);
        // The picture holds the drawing: the white plot between the rings, on the blue background.
        auto *plot = d->exportWidget()->findChild<EnlargedCompassView *>(QStringLiteral("skyPlot"));
        ASSERT_TRUE(plot);
        // A point on the 280 px plot is mapped into picture coordinates and doubled, and pixel
        // (2,2) checks the background's blue channel.
        const QPoint onPlot = plot->mapTo(d->exportWidget(), QPoint(140, 200)) * 2;
        EXPECT_EQ(picture.pixelColor(onPlot), QColor(Qt::white));
        EXPECT_EQ(picture.pixelColor(2, 2).blue(), 0xE5);

        EXPECT_EQ(snackText(), c.message);
        EXPECT_FALSE(d->isBusy());
        // A dismissed share deletes the file at once, and the others keep it for 60 000 ms. The
        // file is checked one millisecond before that deadline and again at it.
        EXPECT_EQ(file.exists(), !c.removedAtOnce);
        m_clock->advance(59'999);
        EXPECT_EQ(QFileInfo::exists(file.filePath()), !c.removedAtOnce);
        m_clock->advance(1);
        EXPECT_FALSE(QFileInfo::exists(file.filePath()));
        delete m_dialog.data();
    }
}

TEST_F(CompassDialogTest, ButtonsStartOneFlowAtATime)
{
    auto sheet = RecordingShareSheet::install();
    auto saveDialog = RecordingFileSaveDialog::install();
    CompassDialog *d = open();
    auto *save = d->findChild<CompassRoundButton *>(QStringLiteral("saveButton"));
    auto *share = d->findChild<CompassRoundButton *>(QStringLiteral("shareButton"));
    ASSERT_TRUE(save && share);
    EXPECT_FALSE(share->isGreyed());

    // The first tap starts the share and greys both buttons until it finishes.
    share->click();
    EXPECT_TRUE(d->isBusy());
    EXPECT_TRUE(save->isGreyed());
    EXPECT_TRUE(share->isGreyed());
    // Taps and direct calls while busy do nothing.
    save->click();
    share->click();
    runTask(d->_downloadImage());
    runTask(d->_shareImage());
    // Releasing the capture delay lets the single running share flow finish.
    m_clock->advance(CompassDialog::captureDelayMs);
    QCoreApplication::processEvents();

    EXPECT_EQ(sheet->calls.size(), 1);
    EXPECT_TRUE(saveDialog->requests.isEmpty());
    EXPECT_FALSE(d->isBusy());
    EXPECT_FALSE(save->isGreyed());

    // The close button rejects the dialog.
    d->findChild<CompassRoundButton *>(QStringLiteral("closeButton"))->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(CompassDialogTest, ClosingWhileTheShareIsPreparedLeavesNoFile)
{
    auto sheet = RecordingShareSheet::install();
    CompassDialog *d = open();
    // The probe holds the running share. Rejecting during the capture delay must end it without
    // calling the sheet, writing a file or showing a snackbar.
    TaskProbe<bool> probe([](CompassDialog *dlg) -> QCoro::Task<bool> {
        co_await dlg->_shareImage();
        co_return true;
    }(d));
    d->reject();
    m_clock->advance(CompassDialog::captureDelayMs);
    ASSERT_TRUE(probe.wait());
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_TRUE(tempFiles().isEmpty());
    EXPECT_EQ(snackText(), QString());

    // Deleted outright while waiting: nothing written either.
    d = open();
    TaskProbe<bool> gone([](CompassDialog *dlg) -> QCoro::Task<bool> {
        co_await dlg->_shareImage();
        co_return true;
    }(d));
    // Deleting the dialog mid-wait must still let the coroutine complete rather than hang, and it
    // must touch nothing.
    delete d;
    m_clock->advance(CompassDialog::captureDelayMs);
    ASSERT_TRUE(gone.wait());
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_TRUE(tempFiles().isEmpty());
}

TEST_F(CompassDialogTest, ClosedWhileTheShareSheetIsOpenStaysQuietAndCleansUp)
{
    auto sheet = RecordingShareSheet::install();
    CompassDialog *d = open();
    // The sheet rejects the dialog while it is open, so the success shows no snackbar, but the
    // file still expires on the 60 000 ms timer.
    sheet->answer = [d](const ShareRequest &) {
        d->reject();
        return ShareResult{ShareStatus::success, QString()};
    };
    finish(d->_shareImage());
    ASSERT_EQ(sheet->calls.size(), 1);
    EXPECT_EQ(snackText(), QString());
    EXPECT_EQ(tempFiles().size(), 1);
    m_clock->advance(60'000);
    EXPECT_TRUE(tempFiles().isEmpty());
}

// A share facility that fails with an error text carrying an address and a key.
class FailingShareSheet : public ShareSheet {
public:
    // The co_return makes this a coroutine, so the throw reaches the dialog through the awaited
    // task.
    QCoro::Task<ShareResult> share(ShareRequest) override
    {
        throw std::runtime_error("share failed for https://example.org/x?apikey=SECRET");
        co_return ShareResult{};
    }
};

TEST_F(CompassDialogTest, ShareErrorIsShownSanitisedAndTheFileRemoved)
{
    ShareSheet::setInstance(std::make_shared<FailingShareSheet>());
    CompassDialog *d = open();
    finish(d->_shareImage());
    const QString message = snackText();
    // The error snack keeps the message text, but the link and its query must be stripped from it.
    EXPECT_TRUE(message.startsWith(globallables::tr(LabelKey::lblError) + QStringLiteral(": share failed for ")));
    EXPECT_FALSE(message.contains(QStringLiteral("SECRET")));
    EXPECT_FALSE(message.contains(QStringLiteral("example.org")));
    EXPECT_TRUE(tempFiles().isEmpty());
    EXPECT_FALSE(d->isBusy());
}

TEST_F(CompassDialogTest, FailedCaptureIsReportedAndNothingIsShared)
{
    auto sheet = RecordingShareSheet::install();
    auto saveDialog = RecordingFileSaveDialog::install();
    CompassDialog *d = open();
    // Zero height makes the capture fail, so both flows stop with the generation-failure snack
    // before any sheet or save dialog is called.
    d->exportWidget()->setFixedHeight(0);
    finish(d->_shareImage());
    EXPECT_EQ(snackText(), globallables::tr(LabelKey::snackImageGenFail));
    EXPECT_FALSE(d->isBusy());
    finish(d->_downloadImage());
    EXPECT_EQ(snackText(), globallables::tr(LabelKey::snackImageGenFail));
    EXPECT_TRUE(sheet->calls.isEmpty());
    EXPECT_TRUE(saveDialog->requests.isEmpty());
    EXPECT_TRUE(tempFiles().isEmpty());
}

// ---- save -------------------------------------------------------------------

TEST_F(CompassDialogTest, SaveWritesWhereTheOperatorChoseAndSaysHowItWent)
{
    struct Case {
        const char *name;
        std::optional<QString> path; // relative to the test folder
        bool written;
        QString message;
    };
    // The outcomes are a writable path, a cancelled dialog, and a path under folders that do not
    // exist, which must give the error prefix.
    const Case cases[] = {
        {"saved", QStringLiteral("out/sky.png"), true, globallables::tr(LabelKey::lblImageSaved)},
        {"cancelled", std::nullopt, false, globallables::tr(LabelKey::snackExportCancelled)},
        {"unwritable", QStringLiteral("missing/dir/sky.png"), false, globallables::tr(LabelKey::lblError) + QStringLiteral(": ")},
    };
    // Only out/ is created, so missing/dir stays unwritable.
    QDir(m_root.path()).mkpath(QStringLiteral("out"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto saveDialog = RecordingFileSaveDialog::install();
        if (c.path)
            saveDialog->path = m_root.filePath(*c.path);
        CompassDialog *d = open(QStringLiteral("UmKA-1 (RS40S)"));
        finish(d->_downloadImage());

        ASSERT_EQ(saveDialog->requests.size(), 1);
        // The suggested name uses the same base name as the share flow, taken from the fake
        // clock's now.
        EXPECT_EQ(saveDialog->requests.first().suggestedName,
                  CompassDialog::exportBaseName(QStringLiteral("UmKA-1 (RS40S)"), m_clock->nowLocal())
                      + QStringLiteral(".png"));
        EXPECT_TRUE(snackText().startsWith(c.message)) << snackText().toStdString();
        EXPECT_FALSE(d->isBusy());
        if (c.written) {
            const QImage picture(*saveDialog->path);
            EXPECT_EQ(picture.width(), CompassDialog::exportWidth * 2);
        }
        // No save outcome may leave a temporary file.
        EXPECT_TRUE(tempFiles().isEmpty());
        delete m_dialog.data();
    }
}

} // namespace compass_dialog_test_detail
} // namespace
