// What a test changes of the drive while it runs: a sharer who gives a share a
// new key, so every key handed out before stops opening it, and scripted
// answers posted by a browser test to POST /__fake/script.
#include "fakes/fake_drive_state.h"

namespace vextral::fakes {

void FakeDrive::rotate_share_key(std::int64_t share_id) {
    std::lock_guard lock(state_->mutex);
    for (auto& share : state_->shares) {
        if (share.share_id != share_id) continue;
        share.sekey = "r" + share.sekey;  // a new key on every rotation
    }
}

// {path, query_param?, times?, skip?, errno?, body?, delay_ms?, stall?, reset?, cookies_only?,
// drop_after_acting?}; the lock is held.
// cookies_only with delay_ms: the drive's own answer, late.
FakeAnswer script_control(FakeDrive::State& s, const nlohmann::json& body) {
    if (!body.contains("path") || !body["path"].is_string()) return json_answer({{"error", "a path to script"}}, 400);
    ScriptedAnswer answer;
    answer.path = body["path"].get<std::string>();
    answer.query_param = body.value("query_param", std::string());
    answer.times = body.value("times", 1);
    answer.skip = body.value("skip", 0);
    if (body.contains("errno")) answer.errno_value = body["errno"].get<int>();
    if (body.contains("body")) answer.body = body["body"].get<std::string>();
    answer.delay = std::chrono::milliseconds(body.value("delay_ms", 0));
    answer.stall = body.value("stall", false);
    answer.reset = body.value("reset", false);
    answer.cookies_only = body.value("cookies_only", false);
    answer.drop_after_acting = body.value("drop_after_acting", false);
    s.scripts.push_back(std::move(answer));
    return json_answer({{"ok", true}});
}

}  // namespace vextral::fakes
