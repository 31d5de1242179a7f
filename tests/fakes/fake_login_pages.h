#pragma once
// The drive's web pages as far as the drive windows see them, on loopback: a
// start page that goes on to a login step by itself, a login step that sets
// BDUSS and STOKEN (HttpOnly) and leads to /disk/main, and a page for the main
// window with a title bar.

#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace vextral::testing {

class FakeLoginPages {
public:
    static constexpr const char* kBduss = "fake-bduss-0123456789";
    static constexpr const char* kStoken = "fake-stoken-abcdef";

    FakeLoginPages();
    ~FakeLoginPages();

    // http://127.0.0.1:<port>
    std::string origin() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace vextral::testing
