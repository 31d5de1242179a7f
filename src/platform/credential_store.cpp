#include "platform/credential_store.h"

#include "platform/logging.h"

namespace vextral::platform {

std::shared_ptr<CredentialStore> open_credential_store(const std::filesystem::path& data_dir) {
    constexpr std::string_view target = "vextral::platform::credential_store";
    if (auto store = secret_service_store()) {
        logging::info(target, "凭据存储: Secret Service");
        return store;
    }
    auto file = data_dir / "credentials.json";
    logging::info(target, "凭据存储: Secret Service 不可用，使用数据目录中的文件 {}", file.string());
    return file_credential_store(std::move(file));
}

}  // namespace vextral::platform
