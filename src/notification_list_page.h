#pragma once

#include "widgets/placeholder_page.h"

// Page slot of the pass-alert list.
class NotificationListPage : public PlaceholderPage {
public:
    explicit NotificationListPage(QWidget *parent = nullptr)
        : PlaceholderPage([] { return QStringLiteral("Pass alerts"); }, parent)
    {
    }
};
