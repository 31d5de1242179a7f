#include "platform/sse.h"

namespace vextral::platform {

std::string sse_event(const Event& event) {
    std::string out;
    out.reserve(event.name.size() + event.payload_json.size() + 16);
    out.append("event: ").append(event.name).append("\ndata: ");
    // Compact JSON never holds a raw line break; be safe against a payload that would.
    for (char c : event.payload_json) {
        if (c == '\n') out.append("\ndata: ");
        else if (c != '\r') out.push_back(c);
    }
    out.append("\n\n");
    return out;
}

std::string sse_keep_alive() { return ": keep-alive\n\n"; }

}  // namespace vextral::platform
