/*
 * Tests the LabelKey enumeration and the globallables translation layer. Each of the 530 keys must
 * have a unique, case-sensitive name that maps back to it. A TranslationTable built from JSON must
 * fall back from the requested language to English and then to the key's own name. The built-in
 * table and its two JSON resources must be complete across the ten picker languages and agree with
 * each other. The inner helpers convert keys to QString, collect brace placeholders, load a Qt
 * resource as JSON, and swap GlobalData::languageCode for tests of tr without a language argument,
 * which reads that global.
 */
#include "globallables.h"

#include "globaldata.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <nlohmann/json.hpp>

#include <QMap>
#include <QSet>

#include <gtest/gtest.h>

#include <utility>

namespace {

namespace {

// The name is read by pointer and length rather than as a null-terminated string, and converted as
// Latin-1.
QString keyName(LabelKey key)
{
    const auto name = label_key::name(key);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Returns the distinct {Letters} tokens, sorted, so two texts compare equal whatever the order or
// repetition of their placeholders. For example, "Turn on \"{setting}\" in {settings}." gives
// ["{setting}", "{settings}"]. Tokens with digits or underscores, such as {a1}, are not matched.
// The static regex is compiled only once.
QStringList placeholdersOf(const QString &text)
{
    static const QRegularExpression brace(QStringLiteral("\\{[A-Za-z]+\\}"));
    QSet<QString> found;
    for (auto it = brace.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    QStringList sorted(found.begin(), found.end());
    sorted.sort();
    return sorted;
}

// Parsing with exceptions disabled returns a discarded value on bad JSON, and an unopenable file
// returns a null json. In both cases the callers' is_object assertions fail instead of the test
// throwing.
nlohmann::ordered_json readResourceJson(const QString &path)
{
    (void)globallables::builtInTable(); // registers the resources
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// Restores the saved language in its destructor, so a failed expectation inside the scope cannot
// leak a changed language into later tests.
class LanguageGuard {
public:
    explicit LanguageGuard(const QString &code) : m_saved(GlobalData::languageCode)
    {
        GlobalData::languageCode = code;
    }
    ~LanguageGuard() { GlobalData::languageCode = m_saved; }

private:
    QString m_saved;
};

} // namespace

// The spots pin sample members across the whole range. Inserting, removing or reordering a member
// shifts these indices and fails the test, which also catches code that stores keys as integers.
TEST(LabelKeyEnum, Has530MembersInDeclaredOrder)
{
    static_assert(label_key::count == 530);
    const std::pair<int, const char *> spots[] = {
        {0, "navOneSat"},           {6, "navAbout"},         {7, "btnSave"},
        {27, "sstvNotAudioFile"},   {68, "pageArTracking"},  {103, "sectionRigRotorControl"},
        {303, "homeGetPassesForSat"}, {442, "appTitle"},     {484, "btnGo"},
        {529, "skedwireSharedCount"},
    };
    for (const auto &[index, name] : spots)
        EXPECT_EQ(keyName(static_cast<LabelKey>(index)), QLatin1String(name)) << index;
    EXPECT_EQ(static_cast<int>(LabelKey::navOneSat), 0);
    EXPECT_EQ(static_cast<int>(LabelKey::appTitle), 442);
    EXPECT_EQ(static_cast<int>(LabelKey::skedwireSharedCount), 529);
}

// Every key must round-trip through its name, and a set as large as count proves no two members
// share a name. fromName is case-sensitive, so "NAVONESAT" is rejected. Empty and unknown names
// give nullopt, and the out-of-range value count has an empty name.
TEST(LabelKeyEnum, NamesAreUniqueAndMapBack)
{
    QSet<QString> seen;
    for (int i = 0; i < label_key::count; ++i) {
        const auto key = static_cast<LabelKey>(i);
        EXPECT_TRUE(label_key::fromName(label_key::name(key)) == key) << i;
        seen.insert(keyName(key));
    }
    EXPECT_EQ(seen.size(), label_key::count);
    EXPECT_FALSE(label_key::fromName("noSuchKey").has_value());
    EXPECT_FALSE(label_key::fromName("").has_value());
    EXPECT_FALSE(label_key::fromName("NAVONESAT").has_value());
    EXPECT_TRUE(label_key::name(static_cast<LabelKey>(label_key::count)).empty());
}

TEST(LabelKeyEnum, DisplayNameForDiagnostics)
{
    EXPECT_EQ(label_key::displayName(LabelKey::navSettings), QStringLiteral("LabelKey.navSettings"));
    EXPECT_EQ(label_key::displayName(LabelKey::skedwireSharedCount),
              QStringLiteral("LabelKey.skedwireSharedCount"));
}

// Expected texts go through fromUtf8 because some contain non-ASCII characters, such as the em
// dash. Placeholders stay unsubstituted in the stored text.
TEST(Globallables, EnglishTextsOfTheShellAndPlaceholderKeys)
{
    const std::pair<LabelKey, const char *> cases[] = {
        {LabelKey::navOneSat, "One Sat"},
        {LabelKey::navSettings, "My Settings"},
        {LabelKey::appTitle, "Pelorin"},
        {LabelKey::snackSavedTo, "Saved to {path}"},
        {LabelKey::settingsFieldNotSaved, "{field} was not saved — {reason}"},
        {LabelKey::homeErrorNoPassesFuture,
         "No passes found for the requested period.\n\nNote: Your search starts {days} days from now. "
         "Satellite orbital predictions may be less accurate for dates far in the future."},
        {LabelKey::notifAlertsNotOnThisComputer, "Pass alerts are not available on this computer."},
        {LabelKey::notifAlertsOffInSettings, "Pass alerts are off. Turn on \"{setting}\" in {settings}."},
        {LabelKey::homeGetPassesForSat, "Get Passes for This Satellite"},
        {LabelKey::btnOK, "OK"},
    };
    for (const auto &[key, english] : cases)
        EXPECT_EQ(globallables::tr(key, QStringLiteral("en")), QString::fromUtf8(english)) << keyName(key).toStdString();
}

// Without a language argument, tr reads GlobalData::languageCode. An unknown code such as "xx" and
// an empty QString both end up with the English text.
TEST(Globallables, TrFollowsTheInterfaceLanguage)
{
    {
        LanguageGuard guard(QStringLiteral("en"));
        EXPECT_EQ(globallables::tr(LabelKey::navMyQsos), QStringLiteral("My QSOs"));
    }
    {
        // A code outside the table falls back to English.
        LanguageGuard guard(QStringLiteral("xx"));
        EXPECT_EQ(globallables::tr(LabelKey::navSettings), QStringLiteral("My Settings"));
    }
    EXPECT_EQ(globallables::tr(LabelKey::navSettings, QStringLiteral("xx")), QStringLiteral("My Settings"));
    EXPECT_EQ(globallables::tr(LabelKey::navSettings, QString()), QStringLiteral("My Settings"));
}

// languageCodes keeps the document order, en before de. Values that are not strings (7) and names
// that are not members (notAKey) are dropped while reading.
TEST(Globallables, LookupFallsBackToEnglishThenToTheKeyName)
{
    const auto table = globallables::TranslationTable::fromJson(R"({
        "en": {"navSettings": "My Settings", "navMap": "Map", "notAKey": "ignored", "btnOK": 7},
        "de": {"navSettings": "Meine Einstellungen"}
    })");
    EXPECT_EQ(table.languageCodes(), (QStringList{QStringLiteral("en"), QStringLiteral("de")}));
    EXPECT_EQ(table.text(LabelKey::navSettings, QStringLiteral("de")), QStringLiteral("Meine Einstellungen"));
    EXPECT_EQ(table.text(LabelKey::navSettings, QStringLiteral("xx")), QStringLiteral("My Settings"));
    // Missing in German: English.
    EXPECT_EQ(table.text(LabelKey::navMap, QStringLiteral("de")), QStringLiteral("Map"));
    // Missing in English too (or not a text there): the member's own name.
    EXPECT_EQ(table.text(LabelKey::navAbout, QStringLiteral("de")), QStringLiteral("navAbout"));
    // btnOK holds the number 7 in English, so it has no text and the key name is returned.
    EXPECT_EQ(table.text(LabelKey::btnOK, QStringLiteral("en")), QStringLiteral("btnOK"));
    // entry returns only what the given language itself holds, without the fallbacks that text
    // applies.
    EXPECT_FALSE(table.entry(LabelKey::navMap, QStringLiteral("de")).has_value());
}

// Nested objects and arrays are dropped without losing their siblings. A language whose value is
// not an object ("xx") is left out entirely, and null counts as no text. The second "de" object
// replaces the first, so "Karte" is gone and only navAbout remains, while "de" is listed once.
TEST(Globallables, NestedValuesAreLeftOutAndTheirNeighboursKept)
{
    const auto table = globallables::TranslationTable::fromJson(R"({
        "en": {"navMap": {"navAbout": "inner"}, "btnOK": ["navSettings", "x"], "navSettings": "My Settings"},
        "xx": "flat",
        "de": {"navMap": "Karte", "navSettings": null},
        "de": {"navAbout": "Über"}
    })");
    EXPECT_EQ(table.languageCodes(), (QStringList{QStringLiteral("en"), QStringLiteral("de")}));
    EXPECT_EQ(table.entry(LabelKey::navSettings, QStringLiteral("en")), std::optional<QString>(QStringLiteral("My Settings")));
    EXPECT_FALSE(table.entry(LabelKey::navMap, QStringLiteral("en")).has_value());
    EXPECT_FALSE(table.entry(LabelKey::navAbout, QStringLiteral("en")).has_value());
    EXPECT_FALSE(table.entry(LabelKey::btnOK, QStringLiteral("en")).has_value());
    // A language given twice keeps its last texts, as a document would.
    EXPECT_EQ(table.entry(LabelKey::navAbout, QStringLiteral("de")), std::optional<QString>(QStringLiteral("Über")));
    EXPECT_FALSE(table.entry(LabelKey::navMap, QStringLiteral("de")).has_value());
}

// fromJson with a language list reads only those codes. merge appends the other table's languages
// after the existing ones, after which German regains English fallback, as navMap shows. "fr" was
// never read, so it stays empty.
TEST(Globallables, OnlyTheLanguagesAskedForAreReadAndMergedInLater)
{
    const QByteArray json = R"({
        "en": {"navSettings": "My Settings", "navMap": "Map"},
        "de": {"navSettings": "Meine Einstellungen"},
        "fr": {"navSettings": "Mes paramètres"}
    })";
    auto table = globallables::TranslationTable::fromJson(json, {QStringLiteral("de")});
    EXPECT_EQ(table.languageCodes(), QStringList{QStringLiteral("de")});
    EXPECT_EQ(table.text(LabelKey::navSettings, QStringLiteral("de")), QStringLiteral("Meine Einstellungen"));
    EXPECT_EQ(table.text(LabelKey::navMap, QStringLiteral("de")), QStringLiteral("navMap"));
    table.merge(globallables::TranslationTable::fromJson(json, {QStringLiteral("en")}));
    EXPECT_EQ(table.languageCodes(), (QStringList{QStringLiteral("de"), QStringLiteral("en")}));
    EXPECT_EQ(table.text(LabelKey::navMap, QStringLiteral("de")), QStringLiteral("Map"));
    EXPECT_FALSE(table.entry(LabelKey::navSettings, QStringLiteral("fr")).has_value());
}

