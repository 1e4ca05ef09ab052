#pragma once

class QMenu;

// Typing in an open menu moves its highlight to the first entry whose text
// begins with what was typed, as in any desktop drop-down list: "QO" reaches
// "QO-100"; the same letter again steps to the next entry that begins with it.
// Enter or a click then picks the entry as before. Keys come within the
// platform's keyboard input interval of each other, else a new search begins.
namespace menu_type_search {

void install(QMenu *menu);

} // namespace menu_type_search
