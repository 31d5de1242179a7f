/*
 * Keeps credentials in the desktop's Secret Service by way of libsecret, which is loaded at run
 * time and called through a table of function pointers. The factory goes from the cheapest test to
 * the dearest: signs of a session bus, the library, a connection, then a trial read. A failure at
 * any stage gives a null pointer instead of a store, as does a build without libsecret. Once made,
 * a store holds no secrets itself; each call is a blocking request to the service.
 */
#include "platform/credential_store.h"

#ifdef VEXTRAL_HAVE_LIBSECRET
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <libsecret/secret.h>
#endif

namespace vextral::platform {

#ifdef VEXTRAL_HAVE_LIBSECRET
namespace {
// libsecret, and GLib under it, is opened only where a session bus may answer:
// linked in, it would be mapped, started and touched by every headless run.
struct Libsecret {
    // The types come from the libsecret header through decltype, which does not evaluate its
    // operand and so creates no link-time dependency.
    decltype(&secret_service_get_sync) service_get_sync;
    decltype(&secret_password_lookup_sync) password_lookup_sync;
    decltype(&secret_password_store_sync) password_store_sync;
    decltype(&secret_password_clear_sync) password_clear_sync;
    decltype(&secret_password_free) password_free;
    decltype(&g_error_free) error_free;
    decltype(&g_object_unref) object_unref;
};

// Looks up one symbol and casts it to the type of the field it fills; false when the library lacks
// it.
template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

std::optional<Libsecret> open_libsecret() {
    // RTLD_NOW makes unresolved functions fail here and not at a later call; RTLD_LOCAL keeps the
    // library's symbols out of the lookup for other libraries.
    void* library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::nullopt;
    Libsecret l{};
    // The two GLib functions are found through the same handle, since dlsym also searches the
    // library's dependencies. The table is returned only when complete, and the handle then stays
    // open because its pointers must remain valid.
    if (resolve(library, "secret_service_get_sync", l.service_get_sync) &&
        resolve(library, "secret_password_lookup_sync", l.password_lookup_sync) &&
        resolve(library, "secret_password_store_sync", l.password_store_sync) &&
        resolve(library, "secret_password_clear_sync", l.password_clear_sync) &&
        resolve(library, "secret_password_free", l.password_free) && resolve(library, "g_error_free", l.error_free) &&
        resolve(library, "g_object_unref", l.object_unref)) {
        return l;
    }
    dlclose(library);
    return std::nullopt;
}

const Libsecret* libsecret() {
    // Loading happens once, even with several threads calling. A failed attempt is remembered too
    // and is not repeated.
    static const std::optional<Libsecret> loaded = open_libsecret();
    return loaded ? &*loaded : nullptr;
}

bool session_bus_may_answer() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A non-empty address is enough and is not tried here. Otherwise the usual socket is looked
    // for: a runtime folder of /run/user/1000 leads to /run/user/1000/bus.
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

const SecretSchema* schema() {
    // The two attributes together identify an item; the null name ends the list.
    static const SecretSchema value = {
        "org.vextral.Credential",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    };
    return &value;
}

class SecretServiceStore final : public CredentialStore {
public:
    explicit SecretServiceStore(const Libsecret& lib) : lib_(lib) {}

    std::expected<std::optional<std::string>, std::string> read(const std::string& service,
                                                               const std::string& entry) override {
        GError* error = nullptr;
        // The attributes are passed as name and value pairs, and the closing nullptr marks their
        // end, so it must stay last.
        gchar* value = lib_.password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(), "entry",
                                                 entry.c_str(), nullptr);
        // The error has to be tested first, because a null value without an error just means that
        // there is no such entry.
        if (error) return std::unexpected(take_message(error));
        if (!value) return std::nullopt;
        std::string text = value;
        // The value belongs to libsecret's allocator and is released by its own function, after
        // the copy has been made.
        lib_.password_free(value);
        return text;
    }

    std::expected<void, std::string> write(const std::string& service, const std::string& entry,
                                           const std::string& value) override {
        GError* error = nullptr;
        // The label is what keyring programs display. Lookups go by the attributes, and storing
        // again under the same pair replaces the item.
        auto label = service + " " + entry;
        lib_.password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
                                 "service", service.c_str(), "entry", entry.c_str(), nullptr);
        if (error) return std::unexpected(take_message(error));
        return {};
    }

    std::expected<void, std::string> remove(const std::string& service, const std::string& entry) override {
        GError* error = nullptr;
        lib_.password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "entry", entry.c_str(),
                                 nullptr);
        // The call's own result is ignored: it is also false when nothing matched, which counts as
        // success here.
        if (error) return std::unexpected(take_message(error));
        return {};
    }

private:
    // Takes the error's text and frees it.
    std::string take_message(GError* error) const {
        std::string text = error && error->message ? error->message : "unknown error";
        if (error) lib_.error_free(error);
        return text;
    }

    // A reference is enough, as the table lives in a function-level static of libsecret().
    const Libsecret& lib_;
};
}  // namespace

std::shared_ptr<CredentialStore> secret_service_store() {
    // Headless hosts usually have no session bus or no keyring daemon; a
    // lookup that cannot reach the service is the cheapest honest probe.
    if (!session_bus_may_answer()) return nullptr;
    const Libsecret* lib = libsecret();
    if (!lib) return nullptr;
    GError* error = nullptr;
    SecretService* service = lib->service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        if (error) lib->error_free(error);
        return nullptr;
    }
    // This connection served only as a test, and the reference received from it is given back.
    lib->object_unref(service);
    auto store = std::make_shared<SecretServiceStore>(*lib);
    // The entry need not exist: an empty answer passes, and only an error rejects the store.
    if (!store->read("Vextral", "probe")) return nullptr;
    return store;
}
#else
std::shared_ptr<CredentialStore> secret_service_store() { return nullptr; }
#endif

}  // namespace vextral::platform
