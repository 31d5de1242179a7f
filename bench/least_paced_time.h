#pragma once
// The least time a pacing table allows requests sent one at a time, in their
// order: each bucket starts full and refills at its row's rate, and a request
// waits for its own bucket's token.

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "pacing/batch_config.h"

namespace vextral::bench {

class LeastPacedTime {
public:
    explicit LeastPacedTime(const pacing::BatchConfig& config) : config_(config) {}

    // One request under the row of API word `word`; `bucket` keeps accounts apart.
    void request(const std::string& word, const std::string& bucket = {}) {
        const auto& row = config_.api_rate_limit.entry_for(word);
        auto [it, fresh] = buckets_.try_emplace({bucket, word}, Bucket{row.capacity, now_});
        auto& state = it->second;
        state.tokens = std::min(row.capacity, state.tokens + (now_ - state.last) * row.rate);
        if (state.tokens < 1) {
            now_ += (1 - state.tokens) / row.rate;
            state.tokens = 1;
        }
        state.tokens -= 1;
        state.last = now_;
    }
    void pause(double seconds) { now_ += seconds; }
    double seconds() const { return now_; }

private:
    struct Bucket {
        double tokens;
        double last;
    };
    const pacing::BatchConfig& config_;
    std::map<std::pair<std::string, std::string>, Bucket> buckets_;
    double now_ = 0;
};

}  // namespace vextral::bench
