#include "widgets/focus_ring.h"

#include "support/ui_input.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Tab onto a flat icon-only button shows a ring around it, drawn on the
// window; Tab on to a button with words, or a click, shows none.
TEST(FocusRing, TabOntoAnIconOnlyButtonShowsARingAroundIt)
{
    focus_ring::install();
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(20);
    auto *field = new QLineEdit;
    auto *icon = new QToolButton;
    icon->setText(QString(QChar(0xe5c4))); // one glyph of the icon font
    icon->setFixedSize(40, 40);
    icon->setStyleSheet(QStringLiteral("QToolButton { background: #3F51B5; border: none; border-radius: 20px; }"));
    auto *words = new QPushButton(QStringLiteral("Save"));
    row->addWidget(field);
    row->addWidget(icon);
    row->addWidget(words);
    window.resize(360, 100);
    window.show();
    QApplication::setActiveWindow(&window);
    ui_input::inLoop([field] { field->setFocus(Qt::OtherFocusReason); });
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(focus_ring::ringedWidget(), nullptr);

    EXPECT_TRUE(focus_ring::isIconOnlyButton(icon));
    EXPECT_FALSE(focus_ring::isIconOnlyButton(words));
    EXPECT_FALSE(focus_ring::isIconOnlyButton(field));
    // One glyph, however it is written, is an icon; two letters are a word.
    const std::pair<const char *, bool> texts[] = {{"", true},           {"\u22EE", true},       {"\U0001F6F0", true},
                                                   {"\u2699\uFE0F", true}, {" \u2715 ", true},     {"OK", false},
                                                   {"No", false},        {"\u0644\u0627", false}};
    for (const auto &[text, iconOnly] : texts) {
        QPushButton button(QString::fromUtf8(text));
        EXPECT_EQ(focus_ring::isIconOnlyButton(&button), iconOnly) << text;
    }
    // A word on a chip as tight as its label has no room for the ring inside
    // its edge: it gets the ring around it; a roomy button does not.
    for (const char *text : {"SSB", "Linear"}) {
        QPushButton chip(QString::fromLatin1(text));
        chip.setStyleSheet(QStringLiteral("QPushButton { border: 1px solid green; border-radius: 10px; padding: 1px 2px; }"));
        chip.resize(chip.sizeHint());
        EXPECT_TRUE(focus_ring::ringsOutside(&chip)) << text;
        chip.resize(chip.sizeHint() + QSize(2 * 5 + 4, 2 * 5));
        EXPECT_FALSE(focus_ring::ringsOutside(&chip)) << text;
    }

    ui_input::key(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(icon->hasFocus());
    EXPECT_EQ(focus_ring::ringedWidget(), icon);
    // The ring's colour shows just outside the button, left of it and above it.
    QImage shot(window.size(), QImage::Format_RGB32);
    shot.fill(window.palette().color(QPalette::Window));
    window.render(&shot);
    const QColor ring = QApplication::palette().color(QPalette::Highlight);
    const QRect r = icon->geometry();
    const auto ringNear = [&](QPoint from, QPoint step) {
        for (QPoint p = from; shot.rect().contains(p) && !r.contains(p); p += step)
            if (std::abs(QColor(shot.pixel(p)).hue() - ring.hue()) < 20 && QColor(shot.pixel(p)).saturation() > 80)
                return true;
        return false;
    };
    EXPECT_TRUE(ringNear(QPoint(r.left() - 4, r.center().y()), QPoint(1, 0))) << "left of the button";
    EXPECT_TRUE(ringNear(QPoint(r.center().x(), r.top() - 4), QPoint(0, 1))) << "above the button";

    ui_input::key(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(words->hasFocus());
    EXPECT_EQ(focus_ring::ringedWidget(), nullptr) << "a button with words draws its own focus";

    ui_input::inLoop([icon] { icon->setFocus(Qt::MouseFocusReason); });
    ASSERT_TRUE(icon->hasFocus());
    EXPECT_EQ(focus_ring::ringedWidget(), nullptr) << "a click shows where the focus went already";
}

} // namespace
