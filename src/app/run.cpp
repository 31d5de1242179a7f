#include "app/run.h"

#include <csignal>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "pacing/startup_batch_config.h"
#include "app/app_services.h"
#include "app/command.h"
#include "app/data_folder.h"
#include "app/desktop_mode.h"
#include "app/drive_clients.h"
#include "app/registry.h"
#include "app/setup.h"
#include "baidu_sync/scheduler.h"
#include "platform/crash_report.h"
#include "platform/bridge.h"
#include "platform/crash_hook.h"
#include "platform/desktop_shell_loader.h"
#include "platform/folders.h"
#include "platform/logging.h"
#include "platform/plugins/plugin_router.h"
#include "platform/restart.h"
#include "platform/single_instance.h"
#include "runtime/background_task.h"
#include "runtime/worker_pool.h"

namespace vextral::app {
namespace {
constexpr std::string_view kTarget = "vextral::app::run";

// How the interface is shown: in a window of its own (desktop), or served to a
// browser on this machine (headless, with --headless or without a display).
enum class Mode { Desktop, Headless };

// The only argument is --headless (read again where the mode is chosen).
std::expected<void, std::string> check_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg != "--headless") return std::unexpected(fmt::format("未知参数: {}", arg));
    }
    return {};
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

platform::PluginEnvironment plugin_environment(Mode mode, const AppServices& services) {
    return {
        .db_path = [folder = services.data_folder] { return folder->db_path(); },
        .app_data_dir = platform::app_data_dir(),
        .headless = mode == Mode::Headless,
        .version = VEXTRAL_VERSION,
        .windows = services.windows,
        .service_url = services.settings.service_url,
        .updater_public_key = services.settings.updater_public_key,
        .events = services.events,
    };
}

// Tasks still running at exit are stopped and given a moment to write their
// end, so that their history rows say "cancelled" rather than "running".
void stop_batch_tasks(AppServices& services) {
    services.batch_registry->cancel_all();
    // The sync loop ends and its runs are cancelled; they go back to "idle".
    if (services.sync_scheduler) services.sync_scheduler->shutdown();
    if (!runtime::wait_for_background_tasks(std::chrono::seconds(3))) {
        logging::warn(kTarget, "退出时仍有后台任务未结束");
    }
}
}  // namespace

int run(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        fmt::print("Vextral {}\n", VEXTRAL_VERSION);
        return 0;
    }
    platform::remember_arguments(argc, argv);
    const auto stop_signals = block_stop_signals();
    platform::install_crash_hook(platform::crash_log_path());
    logging::configure_default();

    if (auto checked = check_command_line(argc, argv); !checked) {
        fmt::print(stderr, "{}\n用法: vextral [--headless | --version]\n", checked.error());
        return 2;
    }

    // One instance per user: a later start hands over to the running one.
    platform::SingleInstance instance(platform::user_temp_dir());
    if (!instance.is_first()) return hand_over_to_running_instance(instance);

    // Desktop mode only: a headless start never loads the shell or its libraries.
    const platform::DesktopShell* shell = nullptr;
    if (desktop_mode_wanted(argc, argv)) {
        auto loaded = platform::load_desktop_shell();
        if (!loaded) {
            fmt::print(stderr, "Vextral 无法启动: {}\n", loaded.error());
            return 1;
        }
        shell = *loaded;
    }

    auto services = std::make_shared<AppServices>();
    services->settings = ProgramSettings::from_environment();
    // The shared service objects, in this order, before the setup step: the
    // drive clients, the rate-limit configuration and its limiter, the
    // conflict manager.
    install_drive_clients(*services);
    // The data folder is settled first: a change made in the last run is carried out now.
    auto batch_config = pacing::load_startup_batch_config(services->data_folder->path());
    services->batch_config = std::make_shared<pacing::LiveBatchConfig>(batch_config);
    services->rate_limiter = std::make_shared<pacing::ApiRateLimiter>(batch_config.api_rate_limit, services->clock);

    // Synchronous commands run one after another on their own thread; the
    // asynchronous ones on a pool that grows with the calls in flight.
    runtime::WorkerPool synchronous_commands("sync-commands", 1);
    runtime::WorkerPool asynchronous_commands("commands", 64);
    Registry registry(services, command_table(), synchronous_commands, asynchronous_commands);

    // The desktop host must be in place before the bridge serves its first call.
    // Without a display that opens, the program runs headless.
    auto mode = Mode::Headless;
    if (shell) {
        if (auto windows = shell->start(argc, argv)) {
            services->windows = std::move(windows);
            mode = Mode::Desktop;
        }
    }

    setup_app(*services);

    auto plugins = std::make_shared<platform::PluginRouter>();
    platform::install_plugins(*plugins, plugin_environment(mode, *services));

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
    // into a log file.
    const auto address = bridge.start_address();
    fmt::print("Vextral 已启动: {}\n", address);
    std::fflush(stdout);

    int exit_code = 0;
    if (mode == Mode::Desktop) {
        // The window's loop owns the main thread and ends on a stop signal too.
        exit_code = shell->run(services->windows, address, instance, {});
    } else {
        instance.serve([address] { return address; });
        int signal = wait_for_stop_signal(stop_signals);
        logging::info(kTarget, "收到信号 {}, 正在退出", signal);
    }
    bridge.stop();
    stop_batch_tasks(*services);
    asynchronous_commands.shutdown();
    synchronous_commands.shutdown();
    return exit_code;
}

}  // namespace vextral::app
