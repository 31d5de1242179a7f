#include "app/desktop_mode.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/folders.h"
#include "platform/logging.h"

#ifdef VEXTRAL_DESKTOP
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "platform/gtk/app_icon.h"
#include "platform/gtk/gtk_thread.h"
#include "platform/gtk/gtk_tray.h"
#include "platform/gtk/gtk_window_host.h"
#endif

namespace vextral::app {
namespace {
constexpr const char* kLog = "vextral";

bool has_display() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The tray's "show" and a later start: show, then focus, each failure ignored.
void show_main(platform::WindowHost& windows) {
    (void)windows.show(platform::kMainWindow);
    (void)windows.focus(platform::kMainWindow);
}
}  // namespace

void bring_main_to_front(platform::WindowHost& windows) {
    if (!windows.exists(platform::kMainWindow)) return;
    (void)windows.show(platform::kMainWindow);
    (void)windows.set_keep_above(platform::kMainWindow, true);
    (void)windows.focus(platform::kMainWindow);
    (void)windows.set_keep_above(platform::kMainWindow, false);
}

int hand_over_to_running_instance(platform::SingleInstance& instance) {
    auto answer = instance.ask_running();
    if (!answer) {
        std::fprintf(stderr, "Vextral 已在运行，但没有应答: %s\n", answer.error().c_str());
        return 1;
    }
    std::printf("Vextral 已在运行: %s\n", answer->c_str());
    std::fflush(stdout);
    return 0;
}

bool desktop_mode_wanted(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--headless") return false;
    }
    return desktop_shell_built() && has_display();
}

#ifdef VEXTRAL_DESKTOP

namespace {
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
}  // namespace

bool desktop_shell_built() { return true; }

bool start_desktop(AppServices& services, int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) return false;
    services.windows = std::make_shared<platform::gtk::GtkWindowHost>();
    return true;
}

int run_desktop(AppServices& services, const std::string& start_url, platform::SingleInstance& instance,
                DesktopOptions options) {
    auto host = std::dynamic_pointer_cast<platform::gtk::GtkWindowHost>(services.windows);
    if (!host) return 1;
    auto icon = platform::gtk::write_app_icon(platform::user_temp_dir() / "icons");
    auto data_dir = platform::app_data_dir() / "main-webview";
    platform::ensure_private_dir(data_dir);
    if (auto made = host->create_main({.start_url = start_url, .data_dir = data_dir, .icon_file = icon}); !made) {
        logging::error(kLog, "创建主窗口失败: {}", made.error());
        return 1;
    }

    auto quit = options.quit ? options.quit : [] { gtk_main_quit(); };
    platform::gtk::build_tray(icon, {.show = [host] { show_main(*host); }, .quit = quit});
    logging::info(kLog, "系统托盘已初始化");

    std::weak_ptr<platform::WindowHost> windows = host;
    instance.serve([windows, start_url] {
        if (auto live = windows.lock()) show_main(*live);
        return start_url;
    });
    bring_main_to_front(*host);
    end_loop_on_stop_signals();
    gtk_main();
    return 0;
}

#else

bool desktop_shell_built() { return false; }

bool start_desktop(AppServices&, int, char**) { return false; }

int run_desktop(AppServices&, const std::string&, platform::SingleInstance&, DesktopOptions) { return 1; }

#endif

}  // namespace vextral::app
