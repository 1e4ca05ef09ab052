#pragma once

#include <QWidget>

// A compact tick row of the settings page: its child (a check box with its
// title) in a box exactly one row tall, optionally moved down to line up with
// the taller rows around it.
class TickRow : public QWidget {
    Q_OBJECT
public:
    TickRow(double rowHeight, QWidget *child, bool shift = false, QWidget *parent = nullptr);
    double rowHeight() const { return m_rowHeight; }
    bool shift() const { return m_shift; }
    QWidget *child() const { return m_child; }

private:
    double m_rowHeight;
    QWidget *m_child;
    bool m_shift;
};

// The two-column block of satellite tick rows, moved down by the shift of one
// 20-pixel row.
class TickRowGroup : public QWidget {
    Q_OBJECT
public:
    TickRowGroup(double rowHeight, QWidget *child, QWidget *parent = nullptr);
    double rowHeight() const { return m_rowHeight; }
    QWidget *child() const { return m_child; }

private:
    double m_rowHeight;
    QWidget *m_child;
};
