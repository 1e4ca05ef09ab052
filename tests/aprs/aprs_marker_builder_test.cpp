/*
 * Checks how marker looks follow zoom, selection, age and packet kind, that every symbol-table
 * icon exists in the installed icon font, how painted markers look in pixels, and how the track
 * layer turns trails into fading segments. Each test builds stations with the station helper,
 * timed against the fixed kNow, so ages and the opacities derived from them are exact. The
 * rendering test paints one look into a small transparent image and inspects pixels. The track
 * tests check segment counts, alpha ramp, width and the antimeridian skip.
 */
#include "aprs/aprs_marker_builder.h"

#include "aprs/aprs_symbols.h"
#include "aprs/aprs_track_layer.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Fixed reference instant: every station time is kNow minus an age, so results do not depend on
// the wall clock.
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);

// Builds a station heard ageSeconds before kNow at latitude 60, longitude 24, with an optional
// symbol and packet kind; all other fields are left empty.
AprsStation station(const char *call, qint64 ageSeconds, std::optional<QString> symbol = std::nullopt,
                    AprsPacketKind kind = AprsPacketKind::position)
{
    return AprsStation(QString::fromLatin1(call), QStringLiteral("KP20le"), kNow.addSecs(-ageSeconds), 60.0, 24.0,
                       std::nullopt, std::nullopt, kind, {}, std::nullopt, std::move(symbol));
}

TEST(AprsMarkerBuilder, SizesOpacitiesAndBoxesFollowZoomSelectionAndAge)
{
    // Zoom 1.99 still gives 10 while 2 gives 12, so each band starts at its zoom; 10 and 19 both
    // give 20, the cap. The selected station has its own size column.
    const struct {
        double zoom;
        double size;
        double selectedSize;
    } cases[] = {{0, 10, 7}, {1.99, 10, 7}, {2, 12, 8}, {4, 14, 9}, {6, 16, 11}, {8, 18, 12}, {10, 20, 14}, {19, 20, 14}};
    const QList<AprsStation> stations{station("OH2XYZ-9", 1800), station("OH2XYZ-7", 1800)};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zoom);
        // The second station is passed as selected; looks come back in station order, so index 1
        // is the selected one.
        const auto looks = AprsMarkerBuilder::looks(kNow, stations[1], stations, c.zoom);
        ASSERT_EQ(looks.size(), 2);
        EXPECT_EQ(looks[0].size, c.size);
        EXPECT_EQ(looks[0].box, c.size + 12);
        EXPECT_NEAR(looks[0].opacity, 0.65, 1e-9); // heard 1800 s ago
        EXPECT_TRUE(looks[1].selected);
        EXPECT_EQ(looks[1].size, c.selectedSize);
        EXPECT_EQ(looks[1].box, c.selectedSize + 12);
        // The selected marker stays fully opaque although it was heard as long ago as the other,
        // which fades to 0.65.
        EXPECT_EQ(looks[1].opacity, 1.0);
    }
}

TEST(AprsMarkerBuilder, SymbolsPickIconsOnlyForWholeKeys)
{
    // Only whole keys match: "_" gives an icon but "/_" does not, and null, empty and unknown keys
    // give no icon.
    const struct {
        std::optional<QString> symbol;
        const char *icon; // empty: the dot
    } cases[] = {{QStringLiteral("_"), "cloud"}, {QStringLiteral("/_"), ""}, {std::nullopt, ""}, {QString(), ""},
                 {QStringLiteral(">"), "directions_car"}, {QStringLiteral("@"), "cyclone"}, {QStringLiteral("\\"), "thunderstorm"},
                 {QStringLiteral("#"), "cell_tower"}, {QStringLiteral("Q"), ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.symbol.value_or(QStringLiteral("<none>")).toStdString());
        const auto icon = AprsSymbols::iconFor(c.symbol);
        // A missing icon compares as an empty name, matching the rows whose icon is "".
        EXPECT_EQ(icon ? icon->name : QString(), QString::fromLatin1(c.icon));
    }
}

