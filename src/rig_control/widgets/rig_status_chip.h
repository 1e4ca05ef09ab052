#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>

// The small rounded status chip of the desk-tracking page's app bar: a
// coloured dot and a short label ("CAT", "ROT") inside a thin border. The
// whole chip is the tap target when it has a tap action.
class RigStatusChip : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 14;
    static constexpr double dotDiameter = 8;
    static constexpr int dotLabelGap = 6;

    RigStatusChip(QColor dotColor, QString label, QFont labelFont, QColor labelColor, QColor borderColor,
                  std::function<void()> onTap = {}, QWidget *parent = nullptr);

    // The style both chips use: white, 9 point, weight 600, and a white border at 24 %.
    static QFont standardLabelFont();
    static QColor standardLabelColor() { return QColor(Qt::white); }
    static QColor standardBorderColor() { return QColor::fromRgba(0x3DFFFFFF); }

    QColor dotColor() const { return m_dotColor; }
    void setDotColor(const QColor &color);
    QString label() const { return m_label; }
    QColor borderColor() const { return m_borderColor; }
    bool hasTapAction() const { return static_cast<bool>(m_onTap); }
    void setTapAction(std::function<void()> onTap);
    // Runs the tap action, if any (what a click does).
    void tap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_dotColor;
    QString m_label;
    QFont m_labelFont;
    QColor m_labelColor;
    QColor m_borderColor;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};
