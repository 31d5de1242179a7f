#pragma once
// A failure of the request itself (as opposed to an answer the server sent).
// The message never holds the URL or a header value.

#include <string>

namespace vextral::net {

enum class HttpErrorKind {
    InvalidRequest,  // refused before sending (a bad header value, a bad URL)
    Dns,             // "dns error: ..."
    Connect,         // "error sending request: ..."
    Timeout,         // "operation timed out"
    Send,
    Receive,
    Tls,
    Cancelled,       // the caller's token was cancelled
    TooLarge,        // the answer passed the client's size bound: "响应过大"
    Other,
};

struct HttpError {
    HttpErrorKind kind;
    std::string message;
    // The whole request, body included, had gone out before the failure: the
    // server may have acted on it although no answer came back.
    bool request_sent = false;
    // The request was a write (HttpRequest::writes): lost after it was sent,
    // it is never sent again blindly.
    bool write = false;

    // A write that went out whole and got no answer: the server may have done it.
    bool lost_write() const { return write && request_sent; }
};

}  // namespace vextral::net
