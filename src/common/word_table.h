#pragma once
// The words of an enumeration's values, as one table read either way: the
// word a value is written as (in a store row, an event, a log line) and the
// value a word names. A table in place of a switch per direction keeps the
// two directions from drifting apart.
//
//     constexpr auto kWords = common::word_table<Colour>({{Colour::Red, "red"}, {Colour::Blue, "blue"}});
//     kWords.word(Colour::Red);  // "red"
//     kWords.value("blue");      // Colour::Blue

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace vextral::common {

template <typename E, std::size_t N>
struct WordTable {
    std::array<std::pair<E, std::string_view>, N> entries;

    // The word of `value`, or `otherwise` for a value the table lacks (one
    // cast from a number no enumerator has).
    constexpr std::string_view word(E value, std::string_view otherwise = {}) const {
        for (const auto& [entry, text] : entries) {
            if (entry == value) return text;
        }
        return otherwise;
    }

    // The value `text` names, or none.
    constexpr std::optional<E> value(std::string_view text) const {
        for (const auto& [entry, word] : entries) {
            if (word == text) return entry;
        }
        return std::nullopt;
    }
};

// A table from its entries, their number counted: word_table<E>({{E::A, "a"}, …}).
template <typename E, std::size_t N>
constexpr WordTable<E, N> word_table(const std::pair<E, std::string_view> (&entries)[N]) {
    WordTable<E, N> table{};
    for (std::size_t i = 0; i < N; ++i) table.entries[i] = entries[i];
    return table;
}

}  // namespace vextral::common
