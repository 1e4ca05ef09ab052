/*
 * Checks the About page inside the app shell and on its own: its links push the matching pages,
 * the privacy policy is written out and launched or its path is shown, the features split into two
 * columns, and the link row shrinks its font rather than wrapping. It also checks the
 * right-to-left layout in Arabic and, through the pixel-level textBox() helper, that text starts
 * from the leading edge. The fixture isolates global state: language and other globals are reset
 * to defaults, folders point into a temporary directory, preferences live in memory, and the URL
 * launcher is replaced by one that records each URL. TearDown undoes these in reverse.
 */
#include "aboutpage.h"

#include "globaldata.h"
#include "masterpage.h"
#include "myapp.h"
#include "notices_page.h"
#include "platform/folders.h"
#include "platform/preference_store.h"
#include "platform/url_launcher.h"
#include "support/test_support.h"
#include "support/ui_input.h"
#include "support_page.h"
#include "user_manual_page.h"
#include "version_history_page.h"
#include "widgets/about_links_row.h"
#include "widgets/app_snackbar.h"
#include "widgets/info_page_parts.h"
#include "widgets/pushed_page.h"
#include "globallables.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QLabel>
#include <QStackedWidget>
#include <QStyle>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

class AboutPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Preferences start in a memory store, with first_time_launch and tips_enabled set to
        // false before the store is installed.
        GlobalData::resetToDefaults();
        folders::setRootForTests(root.path());
        auto prefs = std::make_shared<MemoryPreferenceStore>();
        runTask(prefs->setBool(QStringLiteral("first_time_launch"), false));
        runTask(prefs->setBool(QStringLiteral("tips_enabled"), false));
        PreferenceStore::setInstanceForTests(prefs);
        // The lambda records every URL it is asked to open and answers with launcherAnswer as read
        // at call time, so a test can flip the answer between clicks.
        url_launcher::setLauncherForTests([this](const QUrl &url) {
            launched.append(url);
            return launcherAnswer;
        });
    }
    void TearDown() override
    {
        // The launcher is cleared first because its lambda holds a pointer to this fixture.
        url_launcher::setLauncherForTests(nullptr);
        PreferenceStore::setInstanceForTests(nullptr);
        folders::setRootForTests(QString());
        GlobalData::resetToDefaults();
    }
    // Matches by visible text, which follows GlobalData::languageCode; returns the first match, or
    // null when no link carries that label.
    InfoLink *link(AboutPage *page, const QString &label)
    {
        for (InfoLink *l : page->linksRow()->links())
            if (l->text() == label)
                return l;
        return nullptr;
    }
    // The page the shell shows on top, unwrapped from its app bar.
    static QWidget *topPage(MyApp &app)
    {
        // Returns the wrapped page of the first visible PushedPage, or null; a null result fails
        // the isExpected checks because qobject_cast of null is null.
        auto *nav = app.findChild<QStackedWidget *>();
        for (PushedPage *p : app.findChildren<PushedPage *>())
            if (p->isVisible())
                return p->page();
        Q_UNUSED(nav);
        return nullptr;
    }

    QTemporaryDir root;
    QList<QUrl> launched;
    bool launcherAnswer = true;
};

TEST_F(AboutPageTest, EachLinkOpensItsPage)
{
    MyApp app;
    app.resize(1000, 760);
    app.show();
    // Tab 5 of the shell holds the About page, as the qobject_cast below asserts.
    app.shell()->selectTab(5);
    auto *about = qobject_cast<AboutPage *>(app.shell()->page(5));
    ASSERT_NE(about, nullptr);
    QCoreApplication::processEvents();

    // Each row pairs a link label with a predicate that recognises the pushed page by its type.
    const struct {
        const char *label;
        std::function<bool(QWidget *)> isExpected;
    } links[] = {
        {"User Manual", [](QWidget *w) { return qobject_cast<UserManualPage *>(w) != nullptr; }},
        {"Support", [](QWidget *w) { return qobject_cast<SupportPage *>(w) != nullptr; }},
        {"Version History", [](QWidget *w) { return qobject_cast<VersionHistoryPage *>(w) != nullptr; }},
        {"Licences & Notices", [](QWidget *w) { return qobject_cast<NoticesPage *>(w) != nullptr; }},
    };
    for (const auto &l : links) {
        SCOPED_TRACE(l.label);
        InfoLink *target = link(about, QString::fromUtf8(l.label));
        ASSERT_NE(target, nullptr);
        ui_input::click(target);
        // One click pushes one page (depth 2); popping back to depth 1 lets the next link start
        // from the About page again.
        ASSERT_EQ(app.depth(), 2);
        EXPECT_TRUE(l.isExpected(topPage(app)));
        ui_input::inLoop([&] { app.pop(); });
        ASSERT_EQ(app.depth(), 1);
    }
}

