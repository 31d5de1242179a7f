#pragma once
// How much a line of a run's log matters. The interface colours a line by its
// word and the store keeps the word, so the four words are the whole set: a
// line cannot be written at a level nobody reads.

#include <string_view>

namespace vextral::common {

enum class LogLevel { Info, Success, Warning, Error };

// "info", "success", "warning", "error".
constexpr std::string_view level_word(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "info";
        case LogLevel::Success: return "success";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "info";
}

}  // namespace vextral::common
