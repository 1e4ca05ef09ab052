#pragma once

#include "globallables.h"
#include "label_key.h"
#include "widgets/placeholder_page.h"

// Page slot; the page itself comes with its own part of the program.
class PrepareFieldTripPage : public PlaceholderPage {
public:
    explicit PrepareFieldTripPage(QWidget *parent = nullptr)
        : PlaceholderPage([] { return globallables::tr(LabelKey::navManySats); }, parent)
    {
    }
};
