/*
 * Shows a page's direct children that were hidden but never explicitly hidden, then activates the
 * page's layout so the new form is in place at once.
 */
#include "widgets/late_form.h"

#include <QLayout>
#include <QWidget>

namespace late_form {

void showBuiltForm(QWidget *page)
{
    for (QWidget *child : page->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
    if (QLayout *layout = page->layout())
        layout->activate();
}

} // namespace late_form
