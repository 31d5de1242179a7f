// Announcements, the update feed with its signed artefacts, and crash reports.

#include <thread>

#include <fmt/format.h>
#include <httplib.h>
#include <sodium.h>

#include "fakes/fake_maker_service.h"

namespace vextral::testing {
namespace {

// Seeded, so the key the tests give the program never changes.
constexpr unsigned char kSeed[crypto_sign_SEEDBYTES] = {'v', 'e', 'x', 't', 'r', 'a', 'l', '-', 'f', 'a', 'k',
                                                        'e', '-', 'u', 'p', 'd', 'a', 't', 'e', 'r', '-', 's',
                                                        'e', 'e', 'd', '-', '0', '0', '0', '0', '0', '1'};
// Both ids go with the same secret key. A signature carrying the second one therefore still
// verifies mathematically, but names a key the program was not given.
constexpr unsigned char kKeyId[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
constexpr unsigned char kOtherKeyId[8] = {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};

struct KeyPair {
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
};

// The static is initialised once, even when several threads arrive together, and sodium_init runs
// before any key is made. It returns 1 when the library is already up, hence the test for a
// negative result only. If the initialiser throws, the next call tries again.
const KeyPair& key_pair() {
    static const KeyPair keys = [] {
        if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
        KeyPair k{};
        crypto_sign_seed_keypair(k.public_key, k.secret_key, kSeed);
        return k;
    }();
    return keys;
}

std::string base64(const std::string& bytes) {
    // The length libsodium reports includes a terminating NUL, which it also writes, so the buffer
    // needs that room and is cut by one afterwards. Three bytes ask for 5 and leave 4 characters.
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// The explicit size keeps zero bytes inside keys, digests and signatures; a plain C-string
// conversion would stop at the first one.
std::string raw(const unsigned char* data, std::size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// The signature has a fixed size of 64 bytes, so the length output is not requested. Ed25519
// signing is deterministic: the same message gives the same signature in each run.
std::string sign_detached(const std::string& message) {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         key_pair().secret_key);
    return raw(signature, sizeof signature);
}

// The largest output size is 64 bytes, the 512 bits that prehashed minisign signatures are made
// over. The null key selects plain, unkeyed hashing.
std::string blake2b_512(const std::string& data) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    return raw(digest, sizeof digest);
}

// The body served for an artefact: tampered after signing when asked.
std::string served_artefact(const FakeRelease& release) {
    std::string bytes = release.artefact;
    // Only the copy changes, so the stored artefact still fits its signature. The middle byte is
    // hit, index 2 of 5, and the length stays the same, which leaves the signature check as the
    // way to notice. An empty artefact has no byte to flip.
    if (release.signing == FakeRelease::Signing::FlippedByte && !bytes.empty()) bytes[bytes.size() / 2] ^= 0x01;
    return bytes;
}

}  // namespace

std::string fake_updater_public_key() {
    const auto& keys = key_pair();
    std::string id_hex;
    // minisign reads the id as a little-endian number, so the text form runs from the last byte to
    // the first: 8877665544332211.
    for (int i = 7; i >= 0; --i) id_hex += fmt::format("{:02X}", kKeyId[i]);
    // The inner blob is 2 + 8 + 32 = 42 bytes, or 56 base64 characters. With the 55-character
    // comment line and two newlines the file has 113 bytes, and encoding it again gives the 152
    // characters the header promises.
    auto file = fmt::format("untrusted comment: minisign public key {}\n{}\n", id_hex,
                            base64("Ed" + raw(kKeyId, 8) + raw(keys.public_key, sizeof keys.public_key)));
    return base64(file);
}

std::string fake_updater_signature(const std::string& data, FakeRelease::Signing signing,
                                   const std::string& trusted_comment) {
    // Only Legacy signs the data itself. The other three sign its digest, FlippedByte included:
    // its damage is done later, in served_artefact. The two-letter tag below must agree with this
    // choice, as a verifier picks its method by it.
    bool legacy = signing == FakeRelease::Signing::Legacy;
    auto signature = sign_detached(legacy ? data : blake2b_512(data));
    const unsigned char* id = signing == FakeRelease::Signing::OtherKeyId ? kOtherKeyId : kKeyId;
    // The second signature covers the 64 raw signature bytes followed by the trusted comment,
    // without the "trusted comment: " label. Changing the comment, or pairing it with another
    // signature, therefore breaks verification.
    auto global = sign_detached(signature + trusted_comment);
    // The first encoded line holds 2 + 8 + 64 = 74 bytes, so 100 characters; the last holds the
    // global signature alone, without tag or key id.
    auto file = fmt::format("untrusted comment: signature from minisign secret key\n{}\ntrusted comment: {}\n{}\n",
                            base64((legacy ? "Ed" : "ED") + raw(id, 8) + signature), trusted_comment, base64(global));
    return base64(file);
}

void FakeMakerService::set_announcements(nlohmann::ordered_json list) {
    std::lock_guard lock(mutex_);
    announcements_ = std::move(list);
}

// Passing no release withdraws the offer, and the feed then answers 204.
void FakeMakerService::set_release(std::optional<FakeRelease> release) {
    // Signed once here, not per feed request: hashing a large artefact would
    // otherwise weigh on every update check the benchmark times.
    auto signature = release ? fake_updater_signature(release->artefact, release->signing) : std::string();
    // Release and signature change under one lock, so a feed request cannot pair a new version
    // with an old signature. The slow signing above happens before the lock and holds up no
    // handler.
    std::lock_guard lock(mutex_);
    release_ = std::move(release);
    release_signature_ = std::move(signature);
}

std::vector<std::string> FakeMakerService::crash_reports() const {
    std::lock_guard lock(mutex_);
    return crash_reports_;
}

// The handlers capture `this`, so the service must outlive the server's use of them. Routes the
// program under test calls go through `wrap`, as do the artefact and redirect routes; the ones a
// test uses to read reports or to steer the fake are registered without it.
void FakeMakerService::install_update_routes(httplib::Server& server, const RouteWrapper& wrap) {
    server.Get("/api/v1/announcements/check", wrap([this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        nlohmann::ordered_json body = {{"code", 0}, {"message", "success"}, {"data", announcements_}};
        response.set_content(body.dump(), "application/json");
    }));

    server.Get("/api/v1/webui-updater", wrap([this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        if (!release_) {
            response.status = 204;
            return;
        }
        // Plain http is allowed to loopback only; the other host is never reached.
        auto origin = release_->plain_http_elsewhere ? fmt::format("http://downloads.example.com:{}", port_) : url();
        auto artefact_url = origin + "/__fake/artefacts/" + release_->name;
        // The redirect takes the place of the direct URL in the feed, so the client has to follow
        // one more hop before it reaches the artefact route.
        if (release_->redirect != FakeRelease::Redirect::None) artefact_url = origin + "/__fake/redirect/" + release_->name;
        nlohmann::ordered_json target = {{"url", artefact_url},
                                         {"signature", release_signature_}};
        nlohmann::ordered_json body = {
            {"version", release_->version}, {"notes", release_->notes}, {"pub_date", release_->pub_date}};
        if (release_->in_platforms) {
            // Only the Linux entry leads to bytes: the ".exe" name does not equal the release
            // name, so the artefact route answers it with 404.
            body["platforms"] = {{"linux-x86_64", target}, {"windows-x86_64", {{"url", artefact_url + ".exe"}, {"signature", ""}}}};
        } else {
            body["url"] = target["url"];
            body["signature"] = target["signature"];
        }
        response.set_content(body.dump(), "application/json");
    }));

    server.Get(R"(/__fake/artefacts/([^/]+))", wrap([this](const httplib::Request& request, httplib::Response& response) {
        // A unique_lock, because it is released before the body is set up. Holding it through a
        // slow download would block the other handlers that need it.
        std::unique_lock lock(mutex_);
        if (!release_ || request.matches[1] != release_->name) {
            response.status = 404;
            return;
        }
        // The content provider runs after this handler has returned, so it shares ownership of its
        // own copy. Replacing the release during a download does not disturb the bytes being sent.
        auto bytes = std::make_shared<std::string>(served_artefact(*release_));
        auto pause = release_->chunk_pause;
        // With wrong_length a body of 5000 bytes is announced as 6024.
        std::size_t declared = bytes->size() + (release_->wrong_length ? 1024 : 0);
        lock.unlock();
        response.set_content_provider(declared, "application/gzip",
                                      [bytes, pause](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          // Reached when the announced length exceeds the real
                                          // one: the server asks for more after the last byte, and
                                          // returning false aborts the transfer, so the client
                                          // sees a body that is 1024 bytes short.
                                          if (offset >= bytes->size()) return false;  // short of the declared length
                                          if (pause.count() > 0) std::this_thread::sleep_for(pause);
                                          // The server calls again with the new offset until the
                                          // declared length is sent. An artefact of 150000 bytes
                                          // goes out as 65536, 65536 and 18928; as the pause comes
                                          // before each piece, the first included, a pause of 100
                                          // ms adds about 300 ms.
                                          auto size = std::min<std::size_t>(64 * 1024, bytes->size() - offset);
                                          return sink.write(bytes->data() + offset, size);
                                      });
    }));

    server.Get(R"(/__fake/redirect/([^/]+))", wrap([this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        if (!release_) return void(response.status = 404);
        auto elsewhere = release_->redirect == FakeRelease::Redirect::PlainHttpElsewhere;
        // The relative form keeps the client on the host and port it already uses. The name is
        // passed on unchecked, since the artefact route compares it with the release.
        auto to = elsewhere ? fmt::format("http://downloads.example.com:{}/__fake/artefacts/{}", port_, request.matches[1].str())
                            : fmt::format("/__fake/artefacts/{}", request.matches[1].str());
        response.set_redirect(to, 302);
    }));

    server.Post("/api/v1/crash-reports", wrap([this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        // Stored exactly as received, without parsing, so a malformed report is kept too and a
        // test can look at it.
        crash_reports_.push_back(request.body);
        response.set_content(R"({"code":0,"message":"ok"})", "application/json");
    }));

    server.Get("/__fake/crash-reports", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        auto list = nlohmann::json::array();
        for (const auto& body : crash_reports_) {
            // Parsing with exceptions off yields a discarded value for invalid JSON. Such a body
            // is listed as a plain string, so {"a":1} appears as an object and oops as "oops", and
            // one bad report does not spoil the list.
            list.push_back(nlohmann::json::parse(body, nullptr, false).is_discarded() ? nlohmann::json(body)
                                                                                     : nlohmann::json::parse(body));
        }
        response.set_content(list.dump(), "application/json");
    });