// The texts a run reads language by language are those of the whole table.
TEST(Globallables, EveryTextLookedUpIsTheOneOfTheWholeTable)
{
    // Both lookups are compared across all 10 × 530 keys. ASSERT stops at the first mismatch
    // rather than reporting thousands of failures.
    const auto &whole = globallables::builtInTable();
    for (const globallables::Language &language : globallables::languages()) {
        for (int i = 0; i < label_key::count; ++i) {
            const auto key = static_cast<LabelKey>(i);
            ASSERT_EQ(globallables::tr(key, language.code), whole.text(key, language.code))
                << language.code.toStdString() << " " << label_key::name(key);
        }
    }
}

// Covers six bad inputs: empty, not JSON, an array, a language that is not an object, a string cut
// off mid-value, and a bare number. Each one must still produce a usable table whose lookups fall
// through to the key name.
TEST(Globallables, MalformedTableGivesKeyNames)
{
    for (const char *json : {"", "not json", "[1,2]", R"({"en": "flat"})", R"({"en": {"navSettings": "cut)", "7"}) {
        const auto table = globallables::TranslationTable::fromJson(json);
        EXPECT_EQ(table.text(LabelKey::navSettings, QStringLiteral("en")), QStringLiteral("navSettings")) << json;
    }
}

// Only the exact lower-case "ar" counts. Upper- or mixed-case forms, the regional "ar-SA", an
// empty code and "he" all report left-to-right.
TEST(Globallables, RightToLeftOnlyForArabic)
{
    const std::pair<const char *, bool> cases[] = {
        {"ar", true}, {"AR", false}, {"Ar", false}, {"ar-SA", false}, {"en", false}, {"", false}, {"he", false},
    };
    for (const auto &[code, rtl] : cases)
        EXPECT_EQ(globallables::isRtlLang(QString::fromLatin1(code)), rtl) << code;
}

