#pragma once
// The maker service's envelope {code, message, data?}, read strictly: code a
// 32-bit integer, message a text (also on success), data optional with null
// meaning none. Anything else makes the envelope unreadable (nothing).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vextral::maker {

template <typename T>
struct ApiResponse {
    std::int32_t code = 0;
    std::string message;
    std::optional<T> data;
};

// Data of any JSON type.
std::optional<ApiResponse<nlohmann::ordered_json>> read_api_response(std::string_view body);

// Data that must decode as T; a present value that does not makes the whole
// envelope unreadable.
template <typename T, typename Decode>
std::optional<ApiResponse<T>> read_api_response_as(std::string_view body, Decode decode) {
    auto raw = read_api_response(body);
    if (!raw) return std::nullopt;
    ApiResponse<T> typed{raw->code, std::move(raw->message), std::nullopt};
    if (raw->data) {
        std::optional<T> value = decode(*raw->data);
        if (!value) return std::nullopt;
        typed.data = std::move(value);
    }
    return typed;
}

}  // namespace vextral::maker
