#include <gtest/gtest.h>

#include <thread>
#include <variant>
#include <vector>

#include "net/transport_error.h"
#include "drive_run/paced_call.h"

using namespace std::chrono_literals;
using vextral::pacing::ApiRateLimiter;
using vextral::pacing::BatchConfig;
using vextral::drive_run::classify_errno;
using vextral::drive_run::classify_transfer_errno;
using vextral::drive_run::ErrnoAction;
using vextral::drive_run::is_network_error;
using vextral::drive_run::PacedCall;
using vextral::pacing::RateLimitKey;
using vextral::drive_run::ResendCheck;
using vextral::drive_run::run_attempts;
using vextral::drive_run::RetryError;
using vextral::net::HttpError;
using vextral::net::HttpErrorKind;
using vextral::runtime::CancellationToken;
using vextral::runtime::Clock;
using vextral::runtime::FakeClock;

namespace {

struct DriveAnswer {
    std::int32_t errno_code;
    std::string message;
};

using Scripted = std::variant<DriveAnswer, HttpError>;

// Virtual time that also keeps every sleep, the limiter's and the rule's.
class RecordingClock final : public Clock {
public:
    TimePoint now() const override { return inner_.now(); }
    std::int64_t unix_seconds() const override { return inner_.unix_seconds(); }
    bool sleep_until(TimePoint deadline, const CancellationToken& token) override {
        sleeps.push_back(std::chrono::duration_cast<std::chrono::seconds>(deadline - inner_.now()).count());
        return inner_.sleep_until(deadline, token);
    }
    std::vector<long> sleeps;

private:
    FakeClock inner_{1'700'000'000, true};
};

const HttpError kRefused{HttpErrorKind::Connect, "error sending request: Connection refused"};
const HttpError kNotJson{HttpErrorKind::Other,
                         "解析文件列表响应失败: expected value at line 1 | dir=/a | body: <html>connection reset</html>"};

std::vector<Scripted> repeat(Scripted answer, int times) { return std::vector<Scripted>(times, answer); }

// One call under the rule, as a drive conversation makes it: `request` per
// attempt answers a DriveAnswer or its error; the last answer the rule took
// comes back, none when a check found nothing left to send.
template <typename Request>
std::expected<std::optional<DriveAnswer>, RetryError> paced(const PacedCall& call, Request&& request,
                                                            bool transfer = false, const ResendCheck& check = {}) {
    std::optional<DriveAnswer> answer;
    auto outcome = run_attempts(
        call,
        [&]() -> vextral::drive_run::AttemptOutcome {
            answer.reset();
            auto result = request();
            if (!result) return vextral::drive_run::failed_request(result.error());
            answer = *result;
            return transfer ? classify_transfer_errno(result->errno_code, result->message) : classify_errno(result->errno_code);
        },
        check);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return answer;
}

TEST(Retry, ScriptedAnswersPerAttempt) {
    struct Case {
        const char* name;
        std::vector<Scripted> script;
        std::vector<long> waits;
        std::uint32_t refusals_reported;
        std::uint32_t successes_reported;
        std::vector<std::string> lines;
        std::optional<std::string> error;  // none: the answer comes back
        RetryError::Kind kind = RetryError::Kind::Drive;
        std::uint32_t max_retries = 3;
        bool transfer = false;
    } cases[] = {
        {"errno 0 at once", {DriveAnswer{0, ""}}, {}, 0, 1, {}, std::nullopt},
        {"errno -62 four times: the limiter's cooldown adds its own wait before the last attempt",
         repeat(DriveAnswer{-62, ""}, 4),
         {30, 30, 30, 90},
         5,
         0,
         {"warning 列出子目录: 频率限制，30s 后重试 (1/3)", "warning 列出子目录: 频率限制，30s 后重试 (2/3)",
          "warning 列出子目录: 频率限制，30s 后重试 (3/3)", "error 列出子目录: 频率限制，已重试 3 次，放弃"},
         "列出子目录: 频率限制 (重试3次后放弃)"},
        {"errno 4 four times: one refusal, at the end",
         repeat(DriveAnswer{4, ""}, 4),
         {5, 5, 5},
         1,
         0,
         {"warning 列出子目录: 请求超时，5s 后重试 (1/3)", "warning 列出子目录: 请求超时，5s 后重试 (2/3)",
          "warning 列出子目录: 请求超时，5s 后重试 (3/3)", "error 列出子目录: 请求超时，已重试 3 次，放弃"},
         "列出子目录: 请求超时 (重试3次后放弃)"},
        {"network failures four times: growing waits, nothing reported, the last error unchanged",
         repeat(kRefused, 4),
         {5, 10, 15},
         0,
         0,
         {"warning 列出子目录: 网络错误 - error sending request: Connection refused，5s 后重试 (1/3)",
          "warning 列出子目录: 网络错误 - error sending request: Connection refused，10s 后重试 (2/3)",
          "warning 列出子目录: 网络错误 - error sending request: Connection refused，15s 后重试 (3/3)"},
         "error sending request: Connection refused",
         RetryError::Kind::Request},
        {"errno -29 then 0",
         {DriveAnswer{-29, ""}, DriveAnswer{0, ""}},
         {2},
         0,
         1,
         {"warning 列出子目录: 任务处理中，2s 后重试 (1/3)"},
         std::nullopt},
        {"errno -6: the expired session, without a label",
         {DriveAnswer{-6, ""}},
         {},
         0,
         1,
         {"error 列出子目录: 账户会话已过期，请重新登录"},
         "SESSION_EXPIRED: 账户会话已过期，请重新登录",
         RetryError::Kind::SessionExpired},
        {"errno -3: the drive's text, counted as answered", {DriveAnswer{-3, ""}}, {}, 0, 1, {}, "列出子目录: 文件不存在"},
        {"an unknown errno", {DriveAnswer{987654, ""}}, {}, 0, 1, {}, "列出子目录: 未知错误 (errno 987654)"},
        {"an answer that is no JSON: one attempt, even when its body says reset",
         {kNotJson},
         {},
         0,
         0,
         {},
         kNotJson.message,
         RetryError::Kind::Request},
        {"max_retries 0, network error: one attempt, unchanged",
         {kRefused},
         {},
         0,
         0,
         {},
         kRefused.message,
         RetryError::Kind::Request,
         0},
        {"max_retries 0, errno -62: gives up at once with two refusals",
         {DriveAnswer{-62, ""}},
         {},
         2,
         0,
         {"error 列出子目录: 频率限制，已重试 0 次，放弃"},
         "列出子目录: 频率限制 (重试0次后放弃)",
         RetryError::Kind::Drive,
         0},
        {"max_retries 0, errno 4: one refusal",
         {DriveAnswer{4, ""}},
         {},
         1,
         0,
         {"error 列出子目录: 请求超时，已重试 0 次，放弃"},
         "列出子目录: 请求超时 (重试0次后放弃)",
         RetryError::Kind::Drive,
         0},
        {"transfer, errno 12 with a full drive: the drive's message, no retry",
         {DriveAnswer{12, "剩余空间不足，请扩容"}},
         {},
         0,
         1,
         {},
         "列出子目录: 剩余空间不足，请扩容",
         RetryError::Kind::Drive,
         3,
         true},
        {"transfer, errno 12 saying try later: 30 s waits, one refusal at the end",
         repeat(DriveAnswer{12, "请稍后再试"}, 4),
         {30, 30, 30},
         1,
         0,
         {"warning 列出子目录: 请稍后再试，30s 后重试 (1/3)", "warning 列出子目录: 请稍后再试，30s 后重试 (2/3)",
          "warning 列出子目录: 请稍后再试，30s 后重试 (3/3)", "error 列出子目录: 请稍后再试，已重试 3 次，放弃"},
         "列出子目录: 请稍后再试 (重试3次后放弃)",
         RetryError::Kind::Drive,
         3,
         true},
        {"transfer, errno 12 saying too fast: every answer is a refusal",
         {DriveAnswer{12, "转存太快"}, DriveAnswer{0, ""}},
         {30},
         1,
         1,
         {"warning 列出子目录: 转存太快，30s 后重试 (1/3)"},
         std::nullopt,
         RetryError::Kind::Drive,
         3,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<RecordingClock>();
        ApiRateLimiter limiter(BatchConfig::defaults().api_rate_limit, clock,
                               [](vextral::logging::Level, std::string_view) {});
        const RateLimitKey key{"baidu:42", "file_list"};
        std::vector<std::string> lines;
        PacedCall call{.limiter = limiter,
                       .key = key,
                       .label = "列出子目录",
                       .max_retries = c.max_retries,
                       .log = [&](vextral::common::LogLevel level, std::string_view message) {
                           lines.push_back(fmt::format("{} {}", vextral::common::level_word(level), message));
                       }};
        std::size_t requests = 0;
        auto request = [&]() -> std::expected<DriveAnswer, HttpError> {
            const auto& next = c.script.at(requests++);
            if (const auto* error = std::get_if<HttpError>(&next)) return std::unexpected(*error);
            return std::get<DriveAnswer>(next);
        };
        auto result = paced(call, request, c.transfer);

        EXPECT_EQ(requests, c.script.size());
        EXPECT_EQ(clock->sleeps, c.waits);
        EXPECT_EQ(lines, c.lines);
        auto state = limiter.bucket_state(key);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->consecutive_failures, c.refusals_reported);
        EXPECT_EQ(state->consecutive_successes, c.successes_reported);
        if (!c.error) {
            ASSERT_TRUE(result) << result.error().message;
            ASSERT_TRUE(*result);
            EXPECT_EQ((*result)->errno_code, 0);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, *c.error);
        EXPECT_EQ(result.error().kind, c.kind);
        if (c.kind == RetryError::Kind::Request) {
            ASSERT_TRUE(result.error().request_error);
            EXPECT_EQ(result.error().request_error->kind, std::get<HttpError>(c.script.back()).kind);
        }
    }
}

TEST(Retry, ClassificationTables) {
    EXPECT_EQ(classify_errno(0), ErrnoAction::success());
    EXPECT_EQ(classify_errno(4), ErrnoAction::retry("请求超时", 5s));
    EXPECT_EQ(classify_errno(12), ErrnoAction::retry("文件保存失败，稍后重试", 5s));
    EXPECT_EQ(classify_errno(31190), ErrnoAction::retry("文件正在被使用", 5s));
    EXPECT_EQ(classify_errno(-62), ErrnoAction::retry("频率限制", 30s));
    EXPECT_EQ(classify_errno(-29), ErrnoAction::retry("任务处理中", 2s));
    EXPECT_EQ(classify_errno(-6), ErrnoAction::session_expired());
    EXPECT_EQ(classify_errno(-3), ErrnoAction::fail("文件不存在"));
    EXPECT_EQ(classify_transfer_errno(12, "转存文件数超限"), ErrnoAction::fail("转存文件数超限"));
    EXPECT_EQ(classify_transfer_errno(12, "操作频繁"), ErrnoAction::retry("操作频繁", 30s));
    EXPECT_EQ(classify_transfer_errno(12, "其他"), ErrnoAction::retry("文件保存失败，稍后重试", 5s));
    EXPECT_EQ(classify_transfer_errno(-62, "空间不足"), ErrnoAction::retry("频率限制", 30s));
}

// A transfer site's verdict follows what the answer carries.
TEST(Retry, TheJudgeOfTransferAnswers) {
    using vextral::drive_run::AnswerSigns;
    using vextral::drive_run::CallSite;
    using vextral::drive_run::judge;
    const CallSite run_transfer{.label = "转存", .transfer_limit_is_answer = true, .conflicts_are_answer = true};
    const CallSite sync_transfer{.label = "转存分享文件", .transfer_judgement = true, .conflicts_are_answer = true};
    const CallSite listing{.label = "列出目录"};
    struct Case {
        const char* name;
        const CallSite& site;
        AnswerSigns answer;
        ErrnoAction action;
    } cases[] = {
        {"limit by its counts, split", run_transfer, {12, "转存文件数超限（1201 个文件，上限 500）"}, ErrnoAction::success()},
        {"limit by its counts, not retried", sync_transfer, {12, "转存文件数超限（1201 个文件，上限 500）"},
         ErrnoAction::fail("转存文件数超限（1201 个文件，上限 500）")},
        {"named duplicates, not retried", run_transfer, {4, "", true}, ErrnoAction::success()},
        {"items -30, not retried", sync_transfer, {12, "", true}, ErrnoAction::success()},
        {"errno 4 naming nothing is a time-out", run_transfer, {4, ""}, ErrnoAction::retry("请求超时", 5s)},
        {"errno 12 alone still retried", run_transfer, {12, ""}, ErrnoAction::retry("文件保存失败，稍后重试", 5s)},
        {"the drive's words beside an unknown code", run_transfer, {2, "参数错误"},
         ErrnoAction::fail("未知错误 (errno 2)，网盘提示: 参数错误")},
        {"beside a known one", listing, {-7, "分享已取消"}, ErrnoAction::fail("该分享已删除或已取消，网盘提示: 分享已取消")},
        {"words the text holds already", sync_transfer, {12, "剩余空间不足"}, ErrnoAction::fail("剩余空间不足")},
        {"no words", listing, {2, ""}, ErrnoAction::fail("未知错误 (errno 2)")},
        {"a retry keeps the rule's own text", listing, {4, "服务繁忙"}, ErrnoAction::retry("请求超时", 5s)},
    };
    for (const auto& c : cases) EXPECT_EQ(judge(c.site, c.answer), c.action) << c.name;
}

TEST(Retry, OnlyTransportFailuresCountAsNetworkErrors) {
    struct Case {
        HttpError error;
        bool network;
    } cases[] = {
        {{HttpErrorKind::Dns, "dns error: failed to resolve"}, true},
        {{HttpErrorKind::Connect, "error sending request: Connection refused"}, true},
        {{HttpErrorKind::Timeout, "operation timed out"}, true},
        {{HttpErrorKind::Receive, "error sending request: unexpected end of data"}, true},
        {{HttpErrorKind::Tls, "error sending request: Connection RESET by peer"}, true},
        {{HttpErrorKind::Tls, "tls error: certificate verify failed"}, false},
        {{HttpErrorKind::InvalidRequest, "请求头含有非法字符"}, false},
        {{HttpErrorKind::Cancelled, "operation timed out"}, false},
        {{HttpErrorKind::Other, "body: connection reset"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_network_error(c.error), c.network) << c.error.message;
}

// The transport's own texts, which the user reads in Chinese: the transient
// ones are still retried, a certificate that fails is not.
TEST(Retry, TransportTextsKeepTheirRetryRule) {
    struct Case {
        CURLcode code;
        std::string text;
        bool network;
    } cases[] = {
        {CURLE_OPERATION_TIMEDOUT, "连接超时", true},
        {CURLE_COULDNT_CONNECT, "无法连接到服务器", true},
        {CURLE_COULDNT_RESOLVE_HOST, "无法解析服务器地址", true},
        {CURLE_RECV_ERROR, "连接被重置", true},
        {CURLE_SSL_CONNECT_ERROR, "安全连接握手失败，连接中断", true},
        {CURLE_PEER_FAILED_VERIFICATION, "服务器证书校验失败", false},
        {CURLE_URL_MALFORMAT, "请求地址无效", false},
    };
    for (const auto& c : cases) {
        auto error = vextral::net::transport_error(c.code);
        EXPECT_EQ(error.message, c.text);
        EXPECT_EQ(is_network_error(error), c.network) << c.text;
    }
}

TEST(Retry, AnErrorTextFromTheRequestItselfIsPassedOnWithoutRetry) {
    auto clock = std::make_shared<FakeClock>(1'700'000'000, true);
    ApiRateLimiter limiter(BatchConfig::defaults().api_rate_limit, clock, [](vextral::logging::Level, std::string_view) {});
    int requests = 0;
    auto result = paced(PacedCall{.limiter = limiter, .key = {"baidu:1", "filemanager"}, .label = "复制文件"},
                        [&]() -> std::expected<DriveAnswer, std::string> {
                            ++requests;
                            return std::unexpected("网盘空间不足 connection reset");
                        });
    ASSERT_FALSE(result);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(result.error().kind, RetryError::Kind::Request);
    EXPECT_EQ(result.error().message, "网盘空间不足 connection reset");
}

TEST(Retry, AStopDuringTheRetryWaitEndsTheCallAndFreesTheSlot) {
    auto clock = std::make_shared<FakeClock>();
    ApiRateLimiter limiter(BatchConfig::defaults().api_rate_limit, clock, [](vextral::logging::Level, std::string_view) {});
    const RateLimitKey key{"baidu:1", "file_list"};
    CancellationToken stop;
    int requests = 0;
    std::expected<std::optional<DriveAnswer>, RetryError> result;
    std::thread task([&] {
        result = paced(PacedCall{.limiter = limiter, .key = key, .label = "列出子目录", .cancel = stop},
                       [&]() -> std::expected<DriveAnswer, HttpError> {
                           ++requests;
                           return DriveAnswer{-62, ""};
                       });
    });
    clock->wait_for_sleepers(1);
    // The waiting call holds no slot: another caller of the key gets one now.
    CancellationToken other;
    EXPECT_TRUE(limiter.acquire(key, other));
    stop.cancel();
    task.join();
    EXPECT_EQ(requests, 1);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, RetryError::Kind::Cancelled);
    EXPECT_EQ(result.error().message, "任务已取消");
    EXPECT_EQ(clock->now().time_since_epoch(), 0ns);
}

// A write lost once it had gone out whole may have been done: only its check
// decides what is sent again, and without one it is never sent again. A read,
// or a write refused before it went out, is retried as it stands.
TEST(Retry, AWriteLostAfterSendingIsCheckedBeforeAnythingIsSentAgain) {
    HttpError lost{HttpErrorKind::Receive, "连接被重置", true, true};
    HttpError lost_read{HttpErrorKind::Receive, "连接被重置", true, false};
    struct Case {
        const char* name;
        HttpError first;
        bool with_check;
        bool anything_left;  // what the check answers
        int checks;
        int requests;
        bool answered;
        std::optional<RetryError::Kind> error;
        std::vector<std::string> lines;
    } cases[] = {
        {"refused before sending: retried, no check", kRefused, true, true, 0, 2, true, std::nullopt,
         {"warning 复制文件: 网络错误 - error sending request: Connection refused，5s 后重试 (1/3)"}},
        {"a read lost after sending: sent again, no check", lost_read, true, true, 0, 2, true, std::nullopt,
         {"warning 复制文件: 网络错误 - 连接被重置，5s 后重试 (1/3)"}},
        {"lost, some left: checked, then the rest sent", lost, true, true, 1, 2, true, std::nullopt,
         {"warning 复制文件: 网络错误 - 连接被重置，提交后未收到应答，5s 后核对网盘是否已完成",
          "warning 复制文件: 核对后未完成的部分重新提交 (1/3)"}},
        {"lost, nothing left: checked, not sent", lost, true, false, 1, 1, false, std::nullopt,
         {"warning 复制文件: 网络错误 - 连接被重置，提交后未收到应答，5s 后核对网盘是否已完成"}},
        {"lost without a check: unconfirmed at once, no retry promised", lost, false, true, 0, 1, false,
         RetryError::Kind::Unconfirmed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<FakeClock>(1'700'000'000, true);
        ApiRateLimiter limiter(BatchConfig::defaults().api_rate_limit, clock, [](vextral::logging::Level, std::string_view) {});
        int requests = 0, checks = 0;
        std::vector<std::string> lines;
        PacedCall call{.limiter = limiter,
                       .key = {"baidu:1", "filemanager"},
                       .label = "复制文件",
                       .log = [&](vextral::common::LogLevel level, std::string_view message) {
                           lines.push_back(fmt::format("{} {}", vextral::common::level_word(level), message));
                       }};
        ResendCheck check;
        if (c.with_check) {
            check = [&] {
                ++checks;
                return c.anything_left;
            };
        }
        auto result = paced(
            call,
            [&]() -> std::expected<DriveAnswer, HttpError> {
                if (requests++ == 0) return std::unexpected(c.first);
                return DriveAnswer{0, ""};
            },
            false, check);
        EXPECT_EQ(checks, c.checks);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(lines, c.lines);
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, *c.error);
            EXPECT_EQ(result.error().message, "复制文件: 提交后未收到应答，无法确认网盘是否已完成");
            continue;
        }
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->has_value(), c.answered);
    }
}

// Every attempt lost after sending: the check runs after each, and what it
// still finds undone fails with the last loss once the retries are spent.
TEST(Retry, AWriteLostEveryTimeFailsWithWhatTheLastCheckLeft) {
    HttpError lost{HttpErrorKind::Receive, "连接被重置", true, true};
    auto clock = std::make_shared<FakeClock>(1'700'000'000, true);
    ApiRateLimiter limiter(BatchConfig::defaults().api_rate_limit, clock, [](vextral::logging::Level, std::string_view) {});
    int requests = 0, checks = 0;
    auto result = paced(
        PacedCall{.limiter = limiter, .key = {"baidu:1", "filemanager"}, .label = "复制文件"},
        [&]() -> std::expected<DriveAnswer, HttpError> {
            ++requests;
            return std::unexpected(lost);
        },
        false, [&] {
            ++checks;
            return true;
        });
    EXPECT_EQ(requests, 4);
    EXPECT_EQ(checks, 4) << "the last loss is checked too";
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, RetryError::Kind::Request);
}

}  // namespace
