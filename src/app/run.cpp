#include "app/run.h"

#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "pacing/startup_batch_config.h"
#include "services/app_services.h"
#include "services/command.h"
#include "services/data_folder.h"
#include "app/dispatcher.h"
#include "app/desktop_mode.h"
#include "app/drive_clients.h"
#include "app/command_table.h"
#include "app/registry.h"
#include "app/setup.h"
#include "baidu_sync/scheduler.h"
#include "platform/crash_report.h"
#include "run_frame/run_failure.h"
#include "platform/bridge.h"
#include "platform/crash_hook.h"
#include "batch/executor/batch_executor.h"
#include "net/http_client.h"
#include "platform/descriptor_limit.h"
#include "platform/desktop_shell_loader.h"
#include "platform/folder_lock.h"
#include "platform/folders.h"
#include "platform/logging.h"
#include "plugins/plugin_router.h"
#include "platform/restart.h"
#include "platform/single_instance.h"
#include "runtime/background_task.h"
#include "runtime/worker_pool.h"
#include "updater/version.h"

namespace vextral::app {
namespace {
constexpr std::string_view kTarget = "vextral::app::run";
// Connections the bridge takes from one client before it sheds one of them.
constexpr std::size_t kConnectionsPerClient = 256;
// Calls that may go out to the network, in flight at once; the others wait
// in the queue holding only their connection. A stalled call holds about
// three descriptors (its socket and its transfer's own), so this many stay
// far below the desktop's limit of 1,024 with every connection taken.
constexpr std::size_t kRemoteWorkers = 64;
// Calls on the program's own state, in flight at once.
constexpr std::size_t kLocalWorkers = 32;

// How the interface is shown: in a window of its own (desktop), or served to a
// browser on this machine (headless, with --headless or without a display).
enum class Mode { Desktop, Headless };

// The only argument is --headless (read again where the mode is chosen).
[[nodiscard]] std::expected<void, std::string> check_command_line(int argc, char** argv) {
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

plugins::PluginEnvironment plugin_environment(Mode mode, const services::AppServices& services) {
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

// The batch tasks running when the exit began.
struct StoppedWork {
    std::vector<std::string> batch_tasks;
};

// Step 1 of the exit: every background task is asked to stop; a drive read
// in flight ends at once, a write within its grace (drive_run::kWriteGrace),
// so that what the drive did is booked. Each kind of background work adds
// its own line here.
StoppedWork cancel_background_work(services::AppServices& services) {
    StoppedWork stopped{services.batch_registry->list()};
    services.batch_registry->cancel_all();
    // The sync loop ends and its runs are cancelled; they go back to "idle".
    if (services.sync_scheduler) services.sync_scheduler->shutdown();
    net::cancel_all_requests();
    return stopped;
}

// Step 5: stopped tasks write their own end; the row of one that could not in
// time is closed here as it would have closed it, never left "running".
void close_history_rows(services::AppServices& services, const StoppedWork& stopped) {
    if (!runtime::wait_for_background_tasks(std::chrono::seconds(1))) {
        logging::warn(kTarget, "退出时仍有后台任务未结束");
    }
    if (!services.history_db) return;
    for (const auto& task_id : stopped.batch_tasks) {
        auto row = services.history_db->get_history(task_id);
        if (row && *row && (**row).status == "running") {
            auto ended = services.history_db->finish(task_id, run_frame::RunStatus::Cancelled, std::nullopt, run_frame::RunFailure::stop().text());
            if (!ended) logging::error(kTarget, "保存任务 {} 的取消状态失败: {}", task_id, ended.error());
        }
    }
}

// Large buffers (a 10 MB argument, a long answer) get pages of their own,
// given back when freed. Left to itself, the allocator raises this bound to
// the largest buffer freed so far, and such buffers then stay in the heaps of
// the pool's threads for the rest of the run.
void give_back_large_buffers() { ::mallopt(M_MMAP_THRESHOLD, 256 * 1024); }
}  // namespace

int run(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        fmt::print("{}\n", updater::version_line(VEXTRAL_VERSION));
        return 0;
    }
    platform::remember_arguments(argc, argv);
    platform::raise_descriptor_limit();
    give_back_large_buffers();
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
    // And one per data folder, whatever the runtime folder: two instances on
    // one database would close each other's running rows. The folder locked
    // is the one that holds the data now; a move into a chosen folder takes
    // that folder's lock as well.
    auto data_folder = services::folder_holding_the_data();
    platform::ensure_private_dir(data_folder);
    auto folder_lock = platform::FolderLock::take(data_folder);
    if (!folder_lock) {
        fmt::print(stderr, "Vextral 无法启动: {}\n", folder_lock.error());
        return 1;
    }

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

    auto services = std::make_shared<services::AppServices>();
    services->settings = services::ProgramSettings::from_environment();
    // The shared service objects, in this order, before the setup step: the
    // drive clients, the rate-limit configuration and its limiter, the
    // conflict manager.
    install_drive_clients(*services);
    // The data folder is settled first: a change made in the last run is carried out now.
    auto batch_config = pacing::load_startup_batch_config(services->data_folder->path());
    services->batch_config = std::make_shared<pacing::LiveBatchConfig>(batch_config);
    services->rate_limiter = std::make_shared<pacing::ApiRateLimiter>(batch_config.api_rate_limit, services->clock);

    // Synchronous commands run one after another on their own thread; the
    // others on two pools that grow with the calls in flight: one for calls
    // on the program's own state (stops, task lists, windows, most plugins),
    // which no stalled drive call can take, and one for calls that go out.
    runtime::WorkerPool synchronous_commands("sync-commands", 1);
    runtime::WorkerPool local_pool("local-commands", kLocalWorkers);
    runtime::WorkerPool remote_commands("commands", kRemoteWorkers);
    Registry registry(services, command_table(), {synchronous_commands, local_pool, remote_commands}, local_commands());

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

    auto plugins = std::make_shared<plugins::PluginRouter>();
    plugins::install_plugins(*plugins, plugin_environment(mode, *services));

    // Every call comes from the main interface, whichever browser shows it.
    Dispatcher dispatcher(registry, plugins, {"main", services->events});
    platform::BridgeOptions bridge_options{.port = services->settings.port};
    bridge_options.server.max_connections_per_client = kConnectionsPerClient;
    // The same fact `auth_check` answers the page with.
    if (services->auth) bridge_options.signed_in = [auth = services->auth] { return auth->access_token().has_value(); };
    platform::Bridge bridge(bridge_options, dispatcher.invoker(), services->events);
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
        exit_code = shell->run(services->windows, address, bridge.address_maker(), instance, {});
    } else {
        // A later start prints an address of its own: the first may have been opened already.
        instance.serve(bridge.address_maker());
        int signal = wait_for_stop_signal(stop_signals);
        logging::info(kTarget, "收到信号 {}, 正在退出", signal);
    }
    // The exit, in this order, so it ends in about a second whatever is in
    // flight: stop the background work and the drive requests, end the
    // page's SQL statements, close the event streams, stop the bridge (answers
    // in flight get half a second), close the history rows, then the pools.
    auto stopped = cancel_background_work(*services);
    plugins->stop();
    bridge.close_streams();
    bridge.stop(std::chrono::milliseconds(500));
    close_history_rows(*services, stopped);
    const bool ended = remote_commands.stop_within(std::chrono::milliseconds(500)) &&
                       local_pool.stop_within(std::chrono::milliseconds(500)) &&
                       synchronous_commands.stop_within(std::chrono::milliseconds(500));
    if (!ended) {
        // A command still runs on a worker that cannot be joined; everything it
        // may touch must stay, so the process ends here.
        logging::warn(kTarget, "退出时仍有命令未结束");
        std::fflush(nullptr);
        // An update asked for still takes this process's place.
        platform::exec_requested_restart();
        std::_Exit(exit_code);
    }
    return exit_code;
}

}  // namespace vextral::app
