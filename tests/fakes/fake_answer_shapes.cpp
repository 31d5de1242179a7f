// The other shapes of the same values that the real drive is seen to write.
#include "fakes/fake_drive_state.h"

namespace vextral::fakes {
namespace {

using json = nlohmann::json;

// As the drive writes a request id it does not mean anyone to read.
constexpr double kFloatRequestId = 8.461953925066457e18;

void reshape(const FakeAnswerShapes& shapes, json& value) {
    if (value.is_number_integer() && shapes.numbers_as_text) {
        value = value.dump();
    } else if (value.is_array() && value.empty()) {
        if (shapes.empty_lists_as_objects) value = json::object();
        else if (shapes.empty_lists_as_null) value = nullptr;
    } else if (value.is_structured()) {
        if (shapes.request_id_as_float && value.is_object() && value.contains("request_id")) {
            value["request_id"] = kFloatRequestId;
        }
        for (auto& item : value) reshape(shapes, item);
    }
}

}  // namespace

void reshape_answer(const FakeAnswerShapes& shapes, FakeAnswer& answer, std::string_view path) {
    if (!shapes.numbers_as_text && !shapes.empty_lists_as_objects && !shapes.empty_lists_as_null &&
        !shapes.request_id_as_float) {
        return;
    }
    if (!answer.content_type.starts_with("application/json")) return;
    auto body = json::parse(answer.body, nullptr, false);
    if (body.is_discarded()) return;
    // A folder listing's own list is an array even when empty: one in the {}
    // form is refused, as no folder the drive lists.
    const bool folder_list = path == "/api/list" && body.is_object() && body.contains("list");
    auto list = folder_list ? body["list"] : json();
    reshape(shapes, body);
    if (folder_list && list.is_array() && list.empty()) body["list"] = json::array();
    answer.body = body.dump();
}

void FakeDrive::set_answer_shapes(FakeAnswerShapes shapes) {
    std::lock_guard lock(state_->mutex);
    state_->shapes = shapes;
}

}  // namespace vextral::fakes
