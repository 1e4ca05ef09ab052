/*
 * Tests for ApiHitCounterBar: the threshold colours, how it draws the stored fraction and later
 * changes, and how its caption fits a narrow slot. Each test gets a fresh in-memory preference
 * store through ScopedStores. The counter's run state is reset before and after each test, so a
 * stored count or notifier value never leaks from one test into the next.
 */
#include "widgets/api_hit_counter_bar.h"

#include "api_hit_counter.h"
#include "platform/preference_store.h"
#include <QElapsedTimer> // test_support.h uses it before its own include
#include "support/test_support.h"
#include "support/scoped_stores.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Fixture: `stores` is an optional so that TearDown can release it after the second reset, in that
// order.
class ApiHitCounterBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        prefs = std::make_shared<MemoryPreferenceStore>();
        stores.emplace(prefs);
        ApiHitCounter::resetRunStateForTests();
    }
    void TearDown() override
    {
        ApiHitCounter::resetRunStateForTests();
        stores.reset();
    }
    std::shared_ptr<MemoryPreferenceStore> prefs;
    std::optional<ScopedStores> stores;
};

TEST_F(ApiHitCounterBarTest, FillColourFollowsTheThresholds)
{
    const QColor green = QColor::fromRgba(0xFF4CAF50);
    const QColor orange = QColor::fromRgba(0xFFFF9800);
    const QColor red = QColor::fromRgba(0xFFF44336);
    const std::vector<std::pair<double, QColor>> cases = {
        {0.0, green}, {0.79, green}, {0.8, orange}, {0.999, orange}, {1.0, red}};
    for (const auto &[fraction, colour] : cases)
        EXPECT_EQ(ApiHitCounterBar::fillColorFor(fraction), colour) << fraction;
}

TEST_F(ApiHitCounterBarTest, ShowsTheStoredFractionAndFollowsChanges)
{
    // The count is stored before the bar exists, so the expected 0.5 shows that the bar reads the
    // current value when it is built. With 500 mapping to 0.5, a count of 1000 is a full bar.
    runTask(prefs->setInt(ApiHitCounter::counterKey, 500));
    ApiHitCounterBar bar;
    bar.resize(70, bar.sizeHint().height());
    // Lets queued notifier updates reach the bar before its fraction is checked.
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(ApiHitCounter::percentageNotifier().value(), 0.5);
    EXPECT_DOUBLE_EQ(bar.fraction(), 0.5);

    auto render = [&bar] {
        QCoreApplication::processEvents();
        QImage img(bar.size(), QImage::Format_ARGB32);
        img.fill(Qt::black);
        bar.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        return img;
    };
    // The track is centred horizontally, and trackMidY is its middle row at the bottom of the
    // widget.
    const int trackLeft = (bar.width() - ApiHitCounterBar::trackWidth) / 2;
    const int trackMidY = bar.height() - ApiHitCounterBar::trackHeight / 2 - 1;

    // At 0.5 the test expects x+12 to fall inside the filled half and x+38 inside the empty half.
    QImage img = render();
    const QColor left = img.pixelColor(trackLeft + 12, trackMidY);
    const QColor right = img.pixelColor(trackLeft + 38, trackMidY);
    EXPECT_GT(left.green(), 150) << left.name().toStdString();
    EXPECT_LT(left.red(), 120) << left.name().toStdString();
    // The empty part of the track: white at 30 % over black.
    EXPECT_NEAR(right.red(), 77, 8);
    EXPECT_NEAR(right.green(), 77, 8);

    // Adding 600 to 500 gives 1100, past the full mark, so the fill reaches x+38 and turns red.
    runTask(ApiHitCounter::incrementByAndCheck(nullptr, 600));
    img = render();
    const QColor full = img.pixelColor(trackLeft + 38, trackMidY);
    EXPECT_GT(full.red(), 200) << full.name().toStdString();
    EXPECT_LT(full.green(), 100) << full.name().toStdString();
}

TEST_F(ApiHitCounterBarTest, CaptionFitsANarrowSlot)
{
    ApiHitCounterBar bar;
    EXPECT_GE(bar.sizeHint().width(), ApiHitCounterBar::trackWidth);
    EXPECT_GE(bar.sizeHint().height(), 1 + 4 + 12 + 14);
    bar.resize(ApiHitCounterBar::trackWidth, bar.sizeHint().height());
    QCoreApplication::processEvents();
    QImage img(bar.size(), QImage::Format_ARGB32);
    img.fill(Qt::black);
    bar.render(&img);
    // Something light was drawn in the caption row.
    bool caption = false;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < 16; ++y)
            caption |= img.pixelColor(x, y).lightness() > 100;
    EXPECT_TRUE(caption);
}

} // namespace
