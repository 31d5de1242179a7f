// The fake drive as a program of its own, for the interface's end-to-end tests.
// Prints "port=<n>" on the first line, then serves until SIGTERM or SIGINT
// (or, with --watch-stdin, until its standard input closes).
//   fake_drive [--seed file.json] [--account BDUSS:STOKEN:UK:NAME] [--file UK:/path[:size]]
//              [--task-running-queries N] [--transfer-task-threshold N]
//              [--transfer-file-limit N] [--share-records N] [--answer-shapes seen|refusing] [--watch-stdin]
// The seed may hold generated source trees and page caps (fake_drive_seed.cpp).
// --task-running-queries: how many status queries a drive task answers
// "running" before it ends, so that a batch task lasts long enough to be stopped.
// --transfer-task-threshold: share transfers of at least N items run as drive tasks.
// --transfer-file-limit: a share transfer of more than N files is refused with
// the drive's file-count answer.
// --share-records: N generated own shares of the account with the lowest uk,
// added once every other flag is read.
// --answer-shapes seen: answers in the other shapes the real drive is seen to
// send (numbers as text, {} lists, the share key in the body, 100 a page);
// --answer-shapes refusing: its refusals and loose fields as seen (fake_drive.h).
// As a program the fake stands for a live drive: its clock starts at the
// present, so shares it makes read as made now and their periods as running.
// With --watch-stdin, a line "account BDUSS:STOKEN:UK:NAME[:BDSTOKEN]" gives an
// account new cookies and a new bdstoken, as a new sign-in does (its files stay,
// the old cookies then answer as expired); "ok" is printed once it holds.
#include <chrono>
#include <csignal>
#include <fstream>
#include <iostream>
#include <optional>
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
// BDUSS:STOKEN:UK[:NAME[:BDSTOKEN]]
std::optional<vextral::fakes::FakeAccount> parse_account(const std::string& text) {
    auto parts = split(text, ':', 5);
    if (parts.size() < 3) return std::nullopt;
    vextral::fakes::FakeAccount account{parts[0], parts[1], std::stoll(parts[2]), parts.size() > 3 ? parts[3] : "user"};
    if (parts.size() > 4) account.bdstoken = parts[4];
    return account;
}
}  // namespace

int main(int argc, char** argv) {
    using namespace vextral::fakes;
    // Blocked before the server's threads start, so each of them inherits the
    // mask and a stop always reaches the sigwait below, never a default action.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    FakeDrive drive;
    drive.set_clock(std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch()).count());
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
            auto account = parse_account(value);
            if (!account) return 2;
            drive.add_account(*account);
        } else if (flag == "--file") {
            auto parts = split(value, ':', 3);
            if (parts.size() < 2) return 2;
            drive.add_file(std::stoll(parts[0]), parts[1], parts.size() > 2 ? std::stoll(parts[2]) : 1);
        } else if (flag == "--share-records") {
            share_records = std::stoi(value);
        } else if (flag == "--task-running-queries") {
            drive.set_task_running_queries(std::stoi(value));
        } else if (flag == "--transfer-task-threshold") {
            drive.set_transfer_task_threshold(std::stoi(value));
        } else if (flag == "--transfer-file-limit") {
            drive.set_transfer_limit({std::stoi(value)});
        } else if (flag == "--answer-shapes" && value == "seen") {
            drive.set_answer_shapes(FakeAnswerShapes::as_seen());
        } else if (flag == "--answer-shapes" && value == "refusing") {
            drive.set_answer_shapes(FakeAnswerShapes::as_refusing());
        } else {
            std::cerr << "unknown flag " << flag << "\n";
            return 2;
        }
    }
    if (share_records > 0) drive.add_share_records(share_records);
    std::cout << "port=" << drive.port() << std::endl;
    if (watch_stdin) {
        std::thread([&drive] {
            std::string line;
            constexpr std::string_view kAccount = "account ";
            while (std::getline(std::cin, line)) {
                if (!line.starts_with(kAccount)) continue;
                if (auto account = parse_account(line.substr(kAccount.size()))) drive.add_account(*account);
                std::cout << "ok" << std::endl;
            }
            kill(getpid(), SIGTERM);
        }).detach();
    }
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}
