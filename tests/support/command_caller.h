#pragma once
// Calls commands of the program's own table through the registry, the way the
// bridge does, and waits for each answer.

#include <future>

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/command_table.h"
#include "app/registry.h"
#include "runtime/worker_pool.h"

namespace vextral::testing {

struct Answer {
    bool ok = false;
    std::string json;  // the result's compact JSON, or the error as a JSON string

    bool operator==(const Answer&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << (answer.ok ? "ok " : "error ") << answer.json;
}

class CommandCaller {
public:
    // `window`: where the commands' events go; none by default.
    explicit CommandCaller(std::shared_ptr<services::AppServices> services = std::make_shared<services::AppServices>(),
                           platform::Window window = {})
        : services_(std::move(services)), window_(std::move(window)),
          registry_(services_, app::command_table(), serial_, pool_) {}

    Answer call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        std::promise<Answer> answer;
        // Through text, as the bridge hands it over: 7 arrives as an unsigned number.
        auto payload = nlohmann::json::parse(args.dump());
        bool taken = registry_.invoke_handler(name, std::move(payload), false, window_,
                                              [&](bool ok, std::string json) { answer.set_value({ok, std::move(json)}); });
        if (!taken) return {false, "not in the table"};
        return answer.get_future().get();
    }

    // The answer's JSON, parsed keeping the order of its members.
    nlohmann::ordered_json result(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) {
        auto answer = call(name, args);
        EXPECT_TRUE(answer.ok) << name << ": " << answer.json;
        return nlohmann::ordered_json::parse(answer.json);
    }

    services::AppServices& services() { return *services_; }

private:
    std::shared_ptr<services::AppServices> services_;
    platform::Window window_;
    runtime::WorkerPool serial_{"serial", 1};
    runtime::WorkerPool pool_{"pool", 4};
    app::Registry registry_;
};

// A JSON string literal, as an error text comes back.
inline std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }

}  // namespace vextral::testing
