/*
 * Checks that a PushedPage puts its back button and its title together at the leading edge of its
 * bar. It covers three cases: a left-to-right page, an Arabic right-to-left page, and a page
 * marked to keep left-to-right under an Arabic language. Each case sets the global language,
 * builds and shows the page, and lets the event loop run once. It then compares the back button's
 * rectangle with the rectangle where the title label actually paints its text.
 */
#include "widgets/pushed_page.h"

#include "globaldata.h"
#include "support/ui_input.h"
#include "widgets/material_icons.h"

#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PushedPageTest : public ::testing::Test {
protected:
    // Both hooks reset the global data, so the language set by one case or test never leaks into
    // the next.
    void SetUp() override { GlobalData::resetToDefaults(); }
    void TearDown() override { GlobalData::resetToDefaults(); }
};

// Where a plain-text label draws its text, in the coordinates of `in`: the
// label aligns by its own text's direction unless told otherwise.
QRect drawnText(QLabel *label, QWidget *in)
{
    // visualAlignment turns leading and trailing flags into a concrete side for this direction, so
    // boundingRect returns the painted text's box inside the label rather than the whole label.
    const Qt::LayoutDirection own = label->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const QRect box = label->fontMetrics().boundingRect(label->contentsRect(), int(QStyle::visualAlignment(own, label->alignment())),
                                                         label->text());
    return QRect(label->mapTo(in, box.topLeft()), box.size());
}

// The back button sits at the edge the bar reads from, points towards it, and
// the title, Latin or Arabic, starts right beside it.
TEST_F(PushedPageTest, BackAndTitleSitTogetherOnTheLeadingEdge)
{
    const QString arabicTitle = QStringLiteral("سجل الإصدارات");
    const struct {
        const char *name;
        const char *language;
        bool pageKeepsLeftToRight;
        QString title;
        bool barRtl;
    } cases[] = {
        {"English page", "en", false, QStringLiteral("Version History"), false},
        {"Arabic page", "ar", false, arabicTitle, true},
        {"English-only page under an Arabic title", "ar", true, arabicTitle, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GlobalData::languageCode = QString::fromLatin1(c.language);
        auto *content = new QWidget;
        if (c.pageKeepsLeftToRight)
            content->setProperty(PushedPage::keepsLeftToRight, true);
        auto view = std::make_unique<PushedPage>(content, c.title);
        view->resize(600, 400);
        view->show();
        // An empty loop turn lets the show and resize events and the layout run before any
        // geometry is read.
        ui_input::inLoop([] {});

        // The title is found by matching its text; if several labels match, the last one found is
        // kept.
        QLabel *title = nullptr;
        for (QLabel *l : view->findChildren<QLabel *>())
            if (l->text() == c.title)
                title = l;
        ASSERT_NE(title, nullptr);
        QToolButton *back = view->backButton();
        const QRect backAt(back->mapTo(view.get(), QPoint(0, 0)), back->size());
        const QRect text = drawnText(title, view.get());
        // In a right-to-left bar the arrow is arrowForward, pointing right towards the edge the
        // bar reads from.
        EXPECT_EQ(back->text(), QString(QChar(c.barRtl ? material_icons::arrowForward : material_icons::arrowBack)));
        if (c.barRtl) {
            // With a 600-pixel-wide view, the button must lie in the right half, and the text must
            // end to its left but within 40 pixels of it.
            EXPECT_GT(backAt.left(), view->width() / 2);
            EXPECT_LT(text.right(), backAt.left());
            EXPECT_GT(text.right(), backAt.left() - 40) << "the title drifts away from the back button";
        } else {
            EXPECT_LT(backAt.right(), view->width() / 2);
            EXPECT_GT(text.left(), backAt.right());
            EXPECT_LT(text.left(), backAt.right() + 40) << "the title drifts away from the back button";
        }
    }
}

} // namespace
