/*
 * Builds AprsSsidFilterChips with ssid13 as the current filter. Each chip must have its label and
 * tooltip, and only the current one is bold. Each is then clicked, and the callback must report
 * every filter in row order, the current one included.
 */
#include "aprs/aprs_ssid_filter_chips.h"

#include "support/ui_input.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(AprsSsidFilterChips, EveryChipReportsItsFilterAndShowsTheCurrentOneBold)
{
    QList<AprsSsidFilter> taps;
    // Each tap reports only through this callback; the chips leave choosing and applying the
    // filter to the caller.
    AprsSsidFilterChips chips(AprsSsidFilter::ssid13, [&](AprsSsidFilter f) { taps << f; });
    chips.show();
    const struct {
        AprsSsidFilter filter;
        const char *label;
        const char *tooltip;
    } rows[] = {{AprsSsidFilter::all, "All", ""},
                {AprsSsidFilter::ssid9, "-9", "Mobile"},
                {AprsSsidFilter::ssid13, "-13", "Weather"},
                {AprsSsidFilter::ssid11, "-11", "Aircraft / Balloon"},
                {AprsSsidFilter::other, "Other", ""}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.label);
        QPushButton *b = chips.chipFor(r.filter);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromLatin1(r.label));
        EXPECT_EQ(b->toolTip(), QString::fromLatin1(r.tooltip));
        // Boldness is read from the chip's style sheet, so the style must contain the literal
        // "font-weight: bold".
        EXPECT_EQ(b->styleSheet().contains(QStringLiteral("font-weight: bold")), r.filter == AprsSsidFilter::ssid13);
        ui_input::click(b);
    }
    // The chosen chip reports too: the page decides that nothing changes.
    EXPECT_EQ(taps, (QList<AprsSsidFilter>{AprsSsidFilter::all, AprsSsidFilter::ssid9, AprsSsidFilter::ssid13,
                                           AprsSsidFilter::ssid11, AprsSsidFilter::other}));
}

} // namespace
