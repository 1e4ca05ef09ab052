/*
 * Checks that isolateLatinRuns wraps each run of Latin text found inside right-to-left text in an
 * isolate pair. Digits, spaces, punctuation and other scripts stay as they are.
 */
#include "utils/bidi_text.h"

#include <gtest/gtest.h>

namespace {

TEST(BidiText, LatinRunsAreSetApartAndTheRestIsKept)
{
    // U+2066 and U+2069 are the Unicode left-to-right isolate and pop directional isolate marks.
    const QString lri(QChar(0x2066)), pdi(QChar(0x2069));
    const struct {
        const char *name;
        QString in, out;
    } cases[] = {
        {"modes joined by a slash, numbers outside",
         QStringLiteral("تلقائي (10 هرتز SSB/CW · 100 هرتز FM)"),
         QStringLiteral("تلقائي (10 هرتز ") + lri + QStringLiteral("SSB/CW") + pdi + QStringLiteral(" · 100 هرتز ") + lri
             + QStringLiteral("FM") + pdi + QStringLiteral(")")},
        {"a name with a hyphen and digits", QStringLiteral("القمر QO-100 الآن"),
         QStringLiteral("القمر ") + lri + QStringLiteral("QO-100") + pdi + QStringLiteral(" الآن")},
        {"no Latin letters", QStringLiteral("١٠ هرتز 25"), QStringLiteral("١٠ هرتز 25")},
        {"empty", QString(), QString()},
    };
    // A slash or hyphen joining Latin letters and digits stays inside one run, as SSB/CW and
    // QO-100 show. Text with no Latin letters, including empty text, comes back unchanged.
    for (const auto &c : cases)
        EXPECT_EQ(bidi_text::isolateLatinRuns(c.in), c.out) << c.name;
}

} // namespace
