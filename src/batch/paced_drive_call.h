#pragma once
// The retry rule around one drive call of the client: a request that failed
// on the network is repeated, any other failed request is the call's error,
// and an answer goes through the caller's judge.

#include <expected>
#include <optional>
#include <type_traits>
#include <utility>

#include "file_api/drive_error.h"
#include "pacing/retry.h"

namespace vextral::batch {

inline pacing::detail::FailedRequest failed_drive_request(const file_api::DriveError& error) {
    if (error.transport) return pacing::detail::failed_request(*error.transport);
    return pacing::detail::failed_request(error.message);
}

// A paced call nested in another: only its transport failures count as network failures.
inline pacing::detail::FailedRequest failed_drive_request(const pacing::RetryError& error) {
    if (error.request_error) return pacing::detail::failed_request(*error.request_error);
    return pacing::detail::failed_request(error.message);
}

template <typename Request, typename Judge>
auto paced_drive_call(const pacing::PacedCall& call, Request&& request, Judge&& judge)
    -> std::expected<typename std::invoke_result_t<Request&>::value_type, pacing::RetryError> {
    using Answer = typename std::invoke_result_t<Request&>::value_type;
    std::optional<Answer> answer;
    auto outcome = pacing::detail::run_attempts(call, [&]() -> pacing::detail::AttemptOutcome {
        auto result = request();
        if (!result) return failed_drive_request(result.error());
        pacing::ErrnoAction action = judge(std::as_const(*result));
        answer = std::move(*result);
        return action;
    });
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    return std::move(*answer);
}

}  // namespace vextral::batch
