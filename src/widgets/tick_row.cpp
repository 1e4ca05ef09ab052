/*
 * Wraps a child in a vertical layout whose top margin shifts it down: TickRow fixes the child at
 * one row's height, and TickRowGroup always adds ten pixels.
 */
#include "widgets/tick_row.h"

#include <QVBoxLayout>

TickRow::TickRow(double rowHeight, QWidget *child, bool shift, QWidget *parent)
    : QWidget(parent), m_rowHeight(rowHeight), m_child(child), m_shift(shift)
{
    auto *layout = new QVBoxLayout(this);
    // Centres the row in a 40-pixel slot. For example, a 20-pixel row gets (40 − 20) / 2 = 10
    // pixels above it.
    const int down = shift ? qRound((40 - rowHeight) / 2) : 0;
    layout->setContentsMargins(0, down, 0, 0);
    layout->setSpacing(0);
    child->setFixedHeight(qRound(rowHeight));
    layout->addWidget(child);
    setFixedHeight(qRound(rowHeight) + down);
}

TickRowGroup::TickRowGroup(double rowHeight, QWidget *child, QWidget *parent)
    : QWidget(parent), m_rowHeight(rowHeight), m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(child);
}

#include "moc_tick_row.cpp"