// The first click, with the launcher succeeding, must write privacy_policy.txt into the documents
// folder and open it as a file URL. The second click, with the launcher refusing, must show a
// snackbar naming that path.
TEST_F(AboutPageTest, ThePrivacyPolicyOpensAsALocalFileOrSaysWhereItIs)
{
    auto page = std::make_unique<AboutPage>();
    page->resize(900, 700);
    // The page stands alone here, without the shell, so a snackbar host is installed on it for the
    // failure message.
    AppSnackBarHost::install(page.get());
    page->show();
    InfoLink *privacy = link(page.get(), QStringLiteral("Privacy Policy"));
    ASSERT_NE(privacy, nullptr);

    ui_input::click(privacy);
    ASSERT_EQ(launched.size(), 1);
    const QString path = folders::documentsDir() + QStringLiteral("/privacy_policy.txt");
    EXPECT_EQ(launched.first(), QUrl::fromLocalFile(path));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll().startsWith("# Pelorin Privacy Policy"));

    launcherAnswer = false;
    ui_input::click(privacy);
    auto *host = AppSnackBarHost::nearest(page.get());
    // Waits until the snackbar appears, because it is not there the moment the click returns.
    ASSERT_TRUE(ui_input::spinUntil([&] { return host->currentBar() != nullptr; }));
    EXPECT_EQ(host->currentBar()->message(), QStringLiteral("Could not open a browser. The policy is at ") + path);
}

TEST_F(AboutPageTest, FeaturesSplitIntoTwoColumnsWithTheLongerSecond)
{
    auto page = std::make_unique<AboutPage>();
    // The page builds its content when it first shows.
    EXPECT_TRUE(page->featureColumn(0).isEmpty());
    EXPECT_EQ(page->linksRow(), nullptr);
    page->show();
    const QStringList features = globallables::aboutFeaturesFor(GlobalData::languageCode);
    ASSERT_FALSE(features.isEmpty());
    const auto first = page->featureColumn(0);
    const auto second = page->featureColumn(1);
    // The first column takes n/2 rounded down and the second the rest: 7 features give 3 and 4, so
    // an odd count makes the second column the longer one.
    EXPECT_EQ(first.size(), features.size() / 2);
    EXPECT_EQ(first.size() + second.size(), features.size());
    // value(0) yields null on an empty column, so the comparison fails instead of dereferencing
    // null.
    EXPECT_EQ(first.value(0) ? first.value(0)->text() : QString(), QStringLiteral("• ") + features.first());
    EXPECT_EQ(second.last()->text(), QStringLiteral("• ") + features.last());
}

TEST_F(AboutPageTest, ANarrowWindowShrinksTheLinksInsteadOfWrapping)
{
    auto page = std::make_unique<AboutPage>();
    page->resize(1000, 700);
    page->show();
    QCoreApplication::processEvents();
    // At 1000 px the links use their full 10 pt; at 330 px the point size must drop below that.
    EXPECT_DOUBLE_EQ(page->linksRow()->pointSize(), 10.0);
    const int wideTop = page->linksRow()->links().first()->geometry().top();
    page->resize(330, 700);
    QCoreApplication::processEvents();
    EXPECT_LT(page->linksRow()->pointSize(), 10.0);
    // The first row still holds its four links on one line.
    const auto links = page->linksRow()->links();
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(links[i]->geometry().top(), links[0]->geometry().top());
    // The row must keep the same top as at full width, showing that it shrank instead of wrapping
    // onto a new line.
    EXPECT_EQ(links[0]->geometry().top(), wideTop);
    // Shrunk enough that no link is cut off, in both reading directions.
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        GlobalData::languageCode = QString::fromLatin1(language);
        // Rebuilding after a language switch lays the links out again; each must then be at least
        // its size hint wide and lie within the row's bounds.
        page->rebuild();
        ui_input::inLoop([] {});
        for (InfoLink *l : page->linksRow()->links()) {
            SCOPED_TRACE(l->text().toStdString());
            EXPECT_GE(l->width(), l->sizeHint().width());
            EXPECT_LE(l->geometry().right(), page->linksRow()->width());
            EXPECT_GE(l->geometry().left(), 0);
        }
    }
}

