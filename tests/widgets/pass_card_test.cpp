#include "widgets/pass_card.h"

#include "globaldata.h"
#include "utils/rebuild_all_descendants.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace {

PassRecord issPass()
{
    return {
        {"start", "2026-01-01T10:15:30Z"},
        {"end", "2026-01-01T10:27:05Z"},
        {"satellite", {{"name", "ISS"}}},
        {"pass", {{"az_el_time", {{183.44, 0.0, 0}, {250.0, 47.26, 300}, {331.06, 0.0, 695}}}}},
    };
}

// A card on the screen when the text scale changes reads every text, the AOS
// and LOS times and azimuths included, as a card made at the new scale does.
TEST(PassCard, ACardRebuiltAtANewTextScaleMatchesOneBuiltAtIt)
{
    GlobalData::fontScale = 1.0;
    QWidget host;
    auto *shown = new PassCard(issPass(), 0, QStringLiteral("ISS"), false, &host);
    const auto labels = [](QWidget *card) { return card->findChildren<QLabel *>(); };
    const QList<QLabel *> before = labels(shown);
    QList<int> sizesBefore;
    for (QLabel *l : before)
        sizesBefore.append(l->font().pixelSize());

    GlobalData::fontScale = 1.4;
    rebuild_all_descendants::rebuildAllDescendants(&host);
    const std::unique_ptr<PassCard> fresh(new PassCard(issPass(), 0, QStringLiteral("ISS"), false));
    const QList<QLabel *> after = labels(shown);
    const QList<QLabel *> expected = labels(fresh.get());
    ASSERT_EQ(after.size(), expected.size());
    for (int i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i]->text().toStdString());
        EXPECT_EQ(after[i]->font().pixelSize(), expected[i]->font().pixelSize());
        EXPECT_EQ(after[i]->font().bold(), expected[i]->font().bold());
    }
    // The AOS time and azimuth grew with the rest.
    QLabel *aos = shown->findChild<QLabel *>(QStringLiteral("value"));
    ASSERT_NE(aos, nullptr);
    EXPECT_GT(aos->font().pixelSize(), sizesBefore[before.indexOf(aos)]);
    GlobalData::resetToDefaults();
}

} // namespace
