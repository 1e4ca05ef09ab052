#pragma once

class QCompleter;

// A completer's suggestion list is a pop-up window: while it shows, a click
// anywhere else reaches only the pop-up, which closes and swallows it, so the
// button under the pointer needs a second click. This lets that first click
// close the list and still press what it landed on.
namespace suggestion_popup {

void passOutsideClicksOn(QCompleter *completer);

} // namespace suggestion_popup
