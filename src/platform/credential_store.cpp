#include "platform/credential_store.h"

#include <cstdio>

#include "platform/folders.h"
#include "platform/logging.h"

namespace vextral::platform {
namespace {
constexpr std::string_view kTarget = "vextral::platform::credential_store";
constexpr const char* kFileName = "credentials.json";

// The file an earlier version kept directly in the data folder, which the
// page could read, goes into the private folder (or away, if one is there).
void move_older_file(const std::filesystem::path& data_dir, const std::filesystem::path& file) {
    auto older = data_dir / kFileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(older, ec))) return;
    if (std::filesystem::exists(file, ec) || std::rename(older.c_str(), file.c_str()) != 0) {
        std::filesystem::remove(older, ec);
    }
    logging::info(kTarget, "凭据文件已移入私有目录");
}
}  // namespace

std::filesystem::path credential_file_path(const std::filesystem::path& data_dir) {
    return data_dir / "credentials" / kFileName;
}

std::shared_ptr<CredentialStore> open_credential_store(const std::filesystem::path& data_dir) {
    if (auto store = secret_service_store()) {
        logging::info(kTarget, "凭据存储: Secret Service");
        return store;
    }
    auto file = credential_file_path(data_dir);
    if (!ensure_private_dir(file.parent_path())) logging::warn(kTarget, "无法创建凭据目录 {}", file.parent_path().string());
    move_older_file(data_dir, file);
    logging::info(kTarget, "凭据存储: Secret Service 不可用，使用数据目录中的文件 {}", file.string());
    return file_credential_store(std::move(file));
}

}  // namespace vextral::platform
