#pragma once
// What the frameless main window needs from its page: the interface's title bar
// (elements marked data-window-drag) moves the window, the outer 5 pixels
// resize it. WebKitGTK has no drag regions of its own, so a small script posts
// "move" or "resize:<edge>" to a message handler that starts the window
// manager's move or resize.

#include <string_view>

#include <gtk/gtk.h>

namespace vextral::platform::gtk {

inline constexpr const char* kChromeHandler = "vextralWindow";

// The script, injected into the main window's own origin only.
const char* main_window_chrome_script();

// Starts the move or resize that `message` asks for, from the pointer's position now.
void begin_window_drag(GtkWindow* window, std::string_view message);

}  // namespace vextral::platform::gtk
