/*
 * Turns a press of the main mouse button in the page into a drag run by the window manager. The
 * injected script sorts the press by position and target and posts a short text; begin_window_drag
 * parses that text and starts the matching GTK drag. The halves share only this protocol: the
 * handler name in the script must equal kChromeHandler, and its edge letters must match kEdges, or
 * a press has no effect.
 */
#include "platform/gtk/main_window_chrome.h"

#include <array>
#include <utility>

namespace vextral::platform::gtk {

// Both listeners run in the capture phase, so an edge press is taken before the page's elements
// see it. At innerWidth 800, x from 0 to 4 is west and from 795 to 799 east. The edge test comes
// first, so the top 5 pixels of a title bar resize instead of moving.
const char* main_window_chrome_script() {
    return R"JS((() => {
  const post = (message) => window.webkit.messageHandlers.vextralWindow.postMessage(message);
  const EDGE = 5;
  const edgeAt = (x, y) => {
    let edge = '';
    if (y < EDGE) edge += 'n'; else if (y >= innerHeight - EDGE) edge += 's';
    if (x < EDGE) edge += 'w'; else if (x >= innerWidth - EDGE) edge += 'e';
    return edge;
  };
  const cursors = { n: 'ns-resize', s: 'ns-resize', e: 'ew-resize', w: 'ew-resize',
                    ne: 'nesw-resize', sw: 'nesw-resize', nw: 'nwse-resize', se: 'nwse-resize' };
  const style = document.createElement('style');
  let shown = '';
  addEventListener('mousemove', (event) => {
    const edge = edgeAt(event.clientX, event.clientY);
    if (edge === shown) return;
    shown = edge;
    style.textContent = edge ? `*, *::before, *::after { cursor: ${cursors[edge]} !important; }` : '';
    if (!style.isConnected) document.documentElement.appendChild(style);
  }, true);
  addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    const edge = edgeAt(event.clientX, event.clientY);
    if (edge) {
      event.preventDefault();
      event.stopPropagation();
      post('resize:' + edge);
      return;
    }
    const target = event.target instanceof Element ? event.target : null;
    if (!target || !target.closest('[data-window-drag]')) return;
    if (target.closest('button, a, input, select, textarea, [role="button"], [data-window-no-drag]')) return;
    event.preventDefault();
    post('move');
  }, true);
})();)JS";
}

namespace {
// The script adds n or s before w or e, so a corner arrives as "nw", never "wn".
constexpr std::array<std::pair<std::string_view, GdkWindowEdge>, 8> kEdges{{
    {"n", GDK_WINDOW_EDGE_NORTH},
    {"s", GDK_WINDOW_EDGE_SOUTH},
    {"e", GDK_WINDOW_EDGE_EAST},
    {"w", GDK_WINDOW_EDGE_WEST},
    {"ne", GDK_WINDOW_EDGE_NORTH_EAST},
    {"nw", GDK_WINDOW_EDGE_NORTH_WEST},
    {"se", GDK_WINDOW_EDGE_SOUTH_EAST},
    {"sw", GDK_WINDOW_EDGE_SOUTH_WEST},
}};
}  // namespace

void begin_window_drag(GtkWindow* window, std::string_view message) {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window))));
    gint x = 0, y = 0;
    // These are root window coordinates, as GTK's drag calls expect; the message itself carries no
    // position.
    gdk_device_get_position(pointer, nullptr, &x, &y);
    guint32 time = gtk_get_current_event_time();
    if (message == "move") {
        gtk_window_begin_move_drag(window, 1, x, y, time);
        return;
    }
    // Only resizing is refused while maximized; a move has already been handled above.
    if (!message.starts_with("resize:") || gtk_window_is_maximized(window)) return;
    // Seven is the length of "resize:", so "resize:ne" leaves "ne". A name absent from the table
    // starts nothing.
    message.remove_prefix(7);
    for (const auto& [name, edge] : kEdges) {
        if (name == message) gtk_window_begin_resize_drag(window, edge, 1, x, y, time);
    }
}

}  // namespace vextral::platform::gtk