// The picker order is fixed and each language needs a native name. Index 1 is Arabic, written in
// its own script.
TEST(Globallables, TenLanguagesInPickerOrder)
{
    QStringList codes;
    for (const auto &language : globallables::languages()) {
        codes.append(language.code);
        EXPECT_FALSE(language.nativeName.isEmpty());
    }
    EXPECT_EQ(codes, QStringList({"en", "ar", "es", "fr", "de", "ja", "zh", "pt", "ru", "it"}));
    EXPECT_EQ(globallables::languages().at(1).nativeName, QStringLiteral("العربية"));
}

// The English list has 16 lines, and an unknown language code returns that same English list.
TEST(Globallables, AboutFeaturesFallBackToEnglish)
{
    const QStringList english = globallables::aboutFeaturesFor(QStringLiteral("en"));
    ASSERT_EQ(english.size(), 16);
    EXPECT_EQ(english.first(), QStringLiteral("Get detailed pass predictions (AOS, LOS, duration, azimuth, & more)."));
    EXPECT_EQ(english.at(7),
              QStringLiteral("AMSAT live activity on every prediction (24-hour dot + 48-hour strip + share)."));
    EXPECT_EQ(english.last(),
              QStringLiteral("Rotator control — auto-point an az/el rotator, parks on LOS, hands-free."));
    EXPECT_EQ(globallables::aboutFeaturesFor(QStringLiteral("xx")), english);
}

