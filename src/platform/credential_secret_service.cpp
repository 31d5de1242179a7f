#include "platform/credential_store.h"

#ifdef VEXTRAL_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace vextral::platform {

#ifdef VEXTRAL_HAVE_LIBSECRET
namespace {
const SecretSchema* schema() {
    static const SecretSchema value = {
        "org.vextral.Credential",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    };
    return &value;
}

// Takes the error's text and frees it.
std::string take_message(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

class SecretServiceStore final : public CredentialStore {
public:
    std::expected<std::optional<std::string>, std::string> read(const std::string& service,
                                                               const std::string& entry) override {
        GError* error = nullptr;
        gchar* value = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(), "entry",
                                                   entry.c_str(), nullptr);
        if (error) return std::unexpected(take_message(error));
        if (!value) return std::nullopt;
        std::string text = value;
        secret_password_free(value);
        return text;
    }

    std::expected<void, std::string> write(const std::string& service, const std::string& entry,
                                           const std::string& value) override {
        GError* error = nullptr;
        auto label = service + " " + entry;
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
                                   "service", service.c_str(), "entry", entry.c_str(), nullptr);
        if (error) return std::unexpected(take_message(error));
        return {};
    }

    std::expected<void, std::string> remove(const std::string& service, const std::string& entry) override {
        GError* error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "entry", entry.c_str(),
                                   nullptr);
        if (error) return std::unexpected(take_message(error));
        return {};
    }
};
}  // namespace

std::shared_ptr<CredentialStore> secret_service_store() {
    // Headless hosts usually have no session bus or no keyring daemon; a
    // lookup that cannot reach the service is the cheapest honest probe.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        if (error) g_error_free(error);
        return nullptr;
    }
    g_object_unref(service);
    auto store = std::make_shared<SecretServiceStore>();
    if (!store->read("Vextral", "probe")) return nullptr;
    return store;
}
#else
std::shared_ptr<CredentialStore> secret_service_store() { return nullptr; }
#endif

}  // namespace vextral::platform