TEST_F(AboutPageTest, InArabicThePageRunsRightToLeftButTheNoticeStaysLeftToRight)
{
    GlobalData::languageCode = QStringLiteral("ar");
    auto page = std::make_unique<AboutPage>();
    page->show();
    EXPECT_EQ(page->layoutDirection(), Qt::RightToLeft);
    auto *notice = page->findChild<QLabel *>(QStringLiteral("copyrightNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->layoutDirection(), Qt::LeftToRight);
    EXPECT_TRUE(notice->text().contains(QString::number(QDate::currentDate().year())));
    EXPECT_EQ(page->findChild<QLabel *>(QStringLiteral("aboutSignature"))->layoutDirection(), Qt::LeftToRight);
}

// Where a label's text lies, in page coordinates, from its laid-out lines.
QRect textBox(QLabel *label, QWidget *page)
{
    // Rich text is laid out again in a separate QTextDocument with the label's font, no margin and
    // the label's content width. The box is the union of each line's span, shifted to the content
    // origin. Plain text goes through fontMetrics() with the alignment resolved for the text's own
    // direction. Either way the box ends up mapped into page coordinates.
    const QRect inside = label->contentsRect();
    QRectF box;
    if (label->textFormat() == Qt::RichText) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(label->text());
        doc.setTextWidth(inside.width());
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            const QPointF at = doc.documentLayout()->blockBoundingRect(b).topLeft();
            for (int i = 0; i < b.layout()->lineCount(); ++i) {
                // Cursor positions carry the line's alignment; its own x does not.
                const QTextLine line = b.layout()->lineAt(i);
                qreal from = line.cursorToX(line.textStart());
                qreal to = from;
                // The loop also visits the position after the last character, so the span includes
                // its trailing edge. Taking the min and max of x works whether x grows (left to
                // right) or shrinks (right to left) along the line.
                for (int pos = line.textStart(); pos <= line.textStart() + line.textLength(); ++pos) {
                    const qreal x = line.cursorToX(pos);
                    from = std::min(from, x);
                    to = std::max(to, x);
                }
                box |= QRectF(at.x() + from, at.y() + line.y(), to - from, line.height());
            }
        }
        box.translate(inside.topLeft());
    } else {
        // A plain-text label aligns by its own text's direction.
        const Qt::LayoutDirection own = label->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        // visualAlignment turns leading or trailing into left or right for that direction:
        // AlignLeading on Arabic text becomes right.
        const int flags = int(QStyle::visualAlignment(own, label->alignment())) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
        box = label->fontMetrics().boundingRect(inside, flags, label->text());
    }
    return QRect(label->mapTo(page, box.topLeft().toPoint()), box.size().toSize());
}

// One language code, and whether the About page is expected to lay out right to left in it.
struct LeadingEdgeCase {
    const char *language;
    bool rtl;
};

class AboutPageLeadingEdge : public AboutPageTest, public ::testing::WithParamInterface<LeadingEdgeCase> {};

// In left-to-right text the label's left edge must fall strictly inside (logo right, logo right +
// 24): a logo ending at x 80 allows lefts from 81 to 103. Right-to-left mirrors this on the logo's
// left side.
TEST_P(AboutPageLeadingEdge, TheTitleSitsBesideTheLogoAndLinesHugTheLeadingEdge)
{
    GlobalData::languageCode = QString::fromLatin1(GetParam().language);
    const bool rtl = GetParam().rtl;
    auto page = std::make_unique<AboutPage>();
    page->resize(900, 700);
    page->show();
    ui_input::inLoop([] {});
    ASSERT_EQ(page->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);

    auto *icon = page->findChild<QLabel *>(QStringLiteral("aboutIcon"));
    ASSERT_NE(icon, nullptr);
    const QRect logo(icon->mapTo(page.get(), QPoint(0, 0)), icon->size());
    // Name and version: next to the logo on the side the page reads from, and
    // both start from the same edge.
    for (const char *name : {"aboutTitle", "aboutVersion"}) {
        SCOPED_TRACE(name);
        auto *label = page->findChild<QLabel *>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        const QRect text = textBox(label, page.get());
        if (rtl) {
            EXPECT_LT(text.right(), logo.left());
            EXPECT_GT(text.right(), logo.left() - 24) << "a gap opens between the logo and the name";
        } else {
            EXPECT_GT(text.left(), logo.right());
            EXPECT_LT(text.left(), logo.right() + 24) << "a gap opens between the logo and the name";
        }
    }

    // Every line of the body, features and signature included, starts from the
    // leading edge of its own box, whatever script its first word is in.
    QList<QLabel *> lines = page->featureColumn(0) + page->featureColumn(1);
    lines.append(page->findChild<QLabel *>(QStringLiteral("aboutSignature")));
    ASSERT_GT(lines.size(), 2);
    for (QLabel *line : lines) {
        ASSERT_NE(line, nullptr);
        SCOPED_TRACE(line->text().toStdString());
        const QRect own(line->mapTo(page.get(), line->contentsRect().topLeft()), line->contentsRect().size());
        const QRect text = textBox(line, page.get());
        if (rtl)
            EXPECT_NEAR(text.right(), own.right(), 2);
        else
            EXPECT_NEAR(text.left(), own.left(), 2);
    }
}

// The name generator appends the language, giving test names that end in en and ar.
INSTANTIATE_TEST_SUITE_P(Languages, AboutPageLeadingEdge,
                         ::testing::Values(LeadingEdgeCase{"en", false}, LeadingEdgeCase{"ar", true}),
                         [](const auto &info) { return std::string(info.param.language); });

} // namespace
