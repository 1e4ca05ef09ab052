#pragma once

#include <QAbstractButton>
#include <QColor>

// One item of the bottom navigation: an icon on a round badge with its label below.
class NavItemButton : public QAbstractButton {
    Q_OBJECT
public:
    NavItemButton(QChar iconGlyph, QWidget *parent = nullptr);

    void setColours(QColor badge, QColor selectedText, QColor unselectedText);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QChar m_glyph;
    QColor m_badge;
    QColor m_selectedText;
    QColor m_unselectedText;
};
