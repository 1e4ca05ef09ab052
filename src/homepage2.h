#pragma once

#include "globallables.h"
#include "label_key.h"
#include "widgets/placeholder_page.h"

// Page slot; the page itself comes with its own part of the program.
class HomePage2 : public PlaceholderPage {
public:
    explicit HomePage2(QWidget *parent = nullptr)
        : PlaceholderPage([] { return globallables::tr(LabelKey::navNewQso); }, parent)
    {
    }
};
