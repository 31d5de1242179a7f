// The fake drive as a program of its own, for the interface's end-to-end tests.
// Prints "port=<n>" on the first line, then serves until SIGTERM or SIGINT
// (or, with --watch-stdin, until its standard input closes).
//   fake_drive [--seed file.json] [--account BDUSS:STOKEN:UK:NAME] [--file UK:/path[:size]]
//              [--task-running-queries N] [--share-records N] [--watch-stdin]
// --task-running-queries: how many status queries a drive task answers
// "running" before it ends, so that a batch task lasts long enough to be stopped.
// --share-records: N generated own shares of the account with the lowest uk,
// added once every other flag is read.
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <unistd.h>

#include "fakes/fake_drive.h"

namespace {
std::vector<std::string> split(const std::string& text, char separator, std::size_t max_parts) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (parts.size() + 1 < max_parts) {
        auto at = text.find(separator, start);
        if (at == std::string::npos) break;
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}
}  // namespace

int main(int argc, char** argv) {
    using namespace vextral::fakes;
    FakeDrive drive;
    bool watch_stdin = false;
    int share_records = 0;
    for (int i = 1; i < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "--watch-stdin") {
            watch_stdin = true;
            --i;
            continue;
        }
        if (i + 1 >= argc) return 2;
        std::string value = argv[i + 1];
        if (flag == "--seed") {
            std::ifstream in(value);
            drive.seed(nlohmann::json::parse(in));
        } else if (flag == "--account") {
            auto parts = split(value, ':', 4);
            if (parts.size() < 3) return 2;
            drive.add_account({parts[0], parts[1], std::stoll(parts[2]), parts.size() > 3 ? parts[3] : "user"});
        } else if (flag == "--file") {
            auto parts = split(value, ':', 3);
            if (parts.size() < 2) return 2;
            drive.add_file(std::stoll(parts[0]), parts[1], parts.size() > 2 ? std::stoll(parts[2]) : 1);
        } else if (flag == "--share-records") {
            share_records = std::stoi(value);
        } else if (flag == "--task-running-queries") {
            drive.set_task_running_queries(std::stoi(value));
        } else {
            std::cerr << "unknown flag " << flag << "\n";
            return 2;
        }
    }
    if (share_records > 0) drive.add_share_records(share_records);
    std::cout << "port=" << drive.port() << std::endl;
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (watch_stdin) {
        std::thread([] {
            std::string line;
            while (std::getline(std::cin, line)) {
            }
            kill(getpid(), SIGTERM);
        }).detach();
    }
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