// The table's names and code points as the installed icon font's own style sheet gives them.
TEST(AprsMarkerBuilder, EveryIconOfTheTableIsInTheInstalledFont)
{
    // Fixed system paths: the ASSERTs stop the test at once if the font package is not installed.
    QFile scss(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    ASSERT_TRUE(scss.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(scss.readAll());
    QRawFont font(QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"), 24);
    ASSERT_TRUE(font.isValid());
    const auto table = AprsSymbols::table();
    // The table must hold exactly 45 entries, so adding or removing a symbol means updating this
    // count.
    EXPECT_EQ(table.size(), 45);
    for (const auto &[symbol, icon] : table) {
        SCOPED_TRACE(icon.name.toStdString());
        // Finds the stylesheet row "name": hex, for this icon; the captured hex must equal the
        // table's code point.
        const QRegularExpression row(QStringLiteral("\"%1\": ([0-9a-f]+),").arg(icon.name));
        const QRegularExpressionMatch m = row.match(text);
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(1).toUInt(nullptr, 16), icon.codePoint);
        EXPECT_TRUE(font.supportsCharacter(QChar(icon.codePoint)));
        // Besides the font claiming the character, glyphPath at size 12 must actually yield an
        // outline for it.
        EXPECT_TRUE(AprsSymbols::glyphPath(icon.codePoint, 12).has_value());
    }
}

// Share of pixels in box whose colour is near the given one.
double shareNear(const QImage &img, QRgb colour)
{
    int hits = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            const QColor want = QColor::fromRgb(colour);
            // A pixel counts only when nearly opaque and every channel is within 40 of the wanted
            // colour, e.g. 0xF0F0F0 at alpha 255 counts as near white since 15 < 40.
            if (c.alpha() > 200 && std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40
                && std::abs(c.blue() - want.blue()) < 40)
                ++hits;
        }
    // Divided by all pixels, so for a 40×40 image 32 hits give 0.02.
    return double(hits) / (img.width() * img.height());
}

TEST(AprsMarkerBuilder, KindsDrawDotDiamondAndFrame)
{
    // Renders the first look at zoom 20 with nothing selected onto a transparent 40×40 image, so
    // any painted pixel stands out from the background.
    auto render = [](const AprsStation &s) {
        const auto looks = AprsMarkerBuilder::looks(kNow, std::nullopt, {s}, 20);
        QImage img(40, 40, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        AprsMarkerBuilder::paint(p, QRectF(0, 0, 40, 40), looks.first());
        // The painter must end before the image is returned and inspected.
        p.end();
        return img;
    };
    // The dot: purple in the middle, nothing in the corners.
    const QImage dot = render(station("A", 0));
    const QColor centre = dot.pixelColor(20, 20);
    EXPECT_NEAR(centre.red(), 0x9C, 3);
    EXPECT_NEAR(centre.green(), 0x27, 3);
    EXPECT_NEAR(centre.blue(), 0xB0, 3);
    EXPECT_NEAR(centre.alphaF(), 0.85, 0.01);
    // An item: a white frame with the dot inside, its corners filled.
    const QImage item = render(station("B", 0, std::nullopt, AprsPacketKind::item));
    // Pixel 11,11 lies near a corner: the item's frame covers it while the plain dot leaves it
    // transparent.
    EXPECT_GT(item.pixelColor(11, 11).alpha(), 200);
    EXPECT_LT(dot.pixelColor(11, 11).alpha(), 10);
    // An object: the icon disc turned by 45°, the same disc area.
    const QImage plain = render(station("C", 0, QStringLiteral("_")));
    const QImage turned = render(station("D", 0, QStringLiteral("_"), AprsPacketKind::object));
    // At least 2% near-white pixels shows the icon is drawn on the disc; the object version only
    // turns it, so the images must still differ.
    EXPECT_GT(shareNear(plain, 0xFFFFFF), 0.02);
    EXPECT_NE(plain, turned);
}

TEST(AprsTrackLayer, SegmentsFadeTowardTheStationAndSkipTheAntimeridian)
{
    AprsStation s = station("OH2XYZ-9", 0);
    // Three trail points crossing ±180 plus the station's own position give three segments; the
    // second jumps from 179.9 to -179.9.
    s.trail = {{10, 179.5, kNow.addSecs(-300)}, {10, 179.9, kNow.addSecs(-200)}, {10, -179.9, kNow.addSecs(-100)}};
    s.lon = -179.5;
    s.lat = 10;
    AprsStation still = station("OH2XYZ-7", 0);
    // The first argument names the selected call; the still station has no trail and yields no
    // segment.
    const auto lines = AprsTrackLayer::build(QStringLiteral("OH2XYZ-9"), {still, s});
    // Three segments, the middle one across the antimeridian is skipped.
    ASSERT_EQ(lines.size(), 2);
    // Alpha ramps as 0.1 + 0.85·i/n over n segments: here n = 3, so the first is 0.1, the skipped
    // middle would be about 0.38, the last about 0.67.
    EXPECT_NEAR(lines[0].color.alphaF(), 0.1, 0.005);
    EXPECT_NEAR(lines[1].color.alphaF(), 0.1 + 0.85 * 2.0 / 3.0, 0.005);
    // Selected tracks are 3 wide; the same track unselected is 2 wide.
    EXPECT_EQ(lines[0].width, 3.0);
    EXPECT_EQ(lines[0].color.rgb(), QColor::fromRgba(0xFF8E24AA).rgb());
    EXPECT_TRUE(lines[0].roundCaps);
    EXPECT_EQ(AprsTrackLayer::build(std::nullopt, {s})[0].width, 2.0);

    AprsStation long_ = station("LONG", 0);
    // Sixty trail points 10 s apart plus the station position give 61 points and 60 segments; the
    // newest gets 0.1 + 0.85·59/60.
    for (int i = 0; i < 60; ++i)
        long_.trail.append(AprsPosition{60.0 + i * 0.001, 24.0, kNow.addSecs(-3000 + i * 10)});
    const auto sixty = AprsTrackLayer::build(std::nullopt, {long_});
    ASSERT_EQ(sixty.size(), 60);
    EXPECT_NEAR(sixty.last().color.alphaF(), 0.1 + 0.85 * 59.0 / 60.0, 0.005);
}

} // namespace
