#pragma once

#include "globallables.h"
#include "label_key.h"
#include "widgets/placeholder_page.h"

// Page slot; the page itself comes with its own part of the program.
class SatMatchPage : public PlaceholderPage {
public:
    explicit SatMatchPage(QWidget *parent = nullptr)
        : PlaceholderPage([] { return QStringLiteral("Sat Match"); }, parent)
    {
    }
};
