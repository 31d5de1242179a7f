// Desktop mode as start-up runs it, around a minimal stand-in for the bridge,
// so a script under Xvfb can drive the real GTK loop from outside: a second
// start, window commands over HTTP, the window's visibility, and quit. The
// shell is linked in rather than loaded, so the probe can reach its windows.

#include <httplib.h>

#include <gtk/gtk.h>

#include <cstdio>
#include <future>

#include "services/command.h"
#include "app/desktop_mode.h"
#include "app/command_table.h"
#include "app/registry.h"
#include "platform/desktop_shell.h"
#include "fakes/fake_login_pages.h"
#include "platform/folders.h"
#include "platform/gtk/gtk_thread.h"
#include "platform/gtk/gtk_window_host.h"
#include "runtime/worker_pool.h"

using namespace vextral;

// Talks to the driving script through stdout and the exit code: "ready" with the port once it can
// be reached, "ended" with the code after the loop, or "no desktop" and 2 when no windows could be
// started.
int main(int argc, char** argv) {
    platform::SingleInstance instance(platform::user_temp_dir());
    // Decided before any desktop start-up, so a second start only hands over to the first and
    // leaves.
    if (!instance.is_first()) return app::hand_over_to_running_instance(instance);

    const auto& shell = *vextral_desktop_entry();
    auto services = std::make_shared<services::AppServices>();
    auto windows = app::desktop_mode_wanted(argc, argv) ? shell.start(argc, argv) : nullptr;
    if (!windows) {
        std::puts("no desktop");
        return 2;
    }
    services->windows = windows;
    auto host = std::dynamic_pointer_cast<platform::gtk::GtkWindowHost>(services->windows);
    testing::FakeLoginPages pages;
    runtime::WorkerPool serial("serial", 1), pool("pool", 4);
    app::Registry registry(services, app::command_table(), serial, pool);

    httplib::Server bridge;
    bridge.Post(R"(/ipc/([a-z_]+))", [&](const httplib::Request& req, httplib::Response& res) {
        // The request thread blocks on this promise until the command has answered, which makes an
        // asynchronous command look like a plain HTTP exchange.
        std::promise<std::pair<bool, std::string>> answer;
        auto body = req.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(req.body);
        if (!registry.invoke_handler(req.matches[1], body, false, {"main", services->events},
                                     [&](bool ok, std::string json) { answer.set_value({ok, json}); })) {
            res.status = 404;
            return;
        }
        auto [ok, json] = answer.get_future().get();
        res.status = ok ? 200 : 400;
        res.set_content(json, "application/json");
    });
    bridge.Get("/visible", [&](const httplib::Request&, httplib::Response& res) {
        // Runs on the GTK thread, since widgets must not be touched from a server thread. A
        // missing window counts as not visible.
        bool visible = platform::gtk::on_gtk([&] {
            auto* window = host->native_window("main");
            return window && gtk_widget_get_visible(GTK_WIDGET(window));
        });
        res.set_content(visible ? "true" : "false", "text/plain");
    });
    bridge.Post("/quit", [](const httplib::Request&, httplib::Response& res) {
        // Queues the quit for the main loop instead of calling it from the server thread;
        // G_SOURCE_REMOVE makes it run once.
        g_idle_add([](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
        res.set_content("bye", "text/plain");
    });
    // Bound before the serving thread starts, so the port is known for the "ready" line.
    int port = bridge.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { bridge.listen_after_bind(); });

    std::printf("ready %d\n", port);
    // Stdout into a pipe is buffered, and without the flush a waiting script would not see the
    // port.
    std::fflush(stdout);
    int code = shell.run(services->windows, pages.origin() + "/app", [&pages] { return pages.origin() + "/app"; }, instance, {});
    // Stopping the server lets listen_after_bind return, so the join can finish. The pools close
    // only after that, when no request can still hand them work.
    bridge.stop();
    serving.join();
    pool.shutdown();
    serial.shutdown();
    std::printf("ended %d\n", code);
    return code;
}
