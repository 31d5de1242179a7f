#pragma once
// The wire form of the event stream: one server-sent event per hub event.

#include <string>

#include "platform/event_hub.h"

namespace vextral::platform {

// "event: <name>\ndata: <json>\n\n". Compact JSON holds no line break, so one
// data line carries the whole payload.
std::string sse_event(const Event& event);
// A comment line that keeps proxies and the browser from timing the stream out.
std::string sse_keep_alive();

}  // namespace vextral::platform
