#pragma once

class QWidget;

// The Tab order of a view. Qt puts each widget that joins a window after the
// window's last Tab stop, so a part built again (rows rebuilt on a change, a
// list built the first time the page shows) was reached only after everything
// else of the window.
namespace focus_chain {

// Puts the Tab stops inside root in the order of its widget tree: depth first,
// each widget's children in the order they were added (their stacking order),
// which is the order its layouts show them (leading to trailing along a row,
// rows downwards). The first stop keeps its place in the window's chain; the
// others follow it. Widgets in windows of their own (menus, dialogs) are left
// alone.
void followTree(QWidget *root);

} // namespace focus_chain
