#include "desk/desk_tracking_page.h"

DeskTrackingPage::DeskTrackingPage(int, QString, double, double, std::optional<QDateTime>, std::optional<QDateTime>,
                                   QWidget *parent)
    : QWidget(parent)
{
}

#include "moc_desk_tracking_page.cpp"
