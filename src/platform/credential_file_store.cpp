/*
 * Stores credentials in one JSON file that is read afresh for every call and replaced as a whole
 * on every change. Reads, writes and removals each take the mutex, load the complete document and,
 * if they alter it, hand it to save. Nothing is cached between calls, so the file is the only
 * state besides its path and the lock.
 */
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/credential_store.h"
#include "platform/secure_random.h"

namespace vextral::platform {
namespace {
using Json = nlohmann::json;

// File layout: {"<service>": {"<entry>": "<value>"}}.
class FileCredentialStore final : public CredentialStore {
public:
    explicit FileCredentialStore(std::filesystem::path file) : file_(std::move(file)) {}

    std::expected<std::optional<std::string>, std::string> read(const std::string& service,
                                                               const std::string& entry) override {
        std::lock_guard lock(mutex_);
        auto all = load();
        if (!all) return std::unexpected(all.error());
        auto group = all->find(service);
        // A group or value of the wrong JSON type counts as a missing entry, not as an error.
        if (group == all->end() || !group->is_object()) return std::nullopt;
        auto value = group->find(entry);
        if (value == group->end() || !value->is_string()) return std::nullopt;
        return value->get<std::string>();
    }

    std::expected<void, std::string> write(const std::string& service, const std::string& entry,
                                           const std::string& value) override {
        // The lock spans load and save, so two threads using this object cannot overwrite each
        // other's change with an older copy.
        std::lock_guard lock(mutex_);
        auto all = load();
        // Stopping here leaves an unreadable or damaged file as it is, where going on would
        // replace it with one holding just this entry.
        if (!all) return std::unexpected(all.error());
        (*all)[service][entry] = value;
        return save(*all);
    }

    std::expected<void, std::string> remove(const std::string& service, const std::string& entry) override {
        std::lock_guard lock(mutex_);
        auto all = load();
        if (!all) return std::unexpected(all.error());
        auto group = all->find(service);
        // With nothing to remove, the file is not rewritten. Removing the last entry of a service
        // leaves its empty object behind.
        if (group == all->end() || !group->is_object() || !group->contains(entry)) return {};
        group->erase(entry);
        return save(*all);
    }

private:
    std::expected<Json, std::string> load() const {
        std::error_code ec;
        // A file that does not exist yet is an empty store, so the first write creates it.
        if (!std::filesystem::exists(file_, ec)) return Json::object();
        std::ifstream in(file_, std::ios::binary);
        if (!in) return std::unexpected(fmt::format("无法读取凭据文件: {}", std::strerror(errno)));
        std::stringstream content;
        content << in.rdbuf();
        // The false turns parse exceptions off; bad input comes back as a discarded value, tested
        // on the next line.
        auto json = Json::parse(content.str(), nullptr, false);
        if (json.is_discarded() || !json.is_object()) return std::unexpected(std::string("凭据文件已损坏"));
        return json;
    }

    std::expected<void, std::string> save(const Json& all) const {
        auto text = all.dump();
        auto temp = file_;
        // The temporary file sits beside the real one, because a rename replaces its target in one
        // step only within a file system. The random part keeps names apart, and O_EXCL refuses
        // one that already exists.
        temp += fmt::format(".{}.tmp", random_uuid_v4());
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return std::unexpected(fmt::format("无法写入凭据文件: {}", std::strerror(errno)));
        // A short write counts as failure. The fsync comes before the rename so that the new name
        // does not point at data still unwritten after a power loss.
        bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written || std::rename(temp.c_str(), file_.c_str()) != 0) {
            // The reason is taken before the removal below, which may change errno.
            auto reason = std::strerror(errno);
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            return std::unexpected(fmt::format("无法写入凭据文件: {}", reason));
        }
        return {};
    }

    std::filesystem::path file_;
    std::mutex mutex_;
};
}  // namespace

std::shared_ptr<CredentialStore> file_credential_store(std::filesystem::path file) {
    return std::make_shared<FileCredentialStore>(std::move(file));
}

}  // namespace vextral::platform
