#pragma once
// The fixed texts of failed transfers. They are worded so that the retry
// rule's network words ("error sending request", "dns", "timed out",
// "connection", "reset") find the transient ones, and never hold the URL or a
// header value: the error texts reach logs and the interface.

#include <curl/curl.h>

#include "net/http_error.h"

namespace vextral::net {

HttpError transport_error(CURLcode code);
HttpError invalid_header_error();
HttpError cancelled_error();
HttpError too_large_error();

}  // namespace vextral::net
