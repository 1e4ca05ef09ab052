/*
 * Tests JsonFilePreferenceStore on a preferences.json in a fresh temporary directory for each
 * test. It covers round trips of every value type through close and reopen, removal and overwrite,
 * batches that apply all or nothing, that writes leave no stray file and end private to the user,
 * and how damaged, empty, partly unsupported or non-file contents are handled. What reached the
 * disk is judged only by reopening with open() or by reading the raw bytes. The last test checks
 * that PreferenceStore::instance calls the installed opener once and reuses that handle.
 */
#include "platform/preference_store.h"

#include "platform/background_work.h"
#include "support/odd_files.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class JsonFilePreferenceStoreTest : public ::testing::Test {
protected:
    QString path() const { return dir.path() + QStringLiteral("/preferences.json"); }
    // Runs the asynchronous open to completion; each call makes a new store that reads the file as
    // it is now.
    std::shared_ptr<JsonFilePreferenceStore> open() { return runTask(JsonFilePreferenceStore::open(path())); }
    // An ASSERT inside this void helper only leaves the helper, not the test that called it.
    void writeFile(const QByteArray &bytes)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray readFile(const QString &p) const
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Hidden is included, so a dot-named temporary file left behind would show up.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir;
};

TEST_F(JsonFilePreferenceStoreTest, MissingFileIsAnEmptyStore)
{
    auto store = open();
    EXPECT_TRUE(store->keys().isEmpty());
    EXPECT_FALSE(store->getBool(QStringLiteral("x")).has_value());
}

TEST_F(JsonFilePreferenceStoreTest, RoundTripKeepsEveryType)
{
    {
        auto store = open();
        ASSERT_TRUE(runTask(store->setBool(QStringLiteral("b"), true)));
        ASSERT_TRUE(runTask(store->setInt(QStringLiteral("i"), 1)));
        ASSERT_TRUE(runTask(store->setDouble(QStringLiteral("d"), 1.0)));
        ASSERT_TRUE(runTask(store->setDouble(QStringLiteral("f"), 0.1)));
        // -9007199254740993 is -(2^53+1), which a double cannot hold exactly, so it survives only
        // if stored as an integer.
        ASSERT_TRUE(runTask(store->setInt(QStringLiteral("big"), -9007199254740993LL)));
        ASSERT_TRUE(runTask(store->setString(QStringLiteral("t"), QStringLiteral("Grüße \"ÄÖ\" 日本 \\ \n"))));
        ASSERT_TRUE(runTask(store->setStringList(QStringLiteral("l"), {QStringLiteral("a"), QString(), QStringLiteral("ü")})));
        ASSERT_TRUE(runTask(store->setStringList(QStringLiteral("empty"), {})));
        ASSERT_TRUE(runTask(store->setString(QStringLiteral("sat_TO-108 (CAS-6)"), QStringLiteral("key with spaces"))));
    }
    auto store = open();
    // Keys come back in the order they were first set.
    EXPECT_EQ(store->keys(), (QStringList{QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("d"), QStringLiteral("f"),
                                          QStringLiteral("big"), QStringLiteral("t"), QStringLiteral("l"), QStringLiteral("empty"),
                                          QStringLiteral("sat_TO-108 (CAS-6)")}));
    EXPECT_EQ(store->value(QStringLiteral("b")), std::optional<PrefValue>(PrefValue(true)));
    EXPECT_EQ(store->value(QStringLiteral("i")), std::optional<PrefValue>(PrefValue(qint64(1))));
    EXPECT_EQ(store->value(QStringLiteral("d")), std::optional<PrefValue>(PrefValue(1.0)));
    EXPECT_EQ(store->value(QStringLiteral("f")), std::optional<PrefValue>(PrefValue(0.1)));
    EXPECT_EQ(store->value(QStringLiteral("big")), std::optional<PrefValue>(PrefValue(qint64(-9007199254740993LL))));
    EXPECT_EQ(store->getString(QStringLiteral("t")), std::optional<QString>(QStringLiteral("Grüße \"ÄÖ\" 日本 \\ \n")));
    EXPECT_EQ(store->getStringList(QStringLiteral("l")), std::optional<QStringList>({QStringLiteral("a"), QString(), QStringLiteral("ü")}));
    EXPECT_EQ(store->getStringList(QStringLiteral("empty")), std::optional<QStringList>(QStringList()));
    EXPECT_EQ(store->getString(QStringLiteral("sat_TO-108 (CAS-6)")), std::optional<QString>(QStringLiteral("key with spaces")));

    // Typed reads: a whole double stays a double, an integer is no double-typed text.
    EXPECT_THROW(store->getInt(QStringLiteral("d")), PrefTypeError);
    EXPECT_EQ(store->getDouble(QStringLiteral("i")), std::optional<double>(1.0));
    EXPECT_THROW(store->getString(QStringLiteral("b")), PrefTypeError);
    EXPECT_THROW(store->getBool(QStringLiteral("l")), PrefTypeError);
}

