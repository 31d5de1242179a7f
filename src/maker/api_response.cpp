/*
 * Checks the envelope's shape before taking anything from it: a body that does not parse, is no
 * object or lacks a usable code or message ends early, and then message and data are moved out.
 */
#include "maker/api_response.h"

#include "maker/json_fields.h"
#include "common/json_document.h"

namespace vextral::maker {

std::optional<ApiResponse<nlohmann::ordered_json>> read_api_response(std::string_view body) {
    auto json = common::parse_json_refusing_repeats(body);
    if (!json || !json->is_object()) return std::nullopt;
    auto code = i32_field(*json, "code");
    auto message = text_field(*json, "message");
    if (!code || !message) return std::nullopt;
    ApiResponse<nlohmann::ordered_json> response{*code, std::move(*message), std::nullopt};
    if (auto it = json->find("data"); it != json->end() && !it->is_null()) response.data = std::move(*it);
    return response;
}

}  // namespace vextral::maker
