#pragma once
// The fixed texts of failed transfers, in the interface's language: they
// reach the run logs and the interface as the reason of a failure. They never
// hold the URL or a header value. The retry rule judges them by their kind;
// of the two TLS failures only the broken connection says "连接", the word the
// rule looks for there.

#include <curl/curl.h>

#include "net/http_error.h"

namespace vextral::net {

HttpError transport_error(CURLcode code);
HttpError invalid_header_error();
HttpError cancelled_error();
HttpError too_large_error();

}  // namespace vextral::net