// Every language in the table holds every key with a non-empty text and the
// placeholders of the English text, so a translation can never lose a value
// the page substitutes.
TEST(TranslationTableData, EveryLanguageHasEveryKeyWithEnglishPlaceholders)
{
    const auto &table = globallables::builtInTable();
    const QStringList codes = table.languageCodes();
    ASSERT_TRUE(codes.contains(QStringLiteral("en")));

    QStringList known;
    for (const auto &language : globallables::languages())
        known.append(language.code);
    // A placeholder that appears in English must come from this set. A new placeholder therefore
    // has to be added here as well as to every language's text.
    const QSet<QString> allowed = {"{sat}",   "{n}",     "{days}",  "{call}",    "{angle}",    "{grid}",  "{old}",
                                   "{new}",   "{date}",  "{time}",  "{min}",     "{ext}",      "{path}",  "{url}",
                                   "{shown}", "{total}", "{file}",  "{setting}", "{settings}", "{field}", "{reason}",
                                   "{c}",     "{max}",   "{i}",     "{code}"};

    for (const QString &code : codes) {
        // Every language the built-in table holds must also be one of the picker languages.
        EXPECT_TRUE(known.contains(code)) << "unexpected language " << code.toStdString();
        for (int i = 0; i < label_key::count; ++i) {
            const auto key = static_cast<LabelKey>(i);
            const auto text = table.entry(key, code);
            const std::string where = code.toStdString() + " " + keyName(key).toStdString();
            EXPECT_TRUE(text.has_value()) << where << " missing";
            if (!text)
                continue;
            EXPECT_FALSE(text->trimmed().isEmpty()) << where << " empty";
            const QStringList english = placeholdersOf(*table.entry(key, QStringLiteral("en")));
            // The sorted placeholder sets must match exactly, so a translation can neither drop a
            // value the page substitutes nor add one it never fills.
            EXPECT_EQ(placeholdersOf(*text), english) << where;
            for (const QString &placeholder : english)
                EXPECT_TRUE(allowed.contains(placeholder)) << where << " " << placeholder.toStdString();
        }
    }
}

