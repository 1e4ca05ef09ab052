/*
 * Walks a widget tree depth first, calling rebuild on each Rebuildable widget before descending
 * into its children.
 */
#include "utils/rebuild_all_descendants.h"

#include <QPointer>
#include <QWidget>

namespace rebuild_all_descendants {

void rebuildAllDescendants(QWidget *root)
{
    if (!root)
        return;
    // Collect first: a rebuild may replace children.
    const auto children = root->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        // The guard goes null if the child is deleted during its own rebuild, which skips
        // recursing into it.
        QPointer<QWidget> guard(child);
        if (auto *r = dynamic_cast<Rebuildable *>(child))
            r->rebuild();
        if (guard)
            rebuildAllDescendants(guard);
    }
}

} // namespace rebuild_all_descendants
