/*
 * Runs commands through a real registry built over a small handler table and two worker pools, and
 * compares the exact JSON text that comes back. The fixture's call() turns the callback interface
 * into a blocking one: a declined name gives nullopt, anything taken gives the ok flag and the
 * serialized answer. The handlers cover a counted synchronous command, a refusal made by the
 * handler itself, a signed argument and a thrown exception, so the tests differ mainly in the name
 * and body they send.
 */
#include <gtest/gtest.h>

#include <future>

#include "app/registry.h"

using namespace vextral::app;
using namespace vextral::services;
using vextral::common::CommandArgs;
using vextral::runtime::WorkerPool;

namespace {

struct Answer {
    bool ok;
    std::string json;
};

class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() {
        // The first handler captures this to reach handler_runs_, so it must not run after the
        // fixture is gone.
        table_ = {
            {"count_days", CommandKind::Synchronous,
             [this](const CommandArgs& args, CommandContext&) -> CommandResult {
                 // Reading the argument comes before the count, so a rejected days value leaves
                 // the handler without raising handler_runs_.
                 auto days = args.u32("days");
                 ++handler_runs_;
                 // The ordered type keeps days ahead of a. Plain nlohmann::json sorts its keys and
                 // would give a different text from the one the tests expect.
                 return nlohmann::ordered_json{{"days", days}, {"a", 1}};
             }},
            {"needs_confirm", CommandKind::Asynchronous,
             [](const CommandArgs& args, CommandContext&) -> CommandResult {
                 if (!args.boolean("confirm")) return command_error("需要确认操作");
                 return nullptr;
             }},
            {"wants_uk", CommandKind::Asynchronous,
             [](const CommandArgs& args, CommandContext&) -> CommandResult { return args.i64("uk"); }},
            {"throws", CommandKind::Asynchronous,
             [](const CommandArgs&, CommandContext&) -> CommandResult { throw std::runtime_error("broken"); }},
        };
        registry_ = std::make_unique<Registry>(std::make_shared<AppServices>(), table_, serial_, pool_);
    }

    // Blocks until the handler has answered. The callback holds the local promise by reference,
    // which works because a taken call does not return before the promise is set; a second answer
    // to the same call would make set_value throw. With bytes set, body is never parsed and the
    // payload is a JSON null.
    std::optional<Answer> call(const std::string& name, const std::string& body, bool bytes = false) {
        std::promise<Answer> promise;
        auto payload = bytes ? nlohmann::json() : nlohmann::json::parse(body);
        bool taken = registry_->invoke_handler(name, payload, bytes, {},
                                               [&](bool ok, std::string json) { promise.set_value({ok, json}); });
        if (!taken) return std::nullopt;
        return promise.get_future().get();
    }

    std::vector<CommandSpec> table_;
    // Members are destroyed in reverse order, so registry_ goes before the pools handed to its
    // constructor. Keep the pools declared above it.
    WorkerPool serial_{"serial", 1};
    WorkerPool pool_{"pool", 8};
    std::unique_ptr<Registry> registry_;
    int handler_runs_ = 0;
};

TEST_F(RegistryTest, UnknownNamesAreDeclinedByteExact) {
    // A changed letter case, a trailing space and a mere prefix of count_days must all miss, so
    // names are matched without folding, trimming or completion.
    for (const auto* name : {"Count_days", "count_days ", "count", ""}) {
        EXPECT_FALSE(call(name, "{}").has_value()) << name;
    }
    EXPECT_EQ(command_not_found("Count_days"), "Command Count_days not found");
}

TEST_F(RegistryTest, ArgumentRejectionTexts) {
    // The numeric rows sit on the type limits: 4294967295 is the largest u32 and passes while
    // 4294967296 is refused, and 9223372036854775808 is one above the largest i64. The expected
    // json is the serialized text, so error messages carry their own quotes and escapes.
    struct Case {
        std::string command, body;
        bool ok;
        std::string json;
    } cases[] = {
        {"count_days", R"({"days":7,"x":1})", true, R"({"days":7,"a":1})"},
        {"count_days", R"({"days":0})", true, R"({"days":0,"a":1})"},
        {"count_days", R"({"days":4294967295})", true, R"({"days":4294967295,"a":1})"},
        {"count_days", "{}", false,
         R"("invalid args `days` for command `count_days`: command count_days missing required key days")"},
        {"count_days", R"({"days":-1})", false,
         R"("invalid args `days` for command `count_days`: invalid value: integer `-1`, expected u32")"},
        {"count_days", R"({"days":1.5})", false,
         R"("invalid args `days` for command `count_days`: invalid type: floating point `1.5`, expected u32")"},
        {"count_days", R"({"days":4294967296})", false,
         R"("invalid args `days` for command `count_days`: invalid value: integer `4294967296`, expected u32")"},
        {"count_days", R"({"days":"7"})", false,
         R"("invalid args `days` for command `count_days`: invalid type: string \"7\", expected u32")"},
        {"needs_confirm", R"({"confirm":false})", false, R"("需要确认操作")"},
        {"needs_confirm", R"({"confirm":true})", true, "null"},
        {"needs_confirm", R"({"confirm":1})", false,
         R"("invalid args `confirm` for command `needs_confirm`: invalid type: integer `1`, expected a boolean")"},
        {"wants_uk", R"({"uk":-5})", true, "-5"},
        {"wants_uk", R"({"uk":9223372036854775808})", false,
         R"("invalid args `uk` for command `wants_uk`: invalid value: integer `9223372036854775808`, expected i64")"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.body);
        ASSERT_TRUE(answer) << c.command;
        EXPECT_EQ(answer->ok, c.ok) << c.body;
        EXPECT_EQ(answer->json, c.json) << c.body;
    }
    // Of the eight count_days rows, those with 7, 0 and 4294967295 get past the argument read; the
    // other five are rejected before the counter.
    EXPECT_EQ(handler_runs_, 3);
}

TEST_F(RegistryTest, BytesPayloadIsRefusedWithItsOwnText) {
    auto answer = call("count_days", "", true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->json,
              R"("invalid args `days` for command `count_days`: command count_days expected a value for key days but the IPC call used a bytes payload")");
}

TEST_F(RegistryTest, AThrowingHandlerAnswersWithAnErrorAndTheRegistryGoesOn) {
    auto answer = call("throws", "{}");
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->json, R"("command throws failed: broken")");
    // A second command on the same registry shows that the exception was contained in the call
    // that raised it.
    EXPECT_TRUE(call("needs_confirm", R"({"confirm":true})")->ok);
}

}  // namespace
