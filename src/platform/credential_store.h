#pragma once
// Secrets that must outlast the process (the maker-service tokens), keyed by
// service and entry name. The Secret Service is used where it answers, else a
// file readable by the user alone in the data folder.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vextral::platform {

class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // Nothing for a missing entry; an error text when the store cannot answer.
    [[nodiscard]] virtual std::expected<std::optional<std::string>, std::string> read(const std::string& service,
                                                                       const std::string& entry) = 0;
    [[nodiscard]] virtual std::expected<void, std::string> write(const std::string& service, const std::string& entry,
                                                   const std::string& value) = 0;
    // Removing a missing entry is not an error.
    [[nodiscard]] virtual std::expected<void, std::string> remove(const std::string& service, const std::string& entry) = 0;
};

// A 0600 JSON file, rewritten through a temporary file and a rename.
std::shared_ptr<CredentialStore> file_credential_store(std::filesystem::path file);

// The Secret Service over D-Bus, or nothing when it does not answer (or the
// build has no libsecret).
std::shared_ptr<CredentialStore> secret_service_store();

// The store for this run: the Secret Service, else "credentials.json" in the
// folder "credentials" (0700) of `data_dir`, where the page's settings store
// cannot name it. A file left directly in `data_dir` by an earlier version
// moves there. Says in the log which store, never a value.
std::shared_ptr<CredentialStore> open_credential_store(const std::filesystem::path& data_dir);

// Where the file store keeps its file below `data_dir`.
std::filesystem::path credential_file_path(const std::filesystem::path& data_dir);

}  // namespace vextral::platform
