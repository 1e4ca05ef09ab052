#pragma once

#include <QAbstractButton>
#include <QColor>

// One item of the bottom navigation: an icon on a round badge with its label below.
class NavItemButton : public QAbstractButton {
    Q_OBJECT
public:
    NavItemButton(QChar iconGlyph, QWidget *parent = nullptr);

    // focusMark: the ring drawn around the item while it holds the keyboard
    // focus; it must stand out from the bar at 3:1.
    void setColours(QColor badge, QColor selectedText, QColor unselectedText, QColor focusMark);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The font the label is drawn in at the item's present width and state.
    QFont labelFont() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QChar m_glyph;
    QColor m_badge;
    QColor m_selectedText;
    QColor m_unselectedText;
    QColor m_focusMark;
};
