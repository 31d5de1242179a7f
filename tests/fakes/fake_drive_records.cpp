// The account's own share records in the fake drive: shares made only to be
// listed (with counters, state and validity), generated ones for paging, and
// the control endpoints through which a browser test changes the counters, or
// how long the drive's tasks run.
#include <fmt/format.h>

#include "fakes/fake_drive_state.h"

namespace vextral::fakes {
namespace {

// Makes and edits shares in the state's one share list. The public adders take the mutex and then
// go through a single helper that fills in a share, while the control dispatcher takes no lock
// itself and relies on its caller holding it. Lookups are a linear scan by share id and return a
// pointer into the vector, so it must not be kept across a push that may move the elements.
FakeShare* find_share(FakeDrive::State& s, std::int64_t share_id) {
    for (auto& share : s.shares) {
        if (share.share_id == share_id) return &share;
    }
    return nullptr;
}

// Needs the mutex held. The link and key are built from the new id, so id 90000 gives "1rec90000"
// and "sekey90000" and two records cannot share either.
std::int64_t add_record(FakeDrive::State& s, const FakeShareRecord& record) {
    FakeShare share;
    share.share_id = s.next_share_id++;
    share.spec.owner_uk = record.owner_uk;
    share.spec.pwd = record.passwd;
    share.spec.surl = fmt::format("1rec{}", share.share_id);
    share.sekey = fmt::format("sekey{}", share.share_id);
    // Zero stands for "not given" and falls back to the drive's clock, not the system time.
    share.ctime = record.ctime != 0 ? record.ctime : s.clock;
    share.listed_in_records = true;
    share.typical_path = record.typical_path;
    share.status = record.status;
    share.expired_type = record.expired_type;
    share.period = record.period;
    share.v_cnt = record.v_cnt;
    share.d_cnt = record.d_cnt;
    share.t_cnt = record.t_cnt;
    s.shares.push_back(std::move(share));
    // Read from the stored element, as the local share has been moved from.
    return s.shares.back().share_id;
}

}  // namespace

std::int64_t FakeDrive::add_share_record(FakeShareRecord record) {
    std::lock_guard lock(state_->mutex);
    return add_record(*state_, record);
}

void FakeDrive::add_share_records(int count, std::int64_t owner_uk) {
    std::lock_guard lock(state_->mutex);
    auto& s = *state_;
    // The map is ordered by uk, so its first key is the lowest; with no accounts the owner stays
    // 0.
    if (owner_uk == 0 && !s.accounts.empty()) owner_uk = s.accounts.begin()->first;
    // Added oldest first, so the records list share 1 last.
    for (int i = count; i >= 1; --i) {
        // Calls the helper, since add_share_record would lock the held mutex again. Multiples of
        // 20 are tested before multiples of 3: i = 60 gets type -1 and period 0, while i = 3 gets
        // type 0 and period 7. For i = 25 the status is 1, there is no code, and ctime lies 25
        // hours before the clock.
        add_record(s, {.owner_uk = owner_uk,
                       .typical_path = fmt::format("/分享/文件{:03}.txt", i),
                       .passwd = i % 2 == 0 ? fmt::format("p{:03}", i) : std::string(),
                       .status = i % 25 == 0 ? 1 : 0,
                       .expired_type = i % 20 == 0 ? -1 : i % 3 == 0 ? 0 : 1,
                       .period = i % 20 != 0 && i % 3 == 0 ? 7 : 0,
                       .v_cnt = i * 3,
                       .d_cnt = i * 2,
                       .t_cnt = i,
                       .ctime = s.clock - std::int64_t{i} * 3600});
    }
}

bool FakeDrive::set_share_counters(std::int64_t share_id, std::int64_t v_cnt, std::int64_t d_cnt, std::int64_t t_cnt) {
    std::lock_guard lock(state_->mutex);
    auto* share = find_share(*state_, share_id);
    if (!share) return false;
    share->v_cnt = v_cnt;
    share->d_cnt = d_cnt;
    share->t_cnt = t_cnt;
    return true;
}

FakeAnswer fake_control(FakeDrive::State& s, FakeCall& call) {
    // Parsing without exceptions turns a malformed body into a discarded value, which is not an
    // object and so gets the 400 below.
    auto body = nlohmann::json::parse(call.request.body, nullptr, false);
    if (call.request.method != "POST" || !body.is_object()) return json_answer({{"error", "a JSON object by POST"}}, 400);
    // A key left out reads as 0, so posting only v_cnt also resets the other two counters.
    auto number = [&](const char* key) { return body.value(key, std::int64_t{0}); };
    if (call.request.path == "/__fake/share-counters") {
        auto* share = body.contains("share_id") ? find_share(s, number("share_id")) : nullptr;
        if (!share) return json_answer({{"error", "no such share"}}, 404);
        share->v_cnt = number("v_cnt");
        share->d_cnt = number("d_cnt");
        share->t_cnt = number("t_cnt");
        return json_answer({{"ok", true}});
    }
    if (call.request.path == "/__fake/task-running-queries") {
        // Reaches only tasks made afterwards, because new_task copies the count into each task.
        s.task_running_queries = static_cast<int>(number("count"));
        return json_answer({{"ok", true}});
    }
    if (call.request.path == "/__fake/script") return script_control(s, body);
    if (call.request.path == "/__fake/answer-shapes") {
        s.shapes = body.value("seen", false) ? FakeAnswerShapes::as_seen() : FakeAnswerShapes{};
        return json_answer({{"ok", true}});
    }
    return json_answer({{"error", "unknown control"}}, 404);
}

}  // namespace vextral::fakes
