/*
 * Registers the page's commands on small JSON object files in the application-data folder. Each
 * handler hands its arguments and a short lambda to with_store, which checks the file name, takes
 * the lock, loads the file, runs the lambda and, for a changing command, writes the whole object
 * back. The handlers share one StoreFiles, and so one lock. A bad name, an unreadable file or a
 * failed write comes back as an error text.
 */
#include "plugins/store_plugin.h"

#include <cctype>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "platform/folders.h"
#include "platform/private_file.h"

namespace vextral::plugins {
namespace {
using Store = nlohmann::json;  // sorted keys, like the program's own settings file

// One mutex covers the whole folder, so calls on different store files also wait for each other.
class StoreFiles {
public:
    explicit StoreFiles(std::filesystem::path dir) : dir_(std::move(dir)) {}

    // Runs `change` on the store named by the call's `path` and, when it says
    // so, writes the result back. One lock keeps read-change-write whole.
    template <typename Change>
    PluginResult with_store(const common::CommandArgs& args, bool write, Change change) {
        auto name = args.text("path");
        // The check comes before the join below: with operator/ an absolute name would replace
        // dir_, and ".." could leave it.
        if (!is_store_file_name(name)) return std::unexpected(fmt::format("存储文件名无效: {}", name));
        std::lock_guard lock(mutex_);
        auto path = dir_ / name;
        auto store = load(path);
        // A failed load ends the call before the change runs, so even set and clear leave a
        // damaged file as it is.
        if (!store) return std::unexpected(store.error());
        auto result = change(*store);
        // `write` alone decides, not the result: a delete that finds no key still rewrites the
        // file.
        if (write) {
            if (!platform::ensure_private_dir(dir_)) return std::unexpected("无法创建应用数据目录");
            if (auto saved = platform::replace_private_file(path, store->dump(2)); !saved) {
                return std::unexpected(fmt::format("保存存储文件失败: {}", saved.error()));
            }
        }
        return result;
    }

private:
    static std::expected<Store, std::string> load(const std::filesystem::path& path) {
        auto text = platform::read_whole_file(path);
        if (!text) {
            // A store that does not exist yet reads as {}: get then answers [null, false], and the
            // first set creates the file.
            if (text.error().missing) return Store::object();
            return std::unexpected(text.error().message);
        }
        // The `false` turns off parse exceptions, so bad text comes back as a discarded value.
        // Valid JSON that is not an object, such as [1], is refused too, because the handlers work
        // by key.
        auto parsed = Store::parse(*text, nullptr, false);
        // A damaged file is reported, never silently replaced by an empty one.
        if (parsed.is_discarded() || !parsed.is_object()) {
            return std::unexpected(fmt::format("存储文件已损坏: {}", path.filename().string()));
        }
        return parsed;
    }

    std::filesystem::path dir_;
    std::mutex mutex_;
};
}  // namespace

bool is_store_file_name(std::string_view name) {
    // Six bytes is one character plus ".json": "a.json" passes, while ".json" has five and starts
    // with a dot.
    if (name.size() < 6 || name.size() > 255 || name.front() == '.' || !name.ends_with(".json")) return false;
    // The program's own files in that folder: its settings (the data folder
    // it uses) and the credential file of earlier versions.
    for (std::string_view own : {"store.json", "credentials.json"}) {
        if (name == own) return false;
    }
    // The loop variable is unsigned because std::isalnum is undefined for negative char values.
    // Slashes and backslashes fail here, which keeps the name a single path component.
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
    }
    return true;
}

void install_store_plugin(PluginRouter& router, const PluginEnvironment& environment) {
    // Every handler captures this shared_ptr, which keeps the files object alive for as long as a
    // handler exists.
    auto files = std::make_shared<StoreFiles>(environment.app_data_dir);
    router.add("plugin:store|get", [files](const common::CommandArgs& args) {
        return files->with_store(args, false, [&](Store& store) -> PluginResult {
            auto key = args.text("key");
            auto it = store.find(key);
            // The second element tells a missing key from a stored null: [null, false] against
            // [null, true].
            if (it == store.end()) return nlohmann::ordered_json::array({nullptr, false});
            return nlohmann::ordered_json::array({nlohmann::ordered_json(*it), true});
        });
    });
    router.add("plugin:store|set", [files](const common::CommandArgs& args) {
        auto key = args.text("key");
        // value() throws on anything but an object, hence the test first. A call without "value"
        // stores null under the key.
        auto value = args.payload().is_object() ? args.payload().value("value", nlohmann::json()) : nlohmann::json();
        return files->with_store(args, true, [&](Store& store) -> PluginResult {
            store[key] = value;
            return nullptr;
        });
    });
    router.add("plugin:store|delete", [files](const common::CommandArgs& args) {
        auto key = args.text("key");
        // Answers true only when the key was there.
        return files->with_store(args, true, [&](Store& store) -> PluginResult { return store.erase(key) > 0; });
    });
    router.add("plugin:store|keys", [files](const common::CommandArgs& args) {
        return files->with_store(args, false, [](Store& store) -> PluginResult {
            auto keys = nlohmann::ordered_json::array();
            for (const auto& [key, value] : store.items()) keys.push_back(key);
            return keys;
        });
    });
    router.add("plugin:store|clear", [files](const common::CommandArgs& args) {
        return files->with_store(args, true, [](Store& store) -> PluginResult {
            store = Store::object();
            return nullptr;
        });
    });
    router.add("plugin:store|save", [files](const common::CommandArgs& args) {
        // Earlier changes are already on disk, so this only loads and rewrites the file; a missing
        // one is created as {}.
        return files->with_store(args, true, [](Store&) -> PluginResult { return nullptr; });
    });
}

}  // namespace vextral::plugins
