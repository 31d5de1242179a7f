#pragma once
// What a drive call asks beyond the account, where it asks more than a value
// or two: one named value per call, so that a call reads as its fields and an
// optional part is left out by name rather than passed as a run of nullopts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vextral::file_api {

// One page of a folder of the account's own drive, newest first.
struct FolderPageQuery {
    std::string dir;         // the folder's full path
    std::int32_t page = 1;   // 1-based
    std::int32_t num = 100;  // entries per page
};

// A folder of a share, listed in the directory form; the share's id and its
// sharer come from the share's root listing.
struct ShareFolder {
    std::string dir;
    std::int64_t share_id = 0;
    std::int64_t sharer_uk = 0;
};

struct ShareListQuery {
    std::string surl;
    std::string sekey;                  // the share's key from verification; empty for an open share
    std::optional<ShareFolder> folder;  // none: the share's root
    std::int32_t page = 1;
};

// Files of a share saved into the account's own drive.
struct ShareTransfer {
    std::string surl;
    std::string sekey;
    std::int64_t share_id = 0;
    std::int64_t sharer_uk = 0;
    std::vector<std::int64_t> fs_ids;
    std::string save_path;
};

// A link of the account's own files.
struct ShareCreate {
    std::vector<std::int64_t> fs_ids;
    std::int32_t period = 0;  // days; 0 for a link without end
    std::string pwd;          // the extraction code
};

// One folder (or the top) of what a friend shared in a conversation.
struct FriendFilesQuery {
    std::int64_t from_uk = 0;
    std::int64_t to_uk = 0;
    std::string msg_id;
    std::string fs_id;
    std::int32_t page = 1;
    std::int32_t num = 100;
};

// One folder (or the top) of a message of a group's file library.
struct GroupFilesQuery {
    std::int64_t from_uk = 0;
    std::string msg_id;
    std::string gid;
    std::string fs_id;
    std::int32_t page = 1;
    std::int32_t limit = 100;
};

// Files a friend shared, saved into the account's own drive.
struct FriendTransfer {
    std::int64_t from_uk = 0;
    std::int64_t to_uk = 0;
    std::string msg_id;
    std::vector<std::string> fs_ids;
    std::string save_path;
    std::optional<std::string> ondup;
};

// Files of a group's message, saved into the account's own drive.
struct GroupTransfer {
    std::int64_t from_uk = 0;
    std::string msg_id;
    std::string gid;
    std::vector<std::string> fs_ids;
    std::string save_path;
    std::optional<std::string> ondup;
};

}  // namespace vextral::file_api
