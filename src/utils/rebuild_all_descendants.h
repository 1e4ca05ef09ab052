#pragma once

class QWidget;

// A view that re-reads its texts and colours from the mirrors when asked,
// keeping its state (fields, scroll positions, selections).
class Rebuildable {
public:
    virtual ~Rebuildable() = default;
    virtual void rebuild() = 0;
};

namespace rebuild_all_descendants {

// Rebuilds every Rebuildable below root, depth first, each before its children.
void rebuildAllDescendants(QWidget *root);

} // namespace rebuild_all_descendants
