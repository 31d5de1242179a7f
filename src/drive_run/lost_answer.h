#pragma once
// After a drive request whose answer was lost once it had gone out whole:
// which of its items the drive already did, told by listing the folders the
// request touched, so that only the rest is sent again. An item that only
// looks done (its name is there, but may have been there before) is "unsure":
// sent again it could be done twice, so it is neither sent nor counted done.
//
// Used with DriveConversation::write: its check lists, splits, keeps the
// items to resend for the next attempt and books the others.

#include <string>
#include <vector>

#include "drive_run/listing.h"

namespace vextral::drive_run {

enum class ResendState { Resend, Done, Unsure };

template <typename Item>
struct ResendSplit {
    std::vector<Item> resend;
    std::vector<Item> done;
    std::vector<Item> unsure;
};

// Sorts `items` by `state_of(item)`, keeping their order within each part.
template <typename Item, typename StateOf>
ResendSplit<Item> split_for_resend(std::vector<Item> items, StateOf&& state_of) {
    ResendSplit<Item> split;
    for (auto& item : items) {
        switch (state_of(item)) {
            case ResendState::Resend: split.resend.push_back(std::move(item)); break;
            case ResendState::Done: split.done.push_back(std::move(item)); break;
            case ResendState::Unsure: split.unsure.push_back(std::move(item)); break;
        }
    }
    return split;
}

// Lists the folders `state_of(folders, item)` asks for, each once, and sorts
// `items` by its answer.
template <typename Item, typename StateOf>
ResendSplit<Item> split_after_lost_answer(std::vector<Item> items, ListNames list, StateOf&& state_of) {
    ListedFolders folders(std::move(list));
    return split_for_resend(std::move(items), [&](const Item& item) { return state_of(folders, item); });
}

// A name that is there now and was not there before the request: done. A
// name that is not there: to send again. Otherwise nobody can tell.
inline ResendState state_by_new_name(const FolderNames* names, const std::string& name, bool was_absent_before) {
    if (!names) return ResendState::Unsure;
    if (!names->contains(name)) return ResendState::Resend;
    return was_absent_before ? ResendState::Done : ResendState::Unsure;
}

// An item that moves its source away (a move or a rename): still there means
// to send again, gone means done.
inline ResendState state_by_source(const FolderNames* names, const std::string& source_name) {
    if (!names) return ResendState::Unsure;
    return names->contains(source_name) ? ResendState::Resend : ResendState::Done;
}

}  // namespace vextral::drive_run
