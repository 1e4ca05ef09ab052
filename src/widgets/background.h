#pragma once

#include <QPointer>
#include <QWidget>

class QPainter;

// The page body: a diagonal gradient (top-left to bottom-right) in the current
// appearance behind one child, covering the whole window even when the child
// is smaller.
class Background : public QWidget {
    Q_OBJECT
public:
    explicit Background(QWidget *child = nullptr, QWidget *parent = nullptr);

    void setChild(QWidget *child);
    QWidget *child() const { return m_child; }

    QSize sizeHint() const override;

    // For pages and pictures that paint the background themselves.
    static void paintGradient(QPainter &painter, const QRectF &rect);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QWidget> m_child;
};
