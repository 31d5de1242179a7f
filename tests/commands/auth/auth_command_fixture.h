/*
 * Gives tests a complete command path: a call by name goes through the registry to a client state
 * that talks to the fake service, and comes back as a value or an error text. The constructor
 * starts the fake first, because its URL goes into the state. use_state puts another state behind
 * the commands, which is how a test plays a restart or a different setting. The blocking call is
 * the asynchronous one plus a wait, so both take the same path.
 */
#pragma once
// Runs the maker-service commands through the registry against the fake
// service, with the session saved in a temporary folder.

#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "app/command_table.h"
#include "app/registry.h"
#include "commands/auth/auth_fixture.h"
#include "fakes/fake_maker_service.h"

namespace vextral::testing {

inline const std::string kTestSigningKey = "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8";

struct CommandAnswer {
    bool ok = false;
    nlohmann::ordered_json value;  // the result, or the error text as a JSON string

    // Empty for a successful answer, so a match with a non-empty text also proves that the call
    // failed.
    std::string error() const { return ok || !value.is_string() ? std::string() : value.get<std::string>(); }
};

class AuthCommandTest : public ::testing::Test {
protected:
    AuthCommandTest() {
        fake_.start();
        use_state(folder_.state(fake_.url(), kTestSigningKey));
    }

    void use_state(std::shared_ptr<services::AuthAppState> state) {
        // The test and the commands share this one state, so a test can set tokens on it or read
        // them back between calls.
        state_ = std::move(state);
        auto services = std::make_shared<services::AppServices>();
        services->auth = state_;
        registry_ = std::make_unique<app::Registry>(services, app::command_table(), serial_, pool_);
    }

    // A state whose requests give up quickly, for a service that never answers.
    std::shared_ptr<services::AuthAppState> impatient_state(const std::string& url) {
        maker::MakerServiceConfig config{url, kTestSigningKey, std::chrono::milliseconds(500),
                                       std::chrono::milliseconds(500)};
        return std::make_shared<services::AuthAppState>(
            config, services::AuthStorage{folder_.credentials, folder_.database});
    }

    std::future<CommandAnswer> call_async(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        // Shared, because the callback holds on to the promise and may run after this function has
        // returned.
        auto promise = std::make_shared<std::promise<CommandAnswer>>();
        auto future = promise->get_future();
        bool known = registry_->invoke_handler(name, std::move(args), false, {}, [promise](bool ok, std::string json) {
            promise->set_value({ok, nlohmann::ordered_json::parse(json)});
        });
        EXPECT_TRUE(known) << name;
        return future;
    }

    CommandAnswer call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        return call_async(name, std::move(args)).get();
    }

    // Registers and signs in `username` through the commands.
    CommandAnswer register_user(const std::string& username, const std::string& email, const std::string& password) {
        // A code has to be requested first: the fake records what it sent, and the newest one is
        // handed back as verificationCode.
        auto sent = call("auth_send_code", {{"email", email}, {"purpose", "register"}});
        EXPECT_TRUE(sent.ok) << sent.value;
        auto codes = fake_.sent_codes();
        EXPECT_FALSE(codes.empty());
        return call("auth_register", {{"username", username},
                                      {"email", email},
                                      {"password", password},
                                      {"verificationCode", codes.empty() ? "" : codes.back().code}});
    }

    FakeMakerService fake_{kTestSigningKey};
    AuthFolder folder_;
    std::shared_ptr<services::AuthAppState> state_;
    runtime::WorkerPool serial_{"serial", 1};
    runtime::WorkerPool pool_{"pool", 8};
    // Declared last and so destroyed first, while the pools it was given are still alive.
    std::unique_ptr<app::Registry> registry_;
};

}  // namespace vextral::testing