    // For the interface's end-to-end tests: announcements and scripted answers set while the fake runs.
    server.Post("/__fake/announcements", [this](const httplib::Request& request, httplib::Response& response) {
        auto list = nlohmann::ordered_json::parse(request.body, nullptr, false);
        // Invalid JSON gives a discarded value, which is no array either, so this one test refuses
        // both. set_announcements takes the lock itself, which is why the handler does not.
        if (!list.is_array()) return void(response.status = 400);
        set_announcements(std::move(list));
    });
    server.Post("/__fake/script", [this](const httplib::Request& request, httplib::Response& response) {
        auto spec = nlohmann::json::parse(request.body, nullptr, false);
        // Indexing a missing "path" inserts null, which is not a string, so an absent path is
        // refused like one of the wrong type. The object test must come first, because indexing by
        // name throws on a number or a string.
        if (!spec.is_object() || !spec["path"].is_string()) return void(response.status = 400);
        auto path = spec["path"].get<std::string>();
        // A stall wins over a status and body in the same request. Otherwise both are optional:
        // {"path":"/x","status":503} scripts a 503 with an empty body.
        if (spec.value("stall", false)) return stall(path);
        script(path, {spec.value("status", 200), spec.value("body", std::string())});
    });
    server.Post("/__fake/clear-scripts", [this](const httplib::Request&, httplib::Response&) { clear_scripts(); });
}

}  // namespace vextral::testing
