#pragma once

class QWidget;

// A page pushed over the shell that puts widgets at the trailing end of its
// app bar (status chips, for instance). The bar asks once, when the page is
// pushed, and takes ownership of the widget it gets; the page may go on
// showing, hiding and updating what is inside it.
class AppBarActions {
public:
    virtual ~AppBarActions() = default;
    virtual QWidget *takeAppBarActions() = 0;
};
