#pragma once

#include <QColor>
#include <QWidget>

// The small N2YO request-usage bar of the app bars: a caption over a track
// filled to today's share of the daily budget. It only shows; a tap does nothing.
class ApiHitCounterBar : public QWidget {
    Q_OBJECT
public:
    explicit ApiHitCounterBar(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Green below 80 %, orange from 80 %, red at the limit.
    static QColor fillColorFor(double fraction);
    // Shown fraction (the shared notifier's value, clamped to 0..1).
    double fraction() const;

    static constexpr int trackWidth = 50;
    static constexpr int trackHeight = 12;
    static constexpr int trackRadius = 6;
    static constexpr int captionPixelSize = 14;
    static constexpr int topSpace = 1;
    static constexpr int captionSpace = 4;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont captionFont() const;
    int captionHeight() const;
};