TEST_F(JsonFilePreferenceStoreTest, RemoveAndOverwriteReachTheFile)
{
    {
        auto store = open();
        runTask(store->setInt(QStringLiteral("a"), 1));
        runTask(store->setInt(QStringLiteral("b"), 2));
        // Overwriting may change a key's type: "a" goes from integer to text.
        runTask(store->setString(QStringLiteral("a"), QStringLiteral("now text")));
        EXPECT_TRUE(runTask(store->remove(QStringLiteral("b"))));
        // Removing a key that was never there still reports success.
        EXPECT_TRUE(runTask(store->remove(QStringLiteral("never there"))));
    }
    auto store = open();
    EXPECT_EQ(store->keys(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(store->getString(QStringLiteral("a")), std::optional<QString>(QStringLiteral("now text")));
}

TEST_F(JsonFilePreferenceStoreTest, AWriteAskedForAsTheProgramEndsReachesTheFile)
{
    auto store = open();
    // Asked for, never awaited: the event loop is over, as when the window has closed.
    auto pending = store->setString(QStringLiteral("last"), QStringLiteral("typed just before quitting"));
    // Stands in for program end: the background writes still pending are completed here before the
    // file is read.
    background_work::finish();
    EXPECT_TRUE(readFile(path()).contains("typed just before quitting"));
    // The task asked for above is only awaited now, after its write was checked on disk.
    runTask(std::move(pending));
}

TEST_F(JsonFilePreferenceStoreTest, BatchSetsAndRemovesInOneRewrite)
{
    {
        auto store = open();
        ASSERT_TRUE(runTask(store->setInt(QStringLiteral("keep"), 1)));
        ASSERT_TRUE(runTask(store->setString(QStringLiteral("gone"), QStringLiteral("x"))));
        std::vector<PrefChange> batch;
        // One batch mixes a removal, a type change, a new key and a removal of an absent key.
        batch.push_back({QStringLiteral("gone"), std::nullopt});
        batch.push_back({QStringLiteral("keep"), PrefValue(true)});
        batch.push_back({QStringLiteral("new"), PrefValue(QStringLiteral("y"))});
        batch.push_back({QStringLiteral("never there"), std::nullopt});
        ASSERT_TRUE(runTask(store->change(std::move(batch))));
        // A value the file cannot hold refuses the whole batch and writes nothing.
        const QByteArray written = readFile(path());
        std::vector<PrefChange> refused;
        refused.push_back({QStringLiteral("new"), std::nullopt});
        refused.push_back({QStringLiteral("x"), PrefValue(std::nan(""))});
        EXPECT_FALSE(runTask(store->change(std::move(refused))));
        EXPECT_TRUE(store->contains(QStringLiteral("new")));
        // The file's bytes are the same as before the refused batch.
        EXPECT_EQ(readFile(path()), written);
    }
    auto store = open();
    EXPECT_EQ(store->keys(), (QStringList{QStringLiteral("keep"), QStringLiteral("new")}));
    EXPECT_EQ(store->getBool(QStringLiteral("keep")), std::optional<bool>(true));
    EXPECT_EQ(store->getString(QStringLiteral("new")), std::optional<QString>(QStringLiteral("y")));
}

TEST_F(JsonFilePreferenceStoreTest, WriteLeavesNoTemporaryFile)
{
    auto store = open();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(runTask(store->setInt(QStringLiteral("n"), i)));
    // Five rewrites leave only the file itself in the directory.
    EXPECT_EQ(files(), QStringList{QStringLiteral("preferences.json")});
}

TEST_F(JsonFilePreferenceStoreTest, NonFiniteDoubleIsRefusedAndNotStored)
{
    auto store = open();
    // NaN and infinity are both refused, and neither key appears in the store afterwards.
    EXPECT_FALSE(runTask(store->setDouble(QStringLiteral("x"), std::nan(""))));
    EXPECT_FALSE(runTask(store->setDouble(QStringLiteral("y"), INFINITY)));
    EXPECT_FALSE(store->contains(QStringLiteral("x")));
    EXPECT_FALSE(store->contains(QStringLiteral("y")));
}

// Combines the file fixture with a damaged content as the parameter.
class UnreadableFileTest : public JsonFilePreferenceStoreTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(UnreadableFileTest, IsSetAsideAndTheStoreOpensEmpty)
{
    const QByteArray bytes(GetParam());
    writeFile(bytes);

    std::shared_ptr<JsonFilePreferenceStore> store;
    // Damage must not make open throw; the store opens empty instead.
    ASSERT_NO_THROW(store = open());
    EXPECT_TRUE(store->keys().isEmpty());

    const QStringList names = files();
    ASSERT_EQ(names.size(), 1) << names.join(QLatin1Char(' ')).toStdString();
    // The damaged file is renamed to preferences.json.unreadable_ followed by digits, and no new
    // preferences.json is written yet.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^preferences\\.json\\.unreadable_\\d+$")).match(names.first()).hasMatch())
        << names.first().toStdString();
    // The set-aside copy holds the damaged bytes unchanged.
    EXPECT_EQ(readFile(dir.path() + QLatin1Char('/') + names.first()), bytes);

    // The store works from here on and the damaged copy stays untouched.
    ASSERT_TRUE(runTask(store->setBool(QStringLiteral("ok"), true)));
    // A fresh open reads the new file, not the set-aside copy.
    EXPECT_EQ(open()->getBool(QStringLiteral("ok")), std::optional<bool>(true));
    EXPECT_EQ(readFile(dir.path() + QLatin1Char('/') + names.first()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Damage, UnreadableFileTest, ::testing::Values(
    "{not json at all",
    "{\"dark_mode_enabled\": true, \"font_scale\": 1.",      // cut off mid-write
    "[true, 1, \"x\"]",                                     // not an object
    "\"just a text\"",
    "42",
    "{\"a\": \"\xff\xfe broken utf-8\"}",
    "\x01\x02\x03garbage"));

// A pipe in the file's place is refused at once with the reason, and left as it is.
TEST_F(JsonFilePreferenceStoreTest, APipeInTheFilesPlaceIsRefusedWithoutWaiting)
{
    // A named pipe now stands where the file would be.
    FifoInPlace pipe(path());
    ASSERT_TRUE(pipe.made());
    TaskProbe<std::shared_ptr<JsonFilePreferenceStore>> opening(JsonFilePreferenceStore::open(path()));
    ASSERT_TRUE(opening.wait(5000)) << "the open waited on the pipe";
    ASSERT_TRUE(opening.failed());
    EXPECT_TRUE(opening.error().contains(QStringLiteral("Not a regular file"))) << opening.error().toStdString();
    // QDir::Files does not list a pipe, so an empty list means nothing was set aside and no
    // temporary file was left.
    EXPECT_EQ(files(), QStringList());
    // The pipe itself is still there.
    EXPECT_TRUE(QFileInfo(path()).exists());
}

TEST_F(JsonFilePreferenceStoreTest, EmptyFileIsAnEmptyStoreAndNotSetAside)
{
    // Whitespace alone counts as an empty file, not as damage.
    writeFile("  \n");
    auto store = open();
    EXPECT_TRUE(store->keys().isEmpty());
    EXPECT_EQ(files(), QStringList{QStringLiteral("preferences.json")});
}

TEST_F(JsonFilePreferenceStoreTest, UnsupportedValuesAreSkippedAndTheRestSurvives)
{
    // Objects, null, mixed or nested lists and an integer beyond the 64-bit signed range are not
    // held; the rest must load.
    writeFile(R"({
        "keep_text": "yes",
        "object": {"x": 1},
        "null": null,
        "mixed_list": ["a", 1],
        "nested_list": [["a"]],
        "too_big": 18446744073709551615,
        "keep_int": 3,
        "keep_double": 2.5,
        "keep_list": ["a", "b"]
    })");
    auto store = open();
    EXPECT_EQ(store->keys(), (QStringList{QStringLiteral("keep_text"), QStringLiteral("keep_int"), QStringLiteral("keep_double"),
                                          QStringLiteral("keep_list")}));
    // The skipped keys are reported in the order they stand in the file.
    EXPECT_EQ(store->skippedKeys(), (QStringList{QStringLiteral("object"), QStringLiteral("null"), QStringLiteral("mixed_list"),
                                                 QStringLiteral("nested_list"), QStringLiteral("too_big")}));
    EXPECT_EQ(store->value(QStringLiteral("keep_int")), std::optional<PrefValue>(PrefValue(qint64(3))));
    EXPECT_EQ(store->value(QStringLiteral("keep_double")), std::optional<PrefValue>(PrefValue(2.5)));

    ASSERT_TRUE(runTask(store->setBool(QStringLiteral("added"), false)));
    auto reopened = open();
    // Four kept keys plus "added"; the skipped entries are not among the keys after the rewrite.
    EXPECT_EQ(reopened->keys().size(), 5);
    EXPECT_EQ(reopened->getString(QStringLiteral("keep_text")), std::optional<QString>(QStringLiteral("yes")));
    EXPECT_EQ(reopened->getStringList(QStringLiteral("keep_list")), std::optional<QStringList>({QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(JsonFilePreferenceStoreTest, FileIsPrivateToTheUser)
{
    auto store = open();
    ASSERT_TRUE(runTask(store->setString(QStringLiteral("k"), QStringLiteral("v"))));
    const auto perms = QFile::permissions(path());
    // No read or write bit may be set for group or others.
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

TEST(PreferenceStoreShared, SameHandleUntilReplaced)
{
    auto memory = std::make_shared<MemoryPreferenceStore>();
    PreferenceStore::setInstanceForTests(memory);
    EXPECT_EQ(runTask(PreferenceStore::instance()), memory);
    EXPECT_EQ(PreferenceStore::current(), memory);

    int opened = 0;
    PreferenceStore::setOpener([&opened]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
        ++opened;
        co_return std::make_shared<MemoryPreferenceStore>();
    });
    auto first = runTask(PreferenceStore::instance());
    auto second = runTask(PreferenceStore::instance());
    // The second call reuses the handle from the first instead of opening again.
    EXPECT_EQ(first, second);
    EXPECT_NE(first, memory);
    EXPECT_EQ(opened, 1);
    // Both are reset so later tests find no opener and no instance.
    PreferenceStore::setOpener(nullptr);
    PreferenceStore::setInstanceForTests(nullptr);
}

} // namespace
