/*
 * Serves the page's SQL commands from a table of open connections keyed by normalized path. A
 * command's address goes through resolve(), which accepts the application database alone, then
 * connection() finds or opens the connection, which runs the SQL. The plugin's mutex guards the
 * table and the stop flag; it is released before a statement runs, so stop() can get in and
 * interrupt it.
 */
#include "plugins/sql_plugin.h"

#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "plugins/sql_connection.h"

namespace vextral::plugins {
namespace {
class SqlPlugin {
public:
    explicit SqlPlugin(PluginEnvironment environment) : environment_(std::move(environment)) {}

    // The connection for a "sqlite:<path>" argument, opened on first use. Any
    // file but the application database is refused: the page must not reach
    // other files of the user through SQLite (ATTACH is refused for the same
    // reason, see SqlConnection).
    std::expected<std::shared_ptr<SqlConnection>, std::string> connection(const std::string& db) {
        auto path = resolve(db);
        if (!path) return std::unexpected(path.error());
        // Held while opening too, so two first calls can't open the file twice, and stop() finds a
        // new connection either in the table or not yet begun.
        std::lock_guard lock(mutex_);
        if (stopped_) return std::unexpected(std::string("程序正在退出"));
        auto& slot = open_[path->string()];
        if (!slot) {
            auto opened = SqlConnection::open(*path, environment_.clock);
            if (!opened) {
                // The lookup above has already added an empty entry; left there, it would be a
                // null pointer for stop() to call through.
                open_.erase(path->string());
                return std::unexpected(opened.error());
            }
            slot = std::move(*opened);
        }
        // The caller shares ownership, so close() during a statement removes the entry while the
        // connection lives until that statement returns.
        return slot;
    }

    void close(const std::string& db) {
        // An address that resolve() refuses is ignored, as is one that isn't open.
        if (auto path = resolve(db)) {
            std::lock_guard lock(mutex_);
            open_.erase(path->string());
        }
    }

    // Statements running now end at once; no connection opens any more.
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        for (auto& [path, connection] : open_) connection->interrupt();
    }

private:
    std::expected<std::filesystem::path, std::string> resolve(const std::string& db) const {
        constexpr std::string_view scheme = "sqlite:";
        if (!db.starts_with(scheme)) return std::unexpected(fmt::format("不支持的数据库地址: {}", db));
        std::filesystem::path path(db.substr(scheme.size()));
        if (path.is_relative()) path = environment_.app_data_dir / path;
        // Both sides are normalized so that spellings compare equal: "sqlite:x/../a.db" and
        // "sqlite:a.db" give the same path and table key.
        path = path.lexically_normal();
        if (path != environment_.db_path().lexically_normal()) {
            return std::unexpected(fmt::format("只能打开应用数据库, 不允许打开: {}", db));
        }
        return path;
    }

    PluginEnvironment environment_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<SqlConnection>> open_;
    bool stopped_ = false;
};

const nlohmann::json& values_of(const common::CommandArgs& args) {
    // Static because the function returns a reference; the other result points into the payload
    // and lives as long as `args`.
    static const nlohmann::json none = nlohmann::json::array();
    const auto& payload = args.payload();
    if (!payload.is_object()) return none;
    auto it = payload.find("values");
    if (it == payload.end() || it->is_null()) return none;
    if (!it->is_array()) throw common::ArgumentError("values", common::invalid_type(*it, "a sequence"));
    return *it;
}

}  // namespace

void install_sql_plugin(PluginRouter& router, const PluginEnvironment& environment) {
    auto plugin = std::make_shared<SqlPlugin>(environment);
    // The stop callback and the handlers share this one plugin, which lives as long as the router
    // holds them.
    router.on_stop([plugin] { plugin->stop(); });
    router.add("plugin:sql|load", [plugin](const common::CommandArgs& args) -> PluginResult {
        auto db = args.text("db");
        auto connection = plugin->connection(db);
        if (!connection) return std::unexpected(connection.error());
        // Loading first is optional: execute and select open the connection themselves.
        return db;
    });
    auto run = [plugin](bool rows) {
        return [plugin, rows](const common::CommandArgs& args) -> PluginResult {
            auto db = args.text("db");
            auto query = args.text("query");
            const auto& values = values_of(args);
            auto connection = plugin->connection(db);
            if (!connection) return std::unexpected(connection.error());
            return rows ? (*connection)->select(query, values) : (*connection)->execute(query, values);
        };
    };
    router.add("plugin:sql|execute", run(false));
    router.add("plugin:sql|select", run(true));
    router.add("plugin:sql|close", [plugin](const common::CommandArgs& args) -> PluginResult {
        plugin->close(args.text("db"));
        return true;
    });
}

}  // namespace vextral::plugins
