/*
 * Checks how AmsatResolver maps AMSAT ids of the form name_[mode] to the app's satellite keys. A
 * parameterised table pairs each id with its expected key and mode. Further tests check that the
 * alias table points only at app satellites, that every app name maps to itself, and the two
 * string helpers the resolver exposes.
 */
#include "globaldata.h"
#include "services/amsat_resolver.h"

#include <gtest/gtest.h>

namespace {

struct ResolveCase {
    const char *id;
    // A nullptr key also means the mode is never compared.
    const char *localKey; // nullptr: resolves to none
    const char *mode = "";
};

class AmsatResolve : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(AmsatResolve, Resolves)
{
    const ResolveCase &c = GetParam();
    // Every case queries the same shared resolver instance and so reads the same tables.
    const auto got = AmsatResolver::instance().resolve(QString::fromUtf8(c.id));
    if (!c.localKey) {
        EXPECT_FALSE(got.has_value()) << c.id;
        return;
    }
    ASSERT_TRUE(got.has_value()) << c.id;
    EXPECT_EQ(got->localKey, QString::fromUtf8(c.localKey));
    EXPECT_EQ(got->mode, QString::fromUtf8(c.mode));
}

// Each case becomes its own test. The expected mode keeps the letter case written in the id, while
// the expected key uses the app's own spelling.
INSTANTIATE_TEST_SUITE_P(
    Table, AmsatResolve,
    ::testing::Values(
        // Name table, in any letter case and with blanks around.
        ResolveCase{"qo-100_[NB]", "QO-100", "NB"}, ResolveCase{"AO-91_[FM]", "AO-91", "FM"},
        ResolveCase{" iss _[Voice Rptr]", "ISS", "Voice Rptr"},
        // Underscores for blanks, runs of blanks.
        ResolveCase{"Out_of_the_Box_[FM]", "Out of the Box", "FM"},
        ResolveCase{"Out__of_the  Box_[FM]", "Out of the Box", "FM"},
        ResolveCase{"SNUGLITE-3_DURI_[FSK]", "SNUGLITE-3 DURI", "FSK"},
        // The part in parentheses.
        ResolveCase{"RS81S_[U/v]", "HORS 3 (RS81S)", "U/v"}, ResolveCase{"CAS-6_[V/u]", "TO-108 (CAS-6)", "V/u"},
        ResolveCase{"SO-127_[FM]", "HADES-SA (SO-127)", "FM"}, ResolveCase{"css_[APRS]", "Tiangong (CSS)", "APRS"},
        // The alias table, in any letter case; the mode comes back as written.
        ResolveCase{"HORS3_[u/V]", "HORS 3 (RS81S)", "u/V"}, ResolveCase{"hors3_[FM]", "HORS 3 (RS81S)", "FM"},
        ResolveCase{"AO-130_[FM]", "ERMINAZ-2V (DP0PQB)", "FM"}, ResolveCase{"RS95S_[FM]", "QMR-KWT-2", "FM"},
        ResolveCase{"Ten-Koh2_[TLM]", "Ten-Koh 2 (JS1YKI)", "TLM"}, ResolveCase{"Svyatobor_[FM]", "SVYATOBOR-1 (RS60S)", "FM"},
        // The alias table is not searched with the variants.
        ResolveCase{"HORS_3_[FM]", nullptr},
        // Not of the id form, an empty mode, an unknown satellite.
        ResolveCase{"AO-91", nullptr}, ResolveCase{"AO-91_[]", nullptr}, ResolveCase{"AO-91_[FM] x", nullptr},
        ResolveCase{"AO-91[FM]", nullptr}, ResolveCase{"_[FM]", nullptr}, ResolveCase{"XW-2A_[U/v]", nullptr}));

TEST(AmsatResolver, EveryAliasNamesAnAppSatellite)
{
    const QStringList &names = SatelliteData::appSatellites();
    // This pins the alias table at exactly 29 entries, so adding or removing an alias means
    // updating the count here. Every alias value must also be an app satellite name.
    EXPECT_EQ(AmsatResolver::aliases().size(), 29);
    for (auto it = AmsatResolver::aliases().cbegin(); it != AmsatResolver::aliases().cend(); ++it)
        EXPECT_TRUE(names.contains(it.value())) << it.value().toStdString();
}

TEST(AmsatResolver, EveryAppNameResolvesToItself)
{
    for (const QString &name : SatelliteData::appSatellites()) {
        // Appending _[FM] to every app name and getting the same key back shows that no alias or
        // spelling variant sends an app name to another satellite.
        const auto got = AmsatResolver::instance().resolve(name + QStringLiteral("_[FM]"));
        ASSERT_TRUE(got.has_value()) << name.toStdString();
        EXPECT_EQ(got->localKey, name);
    }
}

TEST(AmsatResolver, SplitAndDigitFix)
{
    using Split = std::optional<std::pair<QString, QString>>;
    // splitAmsatId splits at the last _[ and needs a closing bracket. digitSuffixSpaceFix puts a
    // blank before a trailing digit that follows a letter, so Foo2 becomes Foo 2. It leaves AO-7
    // alone, where the digit follows a hyphen.
    EXPECT_EQ(AmsatResolver::splitAmsatId(QStringLiteral("AO-7_[U/v]")), Split({QStringLiteral("AO-7"), QStringLiteral("U/v")}));
    // The mode is the last bracketed part.
    EXPECT_EQ(AmsatResolver::splitAmsatId(QStringLiteral("AO-7_[U/v]_[B]")),
              Split({QStringLiteral("AO-7_[U/v]"), QStringLiteral("B")}));
    EXPECT_FALSE(AmsatResolver::splitAmsatId(QStringLiteral("AO-7_[U/v")));
    EXPECT_EQ(AmsatResolver::digitSuffixSpaceFix(QStringLiteral("Foo2")), QStringLiteral("Foo 2"));
    EXPECT_EQ(AmsatResolver::digitSuffixSpaceFix(QStringLiteral("AO-7")), QStringLiteral("AO-7"));
}

} // namespace
