#include "api/api_response.h"

#include "api/json_fields.h"
#include "api/strict_json.h"

namespace vextral::api {

std::optional<ApiResponse<nlohmann::ordered_json>> read_api_response(std::string_view body) {
    auto json = parse_strict_json(body);
    if (!json || !json->is_object()) return std::nullopt;
    auto code = i32_field(*json, "code");
    auto message = text_field(*json, "message");
    if (!code || !message) return std::nullopt;
    ApiResponse<nlohmann::ordered_json> response{*code, std::move(*message), std::nullopt};
    if (auto it = json->find("data"); it != json->end() && !it->is_null()) response.data = std::move(*it);
    return response;
}

}  // namespace vextral::api
