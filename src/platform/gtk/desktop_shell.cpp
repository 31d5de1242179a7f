#include "platform/desktop_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "platform/folders.h"
#include "platform/gtk/app_icon.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/gtk_window_host.h"
#include "platform/logging.h"

namespace vextral::platform::gtk {
namespace {
constexpr const char* kLog = "vextral";

// The tray's "show" and a later start: show, then focus, each failure ignored.
void show_main(WindowHost& windows) {
    (void)windows.show(kMainWindow);
    (void)windows.focus(kMainWindow);
}

// Brings the window "main" to the front: show, keep above, focus, keep above off;
// each failure is ignored and the next step is still taken.
void bring_main_to_front(WindowHost& windows) {
    if (!windows.exists(kMainWindow)) return;
    (void)windows.show(kMainWindow);
    (void)windows.set_keep_above(kMainWindow, true);
    (void)windows.focus(kMainWindow);
    (void)windows.set_keep_above(kMainWindow, false);
}

// SIGINT and SIGTERM end the loop like the tray's quit. Start-up blocks both in
// every thread; the main thread takes them again here, through GLib's handler.
void end_loop_on_stop_signals() {
    for (int signal : {SIGINT, SIGTERM}) {
        g_unix_signal_add(signal, +[](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }, nullptr);
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

std::shared_ptr<WindowHost> start(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return nullptr;
    return std::make_shared<GtkWindowHost>();
}

int run(std::shared_ptr<WindowHost> windows, const std::string& start_url, std::function<std::string()> later_address,
        SingleInstance& instance, std::function<void()> quit) {
    auto host = std::dynamic_pointer_cast<GtkWindowHost>(windows);
    if (!host) return 1;
    auto icon = write_app_icon(user_temp_dir() / "icons");
    auto data_dir = app_data_dir() / "main-webview";
    ensure_private_dir(data_dir);
    if (auto made = host->create_main({.start_url = start_url, .data_dir = data_dir, .icon_file = icon}); !made) {
        logging::error(kLog, "创建主窗口失败: {}", made.error());
        return 1;
    }

    if (!quit) quit = [] { gtk_main_quit(); };
    build_tray(icon, {.show = [host] { show_main(*host); }, .quit = quit});
    logging::info(kLog, "系统托盘已初始化");

    std::weak_ptr<WindowHost> weak = host;
    instance.serve([weak, later_address = std::move(later_address)] {
        if (auto live = weak.lock()) show_main(*live);
        return later_address();
    });
    bring_main_to_front(*host);
    end_loop_on_stop_signals();
    gtk_main();
    return 0;
}

constexpr DesktopShell kShell{.version = kDesktopShellVersion, .start = start, .run = run};
}  // namespace
}  // namespace vextral::platform::gtk

extern "C" __attribute__((visibility("default"))) const vextral::platform::DesktopShell* vextral_desktop_entry() {
    return &vextral::platform::gtk::kShell;
}
