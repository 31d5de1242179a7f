#include "net/transport_error.h"

#include <fmt/format.h>

namespace vextral::net {

HttpError transport_error(CURLcode code) {
    using K = HttpErrorKind;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {K::Dns, "dns error: failed to resolve the host name"};
        case CURLE_COULDNT_CONNECT:
            return {K::Connect, "error sending request: connection refused or unreachable"};
        case CURLE_OPERATION_TIMEDOUT:
            return {K::Timeout, "operation timed out"};
        case CURLE_SSL_CONNECT_ERROR:
            return {K::Tls, "error sending request: tls handshake failed"};
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return {K::Tls, "tls error: the server certificate could not be verified"};
        case CURLE_SEND_ERROR:
            return {K::Send, "error sending request: connection closed while sending"};
        case CURLE_RECV_ERROR:
            return {K::Receive, "error reading response: connection reset"};
        case CURLE_GOT_NOTHING:
            return {K::Receive, "error sending request: connection closed before an answer arrived"};
        case CURLE_PARTIAL_FILE:
            return {K::Receive, "error reading response body: connection closed before the body was complete"};
        case CURLE_BAD_CONTENT_ENCODING:
            return {K::Receive, "error decoding response body"};
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return {K::Receive, "error reading response: connection sent an invalid answer"};
        case CURLE_TOO_MANY_REDIRECTS:
            return {K::Other, "too many redirects"};
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return {K::InvalidRequest, "invalid request: malformed address"};
        case CURLE_ABORTED_BY_CALLBACK:
            return cancelled_error();
        default:
            return {K::Other, fmt::format("error sending request: transfer failed (code {})", static_cast<int>(code))};
    }
}

HttpError invalid_header_error() {
    return {HttpErrorKind::InvalidRequest, "invalid request: a header value holds a line break or NUL"};
}

HttpError cancelled_error() { return {HttpErrorKind::Cancelled, "request cancelled"}; }

HttpError too_large_error() { return {HttpErrorKind::TooLarge, "响应过大"}; }

}  // namespace vextral::net
