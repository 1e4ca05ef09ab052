/*
 * Checks the rules behind the geostationary look card, then the card as built. The rules are
 * visibility from elevation against a minimum, and azimuth to compass-point names. The card tests
 * cover the texts, badge and track button a card shows for given look angles, and whether its
 * "GEO" badge reaches 3:1 contrast over the page background in both themes. GeoLookAngle takes
 * azimuth, elevation and range in that order, as the card's value labels show.
 */
#include "globaldata.h"
#include "support/ink.h"
#include "widgets/background.h"
#include "widgets/geo_look_card.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(GeoLookCardRules, VisibilityAndCompassPoints)
{
    struct Case {
        double el;
        double min;
        // An elevation of 0 or less is below the horizon even with a minimum of 0. An elevation
        // above 0 but under the minimum is belowMinimum. An elevation equal to the minimum, 26.3
        // against 26.3, already counts as in view.
        GeoVisibility expected;
    } cases[] = {
        {0.0, 0.0, GeoVisibility::belowHorizon}, {-3.0, 0.0, GeoVisibility::belowHorizon},
        {26.3, 30.0, GeoVisibility::belowMinimum}, {26.3, 26.3, GeoVisibility::inView},
        {0.1, 0.0, GeoVisibility::inView},
    };
    for (const Case &c : cases)
        EXPECT_EQ(geo_look_card::geoVisibility(GeoLookAngle(150, c.el, 38000), c.min), c.expected) << c.el << " " << c.min;

    // Eight points 45° wide, centred on each name: 22.4 is still N and 22.5 is NE. Out-of-range
    // values wrap: -10 becomes 350, and 719 becomes 359, both N.
    const std::pair<double, const char *> points[] = {{350, "N"}, {22.4, "N"}, {22.5, "NE"}, {-10, "N"},
                                                      {135, "SE"}, {200, "S"}, {292.5, "NW"}, {719, "N"}};
    for (const auto &[az, name] : points)
        EXPECT_EQ(geo_look_card::compassPoint(az), QString::fromLatin1(name)) << az;
}

TEST(GeoLookCardView, ShowsValuesBadgeMessageAndTrack)
{
    // GlobalData is process-wide, so it is reset before the card is built; settings left by
    // earlier tests cannot reach it.
    GlobalData::resetToDefaults();
    int tracked = 0;
    // A minimum of 30 above the elevation of 26.3 makes this card belowMinimum. The callback
    // counts the clicks on Track.
    GeoLookCard card(QStringLiteral("QO-100"), GeoLookAngle(152.04, 26.3, 38123.6), 30.0, QStringLiteral("JO62qm"),
                     [&] { ++tracked; }, QStringLiteral("Track"));
    EXPECT_EQ(card.visibility(), GeoVisibility::belowMinimum);
    EXPECT_EQ(card.visibilityBadge()->text(), QStringLiteral("Below minimum"));
    EXPECT_EQ(card.messageLabel()->text(), QStringLiteral("In view from JO62qm, but below your minimum elevation of 30°."));
    EXPECT_EQ(card.azimuthValue()->text(), QStringLiteral("152.0° SE"));
    EXPECT_EQ(card.elevationValue()->text(), QStringLiteral("26.3°"));
    // 152.04 is shown to one decimal with its point as "152.0° SE", and the range 38123.6 rounds
    // to 38124 km.
    EXPECT_EQ(card.rangeValue()->text(), QStringLiteral("38124 km"));
    ASSERT_NE(card.trackButton(), nullptr);
    EXPECT_EQ(card.trackButton()->text(), QStringLiteral("Track"));
    card.trackButton()->click();
    EXPECT_EQ(tracked, 1);

    // The same angles with a minimum of 26.3 are in view and read "Always in view". An empty
    // callback is passed here.
    GeoLookCard inView(QStringLiteral("QO-100"), GeoLookAngle(152.04, 26.3, 38123.6), 26.3, QStringLiteral("JO62qm"), {},
                       QStringLiteral("Track"));
    EXPECT_EQ(inView.visibilityBadge()->text(), QStringLiteral("Always in view"));
    EXPECT_TRUE(inView.messageLabel()->text().startsWith(QStringLiteral("Always in view from JO62qm.")));
}

TEST(GeoLookCardView, BelowTheHorizonHasNoTrackButton)
{
    GlobalData::resetToDefaults();
    GeoLookCard card(QStringLiteral("QO-100"), GeoLookAngle(10, 0.0, 41000), 0.0, QStringLiteral("FN31"), {},
                     QStringLiteral("Track"));
    EXPECT_EQ(card.visibility(), GeoVisibility::belowHorizon);
    // A card for a satellite below the horizon has no track button at all, not a disabled one.
    EXPECT_EQ(card.trackButton(), nullptr);
    EXPECT_EQ(card.visibilityBadge()->text(), QStringLiteral("Not reachable"));
    EXPECT_EQ(card.messageLabel()->text(),
              QStringLiteral("QO-100 is below the horizon from FN31 and cannot be reached from here."));
}

// The "GEO" badge reads on its see-through fill over the card, on the page's
// gradient, in both themes.
TEST(GeoLookCardView, TheGeoBadgeStandsOutInBothThemes)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        GlobalData::resetToDefaults();
        // Set after the reset and before the card is built, so each pass of the loop builds the
        // card in its own theme.
        GlobalData::darkModeEnabled = dark;
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *card = new GeoLookCard(QStringLiteral("QO-100"), GeoLookAngle(152.04, 26.3, 38123.6), 0.0,
                                     QStringLiteral("JO62qm"), {}, QStringLiteral("Track"));
        // Background wraps the card, so the badge is rendered over the page's gradient as the
        // test's comment says.
        layout->addWidget(new Background(card, &host));
        host.resize(420, 220);
        // Lets the host lay out and paint without opening a window on screen.
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.show();
        QLabel *geo = nullptr;
        for (QLabel *l : card->findChildren<QLabel *>())
            if (l->text() == QLatin1String("GEO"))
                geo = l;
        ASSERT_NE(geo, nullptr);
        const QImage shot = ink::renderSharp(&host);
        EXPECT_GE(ink::textContrast(shot, ink::scaled(ink::rectIn(&host, geo), 3)), 3.0);
    }
    // Resets again so dark mode from the last pass does not leak into later tests.
    GlobalData::resetToDefaults();
}

} // namespace
