#pragma once
// The proof of work the maker service asks before a registration: the smallest
// counter n whose SHA-256 of "challenge_id:nonce:%016x(n)" starts with
// `difficulty` zero bits. The search is bounded, because the service picks the
// difficulty and an unbounded search would hold a worker for ever.

#include <cstdint>
#include <expected>
#include <string>

#include "maker/maker_records.h"

namespace vextral::maker {

// At about 7 million counters a second on one core, difficulty 20 (the usual
// kind) takes a fraction of a second and 26 about ten seconds on average.
// Higher difficulties are refused at once; below the cap the bound is 32
// times the expected work of the hardest allowed challenge, so it ends only a
// search that has gone wrong.
inline constexpr std::uint32_t kMaxPowDifficulty = 26;
inline constexpr std::uint64_t kMaxPowIterations = std::uint64_t{1} << 31;

// The answer text (16 lower-case hex digits) or a failure text.
[[nodiscard]] std::expected<std::string, std::string> solve_pow_challenge(const PowChallenge& challenge,
                                                            std::uint64_t max_iterations = kMaxPowIterations);

// Whether `digest` (32 bytes) starts with `bits` zero bits.
bool has_leading_zero_bits(const unsigned char* digest, std::uint32_t bits);

}  // namespace vextral::maker
