#pragma once
// A valid input of create_baidu_sync_task: a share synced every ten minutes,
// with `changes` laid over it.

#include <nlohmann/json.hpp>

namespace vextral::testing {

inline nlohmann::json sync_task_input(const nlohmann::json& changes = nlohmann::json::object()) {
    nlohmann::json value = {{"name", "追剧"},
                            {"sync_type", "share"},
                            {"source_config", R"({"share_url":"u","share_surl":"1abc","share_pwd":""})"},
                            {"source_selected_dirs", {"/第一季"}},
                            {"target_path", "/追剧"},
                            {"account_uk", 11},
                            {"schedule_type", "interval"},
                            {"interval_seconds", 600}};
    value.update(changes);
    return value;
}

}  // namespace vextral::testing
