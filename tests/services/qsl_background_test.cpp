#include "services/qsl_background.h"

#include "platform/folders.h"
#include "support/odd_files.h"
#include "support/pil_pictures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using pil_pictures::near;

class QslBackgroundTest : public ::testing::Test {
protected:
    void SetUp() override { folders::setRootForTests(root.path()); }
    void TearDown() override { folders::setRootForTests(QString()); }

    QString file(const QString &name) const { return work.filePath(name); }

    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir root;
    QTemporaryDir work;
};

// Each case maps points of the stored card back to the photo: the stored
// colour must be the photo's colour there, as python3-pil reads both.
TEST_F(QslBackgroundTest, APhotoIsScaledToCoverTheCardAndCroppedAboutItsCentre)
{
    struct Case {
        const char *name;
        int width;
        int height;
        const char *format;
        // (card point, photo point) pairs; the photo point is where the crop maps it.
        QList<std::pair<QPoint, QPoint>> points;
    };
    const QList<Case> cases = {
        // Scale 0.3 gives 1200 × 900; rows 190 to 710 of that are kept, so
        // the card's top row is the photo's row 633 and its bottom row 2365.
        {"larger JPEG photo", 4000, 3000, "JPEG",
         {{{0, 0}, {1, 635}}, {{1199, 0}, {3998, 635}}, {{600, 260}, {2001, 1500}}, {{600, 519}, {2001, 2365}}}},
        // Scale 2.6: the centre 461.5 × 200 from x = 69.2 fills the card.
        {"smaller PNG picture", 600, 200, "PNG",
         {{{0, 0}, {69, 0}}, {{1199, 0}, {530, 0}}, {{600, 260}, {300, 100}}, {{600, 519}, {300, 199}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString photo = file(QString::fromLatin1(c.name).replace(' ', '_'));
        ASSERT_TRUE(pil_pictures::make("vgradient", c.width, c.height, c.format, photo));
        ASSERT_TRUE(runTask(QslBackground::setFromPath(photo)));

        QList<QPoint> cardPoints, photoPoints;
        for (const auto &[card, source] : c.points) {
            cardPoints << card;
            photoPoints << source;
        }
        const auto stored = pil_pictures::probe(QslBackground::filePath(), cardPoints);
        const auto original = pil_pictures::probe(photo, photoPoints);
        ASSERT_TRUE(stored && original);
        EXPECT_EQ(stored->format, "PNG");
        EXPECT_EQ(stored->size, QSize(1200, 520));
        for (int i = 0; i < cardPoints.size(); ++i)
            EXPECT_TRUE(near(stored->pixels[i], original->pixels[i], 8))
                << "card " << cardPoints[i].x() << "," << cardPoints[i].y() << " is "
                << stored->pixels[i].name().toStdString() << ", photo has " << original->pixels[i].name().toStdString();
        EXPECT_FALSE(QFileInfo::exists(QslBackground::filePath() + ".tmp"));
    }
}

// With an allocation limit far below a full decode of the photo (48 MB) the
// crop still succeeds: the photo was decoded straight to 1200 × 900.
TEST_F(QslBackgroundTest, ALargePhotoIsNeverDecodedAtFullSize)
{
    const QString photo = file("big.jpg");
    ASSERT_TRUE(pil_pictures::make("vgradient", 4000, 3000, "JPEG", photo));
    const int previous = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(8);
    const std::optional<QImage> cropped = QslBackground::coverCrop(read(photo));
    QImageReader::setAllocationLimit(previous);
    ASSERT_TRUE(cropped.has_value());
    EXPECT_EQ(cropped->size(), QSize(1200, 520));
}

TEST_F(QslBackgroundTest, TheSizeLimitHoldsOnBothSides)
{
    const QString atLimit = file("at_limit.jpg");
    const QString overLimit = file("over_limit.jpg");
    ASSERT_TRUE(pil_pictures::make("solid-204080", 1300, 600, "JPEG", atLimit));
    ASSERT_TRUE(pil_pictures::make("solid-c00000", 1300, 600, "JPEG", overLimit));
    // Bytes after the picture's end marker do not stop a decoder.
    ASSERT_TRUE(pil_pictures::pad(atLimit, QslBackground::maxBytes));
    ASSERT_TRUE(pil_pictures::pad(overLimit, QslBackground::maxBytes + 1));

    ASSERT_TRUE(runTask(QslBackground::setFromPath(atLimit)));
    const QByteArray kept = read(QslBackground::filePath());
    EXPECT_FALSE(runTask(QslBackground::setFromPath(overLimit)));
    EXPECT_FALSE(runTask(QslBackground::setFromBytes(read(overLimit))));
    EXPECT_TRUE(runTask(QslBackground::setFromBytes(read(atLimit))));
    // The refused file left the stored one as it was.
    EXPECT_EQ(read(QslBackground::filePath()), kept);
    const auto stored = pil_pictures::probe(QslBackground::filePath(), {{600, 260}});
    ASSERT_TRUE(stored);
    EXPECT_TRUE(near(stored->pixels[0], QColor(0x20, 0x40, 0x80), 6)) << stored->pixels[0].name().toStdString();
}

TEST_F(QslBackgroundTest, DataThatIsNotAPictureIsRefusedAndKeepsTheStoredOne)
{
    const QString good = file("good.png");
    ASSERT_TRUE(pil_pictures::make("solid-00ff00", 1200, 520, "PNG", good));
    ASSERT_TRUE(runTask(QslBackground::setFromPath(good)));
    const QByteArray kept = read(QslBackground::filePath());

    const QString giant = file("giant.png");
    ASSERT_TRUE(pil_pictures::giantPng(giant, 100000, 100000));
    const QString truncated = file("truncated.png");
    {
        QFile out(truncated);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(kept.left(60));
    }
    const struct {
        const char *name;
        QByteArray bytes;
    } refused[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("this is a note, not a picture")},
        {"header claiming a giant picture", read(giant)},
        {"truncated PNG", read(truncated)},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(QslBackground::coverCrop(c.bytes).has_value());
        EXPECT_FALSE(runTask(QslBackground::setFromBytes(c.bytes)));
    }
    EXPECT_FALSE(runTask(QslBackground::setFromPath(giant)));
    EXPECT_FALSE(runTask(QslBackground::setFromPath(file("missing.png"))));
    EXPECT_FALSE(runTask(QslBackground::setFromPath(work.path())));
    EXPECT_EQ(read(QslBackground::filePath()), kept);
}

// A pipe chosen as the photo, or found in the stored picture's place, is
// refused at once instead of holding the worker.
TEST_F(QslBackgroundTest, APipeIsRefusedWithoutWaiting)
{
    FifoInPlace chosen(file(QStringLiteral("photo.png")));
    ASSERT_TRUE(chosen.made());
    TaskProbe<bool> storing(QslBackground::setFromPath(file(QStringLiteral("photo.png"))));
    ASSERT_TRUE(storing.wait(5000)) << "the store waited on the pipe";
    EXPECT_FALSE(storing.value());

    ASSERT_TRUE(QDir().mkpath(QFileInfo(QslBackground::filePath()).absolutePath()));
    FifoInPlace stored(QslBackground::filePath());
    ASSERT_TRUE(stored.made());
    TaskProbe<std::optional<QImage>> loading(QslBackground::load());
    ASSERT_TRUE(loading.wait(5000)) << "the load waited on the pipe";
    EXPECT_FALSE(loading.value());
}

// The stored picture is our own card of a few megabytes: a file there past the
// picture limit (here a 3 GB hole after a good picture) loads as none and is
// never read whole, while one of exactly the limit still loads.
TEST_F(QslBackgroundTest, AStoredPicturePastTheLimitLoadsAsNoneWithoutBeingReadWhole)
{
    const QString good = file("good.png");
    ASSERT_TRUE(pil_pictures::make("solid-00ff00", 1200, 520, "PNG", good));
    ASSERT_TRUE(runTask(QslBackground::setFromPath(good)));
    // Bytes after the picture's end marker do not stop a decoder.
    ASSERT_TRUE(sparseFile(QslBackground::filePath(), QslBackground::maxBytes));
    const std::optional<QImage> atLimit = runTask(QslBackground::load());
    ASSERT_TRUE(atLimit.has_value()) << "a file of exactly the limit is read";
    EXPECT_EQ(atLimit->size(), QSize(1200, 520));

    ASSERT_TRUE(sparseFile(QslBackground::filePath(), qint64(3) << 30));
    const std::optional<qint64> before = bytesReadSoFar();
    EXPECT_FALSE(QslBackground::loadNow().has_value());
    const std::optional<qint64> after = bytesReadSoFar();
    ASSERT_TRUE(before && after) << "this system keeps no count of bytes read";
    EXPECT_LE(*after - *before, QslBackground::maxBytes + 1 + 1024 * 1024);
}

TEST_F(QslBackgroundTest, ExistsLoadAndClearFollowTheStoredFile)
{
    EXPECT_FALSE(QslBackground::exists());
    EXPECT_FALSE(runTask(QslBackground::load()).has_value());
    QslBackground::clear(); // nothing to delete is no failure

    const QString good = file("good.jpg");
    ASSERT_TRUE(pil_pictures::make("solid-0000ff", 800, 800, "JPEG", good));
    ASSERT_TRUE(runTask(QslBackground::setFromPath(good)));
    EXPECT_TRUE(QslBackground::exists());
    EXPECT_EQ(QFileInfo(QslBackground::filePath()).fileName(), "qsl_background.png");
    EXPECT_EQ(QFileInfo(QslBackground::filePath()).absolutePath(), QFileInfo(folders::documentsDir()).absoluteFilePath());
    const std::optional<QImage> loaded = runTask(QslBackground::load());
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->size(), QSize(1200, 520));

    // A stored file that no longer decodes loads as none.
    {
        QFile broken(QslBackground::filePath());
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("garbage");
    }
    EXPECT_TRUE(QslBackground::exists());
    EXPECT_FALSE(runTask(QslBackground::load()).has_value());

    QslBackground::clear();
    EXPECT_FALSE(QslBackground::exists());
    EXPECT_FALSE(QFileInfo::exists(QslBackground::filePath()));
}

} // namespace
