/*
 * Turns a libcurl result code into an HttpError with a kind and a fixed text, and builds the
 * errors that have no curl code of their own. The request_sent and write flags keep their false
 * defaults here; HttpClient::send fills them in afterwards for transport failures.
 */
#include "net/transport_error.h"

#include <fmt/format.h>

namespace vextral::net {

HttpError transport_error(CURLcode code) {
    using K = HttpErrorKind;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return {K::Dns, "无法解析服务器地址"};
        case CURLE_COULDNT_CONNECT:
            return {K::Connect, "无法连接到服务器"};
        // The connect limit, the low-speed limit and the total limit all end in this one code, so
        // the text cannot tell them apart.
        case CURLE_OPERATION_TIMEDOUT:
            return {K::Timeout, "连接超时"};
        case CURLE_SSL_CONNECT_ERROR:
            return {K::Tls, "安全连接握手失败，连接中断"};
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return {K::Tls, "服务器证书校验失败"};
        case CURLE_SEND_ERROR:
            return {K::Send, "发送请求时连接断开"};
        case CURLE_RECV_ERROR:
            return {K::Receive, "连接被重置"};
        case CURLE_GOT_NOTHING:
            return {K::Receive, "连接在收到应答前断开"};
        case CURLE_PARTIAL_FILE:
            return {K::Receive, "应答未接收完整，连接已断开"};
        case CURLE_BAD_CONTENT_ENCODING:
            return {K::Receive, "应答内容解码失败"};
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return {K::Receive, "服务器应答格式无效"};
        case CURLE_TOO_MANY_REDIRECTS:
            return {K::Other, "重定向次数过多"};
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return {K::InvalidRequest, "请求地址无效"};
        // HttpClient::send answers an abort before it calls this function; the case gives any
        // other caller the same error.
        case CURLE_ABORTED_BY_CALLBACK:
            return cancelled_error();
        // The number is kept in the text because the kind Other says nothing about the cause.
        default:
            return {K::Other, fmt::format("传输失败 (代码 {})", static_cast<int>(code))};
    }
}

HttpError invalid_header_error() {
    return {HttpErrorKind::InvalidRequest, "请求头含有换行或空字符"};
}

HttpError cancelled_error() { return {HttpErrorKind::Cancelled, "请求已取消"}; }

HttpError too_large_error() { return {HttpErrorKind::TooLarge, "响应过大"}; }

}  // namespace vextral::net
