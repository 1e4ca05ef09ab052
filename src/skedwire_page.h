#pragma once

#include "globallables.h"
#include "label_key.h"
#include "widgets/placeholder_page.h"

// Page slot; the page itself comes with its own part of the program.
class SkedwirePage : public PlaceholderPage {
public:
    explicit SkedwirePage(QWidget *parent = nullptr)
        : PlaceholderPage([] { return QStringLiteral("Skedwire activations"); }, parent)
    {
    }
};
