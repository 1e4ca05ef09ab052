#pragma once

class QWidget;

// Pages the shell builds out of sight build their form the first time they
// show: until then they keep their values alone, none of their controls.
namespace late_form {

// When a page's form is built: at once, or the first time the page shows.
enum class Build { now, onFirstShow };

// For a form just built inside a page that is already visible: what a layout
// adds to a visible widget shows only on a later turn, so the page's direct
// children are shown and laid out here, in place for the first frame.
void showBuiltForm(QWidget *page);

} // namespace late_form
