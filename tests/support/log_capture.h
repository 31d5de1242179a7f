#pragma once
// Sends every log line of the process to one file in a temporary folder, so a
// test can read back exactly what was logged.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/log_setup.h"
#include "support/temp_dir.h"

namespace vextral::testing {

class LogCapture {
public:
    LogCapture() {
        logging::Setup setup;
        setup.standard_output = false;
        setup.standard_error = false;
        setup.files = {{dir_.path(), "capture"}};
        logging::configure(std::move(setup));
    }
    ~LogCapture() { logging::configure({}); }

    std::string text() const {
        std::ifstream in(dir_ / "capture.log", std::ios::binary);
        std::stringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // The messages, without the bracketed date, time, target and level.
    std::vector<std::string> messages() const {
        std::vector<std::string> lines;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);) {
            auto start = line.find("] ");
            lines.push_back(start == std::string::npos ? line : line.substr(start + 2));
        }
        return lines;
    }

    // "[target][LEVEL] message" for each line.
    std::vector<std::string> records() const {
        std::vector<std::string> lines;
        std::istringstream in(text());
        for (std::string line; std::getline(in, line);) lines.push_back(line.size() > 22 ? line.substr(22) : line);
        return lines;
    }

private:
    TempDir dir_;
};

}  // namespace vextral::testing
