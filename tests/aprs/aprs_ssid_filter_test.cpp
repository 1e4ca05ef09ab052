/*
 * Checks which callsigns each SSID filter passes, how the SSID is taken from a call, and that
 * stored forms read back to the same filter while unknown text falls back to all.
 */
#include "aprs/aprs_ssid_filter.h"

#include <gtest/gtest.h>

namespace {

// The SSID is what follows the last hyphen, so "A-B-13" has SSID 13. A call with no SSID, an empty
// one after a trailing hyphen, or "09" with a leading zero falls under other. All passes every
// call.
TEST(AprsSsidFilter, EachFilterPassesItsRole)
{
    using F = AprsSsidFilter;
    const struct {
        const char *call;
        bool all, s9, s13, s11, other;
    } cases[] = {
        {"Z9QXV-9", true, true, false, false, false},
        {"Z9QXV", true, false, false, false, true},
        {"A-B-13", true, false, true, false, false},
        {"Z9QXV-", true, false, false, false, true},
        {"Z9QXV-09", true, false, false, false, true},
        {"Z9QXV-11", true, false, false, true, false},
        {"BALLOON", true, false, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        const QString call = QString::fromLatin1(c.call);
        EXPECT_EQ(AprsSsidFilterUtil::matches(F::all, call), c.all);
        EXPECT_EQ(AprsSsidFilterUtil::matches(F::ssid9, call), c.s9);
        EXPECT_EQ(AprsSsidFilterUtil::matches(F::ssid13, call), c.s13);
        EXPECT_EQ(AprsSsidFilterUtil::matches(F::ssid11, call), c.s11);
        EXPECT_EQ(AprsSsidFilterUtil::matches(F::other, call), c.other);
    }
    EXPECT_EQ(AprsSsidFilterUtil::ssidOf(u"A-B-13"), QStringLiteral("13"));
    EXPECT_EQ(AprsSsidFilterUtil::ssidOf(u"A-"), QString());
}

// storedForm of ssid13 is "13", so "12", an empty string, "-9" and names such as "ALL" or "Other"
// are strangers that read back as all.
TEST(AprsSsidFilter, StoredFormsReadBackAndStrangersMeanAll)
{
    for (AprsSsidFilter f : {AprsSsidFilter::all, AprsSsidFilter::ssid9, AprsSsidFilter::ssid13, AprsSsidFilter::ssid11,
                             AprsSsidFilter::other})
        EXPECT_EQ(AprsSsidFilterUtil::fromStored(AprsSsidFilterUtil::storedForm(f)), f);
    EXPECT_EQ(AprsSsidFilterUtil::storedForm(AprsSsidFilter::ssid13), QStringLiteral("13"));
    for (const char *stranger : {"12", "", "ALL", "-9", "Other"})
        EXPECT_EQ(AprsSsidFilterUtil::fromStored(QString::fromLatin1(stranger)), AprsSsidFilter::all) << stranger;
}

} // namespace