// All ten languages are present, and a text stays English only where the word
// really is the same in that language (acronyms, names, international words).
TEST(TranslationTableData, TenLanguagesAndNoEnglishLeftOver)
{
    const auto &table = globallables::builtInTable();
    for (const auto &language : globallables::languages())
        EXPECT_TRUE(table.languageCodes().contains(language.code)) << language.code.toStdString();

    // Keys in sameEverywhere may equal English in every language, while samePerLanguage lists keys
    // allowed to equal English only in that one language. Every other key in every other language
    // must differ from the English entry.
    const QSet<QString> sameEverywhere = {QStringLiteral("appTitle"), QStringLiteral("satellitesLegendSstv"),
                                          QStringLiteral("satellitesLegendSsdv"), QStringLiteral("btnOK")};
    const QMap<QString, QSet<QString>> samePerLanguage = {
        {QStringLiteral("es"), {QStringLiteral("btnNo"), QStringLiteral("lblError"), QStringLiteral("badgeExperimental"), QStringLiteral("satellitesLegendDigital")}},
        {QStringLiteral("fr"), {QStringLiteral("pageNotifications"), QStringLiteral("sectionSatellites"), QStringLiteral("sectionNotifications"),
                                QStringLiteral("seColService"), QStringLiteral("seColSatellite"), QStringLiteral("aprsMsgHint"),
                                QStringLiteral("skedwireSatellite"), QStringLiteral("skedwireModeLabel")}},
        {QStringLiteral("de"), {QStringLiteral("satellitesLegendDigital"), QStringLiteral("aboutSupportLink"), QStringLiteral("aboutWebsiteLink"),
                                QStringLiteral("arTrackLosIn"), QStringLiteral("arTrackAosIn")}},
        {QStringLiteral("pt"), {QStringLiteral("badgeExperimental"), QStringLiteral("satellitesLegendDigital")}},
        {QStringLiteral("it"), {QStringLiteral("btnNo"), QStringLiteral("seColSatellite"), QStringLiteral("skedwireSatellite")}},
    };
    for (const QString &code : table.languageCodes()) {
        if (code == QLatin1String("en"))
            continue;
        for (int i = 0; i < label_key::count; ++i) {
            const auto key = static_cast<LabelKey>(i);
            const QString name = keyName(key);
            if (sameEverywhere.contains(name) || samePerLanguage.value(code).contains(name))
                continue;
            EXPECT_NE(table.entry(key, code), table.entry(key, QStringLiteral("en"))) << code.toStdString() << " " << name.toStdString();
        }
    }
    // The built-in German text is "Einstellungen", unlike the inline JSON used in earlier tests,
    // which shows these checks read the real resource.
    EXPECT_EQ(globallables::tr(LabelKey::navSettings, QStringLiteral("de")), QStringLiteral("Einstellungen"));
    EXPECT_EQ(globallables::tr(LabelKey::navSettings, QStringLiteral("xx")), QStringLiteral("My Settings"));
}

// Checks the raw resource rather than the loaded table, because fromJson silently drops unknown
// names and non-string values, as the notAKey and 7 cases above show.
TEST(TranslationTableData, NamesInTheDataAreMembers)
{
    const auto json = readResourceJson(QStringLiteral(":/i18n/translations.json"));
    ASSERT_TRUE(json.is_object());
    for (const auto &[code, texts] : json.items()) {
        ASSERT_TRUE(texts.is_object()) << code;
        for (const auto &[name, text] : texts.items()) {
            EXPECT_TRUE(label_key::fromName(name).has_value()) << code << " " << name;
            EXPECT_TRUE(text.is_string()) << code << " " << name;
        }
    }
}

// Every language in about_features.json must be an array of exactly 16 non-empty strings, and
// English must be present because the other languages fall back to it.
TEST(TranslationTableData, EveryFeatureListHasSixteenLines)
{
    const auto json = readResourceJson(QStringLiteral(":/i18n/about_features.json"));
    ASSERT_TRUE(json.is_object());
    ASSERT_TRUE(json.contains("en"));
    for (const auto &[code, lines] : json.items()) {
        ASSERT_TRUE(lines.is_array()) << code;
        EXPECT_EQ(lines.size(), 16u) << code;
        for (const auto &line : lines)
            EXPECT_TRUE(line.is_string() && !line.get<std::string>().empty()) << code;
    }
}

} // namespace
