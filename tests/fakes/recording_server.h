#pragma once
// An httplib server that keeps the head of each request as it came off the
// wire. httplib itself sorts the headers by name and percent-decodes their
// values; tests of header order and of exact cookie bytes need what was sent.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <httplib.h>

namespace vextral::fakes {

class RecordingServer : public httplib::Server {
public:
    // The raw head of the request being handled on this thread, from its
    // request line to the blank line; valid inside a handler.
    static const std::string& current_head();
    // Resets the connection of the request being handled on this thread before
    // any byte of an answer; valid inside a handler.
    static void reset_current_connection();
    // Closes the connection of the request being handled on this thread
    // before any byte of an answer, as a server does that drops a kept-alive
    // connection at the moment a request comes in on it; valid inside a handler.
    static void close_current_connection();
    // How many requests this connection carried before the one being handled
    // on this thread: 0 on a fresh connection.
    static int current_turn();

private:
    bool process_and_close_socket(socket_t sock) override;
};

// The header lines of a raw head, in the order sent, values as sent.
std::vector<std::pair<std::string, std::string>> raw_header_lines(std::string_view head);

}  // namespace vextral::fakes
