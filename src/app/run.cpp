#include "app/run.h"

#include <csignal>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/app_services.h"
#include "app/command.h"
#include "app/data_folder.h"
#include "app/registry.h"
#include "app/setup.h"
#include "common/crash_reporter.h"
#include "platform/bridge.h"
#include "platform/crash_hook.h"
#include "platform/folders.h"
#include "platform/logging.h"
#include "platform/plugins/plugin_router.h"
#include "runtime/worker_pool.h"

namespace vextral::app {
namespace {
constexpr std::string_view kTarget = "vextral::app::run";

// How the interface is shown. Only the headless mode exists yet: the page is
// served to a browser on this machine. The desktop shell adds its window mode
// here, chosen when a display is present and --headless is not given.
enum class Mode { Headless };

struct CommandLine {
    Mode mode = Mode::Headless;
};

std::expected<CommandLine, std::string> parse_command_line(int argc, char** argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--headless") {
            line.mode = Mode::Headless;
        } else {
            return std::unexpected(fmt::format("未知参数: {}", arg));
        }
    }
    return line;
}

// SIGINT and SIGTERM are blocked before any thread starts, so every thread
// inherits the mask and the main thread alone takes them, in sigwait.
sigset_t block_stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

int wait_for_stop_signal(const sigset_t& signals) {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {}
    return signal;
}

platform::PluginEnvironment plugin_environment(Mode mode) {
    return {
        .db_path = [] { return db_path(); },
        .store_dir = platform::app_data_dir(),
        .headless = mode == Mode::Headless,
        .version = VEXTRAL_VERSION,
    };
}
}  // namespace

int run(int argc, char** argv) {
    const auto stop_signals = block_stop_signals();
    platform::install_crash_hook(common::crash_log_path());
    logging::configure_default();

    auto command_line = parse_command_line(argc, argv);
    if (!command_line) {
        fmt::print(stderr, "{}\n用法: vextral [--headless]\n", command_line.error());
        return 2;
    }

    auto services = std::make_shared<AppServices>();
    services->settings = ProgramSettings::from_environment();
    // The shared service objects of later areas are built here, in this order,
    // before the setup step: the drive clients, the rate-limit configuration
    // and its limiter, the conflict manager.

    // Synchronous commands run one after another on their own thread; the
    // asynchronous ones on a pool that grows with the calls in flight.
    runtime::WorkerPool synchronous_commands("sync-commands", 1);
    runtime::WorkerPool asynchronous_commands("commands", 64);
    Registry registry(services, command_table(), synchronous_commands, asynchronous_commands);

    setup_app(*services);

    auto plugins = std::make_shared<platform::PluginRouter>();
    platform::install_plugins(*plugins, plugin_environment(command_line->mode));

    // Every call comes from the main interface, whichever browser shows it.
    platform::Window main_window{"main", services->events};
    platform::Bridge bridge(
        {.port = services->settings.port},
        [&registry, main_window](const std::string& name, nlohmann::json payload, bool is_bytes,
                                 platform::CommandReply reply) {
            return registry.invoke_handler(name, std::move(payload), is_bytes, main_window, std::move(reply));
        },
        plugins, services->events);
    if (auto started = bridge.start(); !started) {
        fmt::print(stderr, "Vextral 无法启动: {}\n", started.error());
        return 1;
    }
    // The address holds the token, so it goes to standard output only, never
    // into a log file. The desktop shell opens its main window on it here.
    fmt::print("Vextral 已启动: {}\n", bridge.start_address());
    std::fflush(stdout);

    int signal = wait_for_stop_signal(stop_signals);
    logging::info(kTarget, "收到信号 {}, 正在退出", signal);
    bridge.stop();
    asynchronous_commands.shutdown();
    synchronous_commands.shutdown();
    return 0;
}

}  // namespace vextral::app
