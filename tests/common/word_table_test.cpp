// The words of an enumeration's values, one table read both ways; the run
// statuses' words are what the store rows and the status events carry.

#include <initializer_list>
#include <optional>
#include <utility>
#include <string_view>

#include <gtest/gtest.h>

#include "baidu_sync/run_records.h"
#include "common/word_table.h"
#include "run_frame/task_progress.h"

namespace vextral::common {
namespace {

enum class Shade { Light, Dark, Unnamed };

constexpr auto kShades = word_table<Shade>({{Shade::Light, "light"}, {Shade::Dark, "dark"}});

TEST(WordTable, ReadsEachEntryBothWaysAndNothingElse) {
    struct Case {
        std::string_view word;
        std::optional<Shade> value;
    } cases[] = {
        {"light", Shade::Light},
        {"dark", Shade::Dark},
        {"Light", std::nullopt},  // words are exact
        {"", std::nullopt},
        {"lightx", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kShades.value(c.word), c.value) << c.word;
        if (c.value) {
            EXPECT_EQ(kShades.word(*c.value), c.word);
        }
    }
    EXPECT_EQ(kShades.word(Shade::Unnamed), "");
    EXPECT_EQ(kShades.word(Shade::Unnamed, "dark"), "dark");
    static_assert(kShades.word(Shade::Dark) == "dark", "a table is read at compile time too");
}

// Each status's word as `word_of` writes it.
template <typename Status, typename WordOf>
void expect_words(WordOf word_of, std::initializer_list<std::pair<Status, std::string_view>> cases) {
    for (const auto& [status, word] : cases) EXPECT_EQ(word_of(status), word) << static_cast<int>(status);
}

TEST(WordTable, RunStatusesAreWrittenAsTheStoreAndEventsReadThem) {
    using run_frame::RunStatus;
    using baidu_sync::SyncRunStatus;
    // A number no status has is written as a failure.
    expect_words<RunStatus>(run_frame::status_word, {{RunStatus::Success, "success"},
                                                     {RunStatus::Failed, "failed"},
                                                     {RunStatus::Cancelled, "cancelled"},
                                                     {static_cast<RunStatus>(99), "failed"}});
    expect_words<SyncRunStatus>(baidu_sync::sync_status_word, {{SyncRunStatus::Success, "success"},
                                                               {SyncRunStatus::Partial, "partial"},
                                                               {SyncRunStatus::Failed, "failed"},
                                                               {SyncRunStatus::Cancelled, "cancelled"},
                                                               {static_cast<SyncRunStatus>(99), "failed"}});
}

}  // namespace
}  // namespace vextral::common
