// Seeding the fake drive from JSON, for the standalone program:
// {"accounts": [{"bduss", "stoken", "uk", "username", "bdstoken"?, "folders": ["/a"],
//                "files": [{"path", "size"?, "md5"?}]}],
//  "shares": [{"surl", "pwd"?, "owner_uk", "paths": [...], "title"?}],
//  "records": [{"owner_uk", "typicalPath", "passwd"?, "status"?, "expiredType"?, "vCnt"?, "dCnt"?, "tCnt"?,
//               "ctime"?}]  (own shares as the share records list them),
//  "friends": [{"uk", "friend_uk", "remark"?}],
//  "friend_messages" / "group_messages": [{"msg_id", "from_uk", "to_uk"?, "gid"?, "paths"}],
//  "groups": [{"uk", "gid", "gnum"?, "name", "members"?: [uk...]}],
//  "generated": [{"uk", "root", "depth", "fanout", "files", "size"?}]  (trees made up as asked, before the shares),
//  "page_caps": {"/share/list": 100, ...}}
#include "fakes/fake_drive.h"

namespace vextral::fakes {

void FakeDrive::seed(const nlohmann::json& seed) {
    for (const auto& a : seed.value("accounts", nlohmann::json::array())) {
        FakeAccount account{a.at("bduss").get<std::string>(), a.at("stoken").get<std::string>(),
                            a.at("uk").get<std::int64_t>(), a.value("username", std::string("user")),
                            a.value("bdstoken", std::string())};
        account.photo = a.value("photo", std::string());
        account.is_vip = a.value("is_vip", 0);
        account.is_svip = a.value("is_svip", 0);
        if (a.contains("quota_total")) account.quota_total = a.at("quota_total").get<std::int64_t>();
        auto uk = account.uk;
        add_account(std::move(account));
        for (const auto& folder : a.value("folders", nlohmann::json::array())) add_folder(uk, folder.get<std::string>());
        for (const auto& file : a.value("files", nlohmann::json::array())) {
            add_file(uk, file.at("path").get<std::string>(), file.value("size", std::int64_t{1}),
                     file.value("md5", std::string()));
        }
    }
    for (const auto& g : seed.value("generated", nlohmann::json::array())) {
        add_generated_tree({g.at("uk").get<std::int64_t>(), g.at("root").get<std::string>(), g.value("depth", 1),
                            g.value("fanout", 10), g.value("files", 10), g.value("size", std::int64_t{1})});
    }
    for (const auto& [path, entries] : seed.value("page_caps", nlohmann::json::object()).items()) {
        set_page_cap(path, entries.get<int>());
    }
    for (const auto& s : seed.value("shares", nlohmann::json::array())) {
        add_share({s.at("surl").get<std::string>(), s.value("pwd", std::string()), s.at("owner_uk").get<std::int64_t>(),
                   s.at("paths").get<std::vector<std::string>>(), s.value("title", std::string())});
    }
    for (const auto& r : seed.value("records", nlohmann::json::array())) {
        add_share_record({.owner_uk = r.at("owner_uk").get<std::int64_t>(),
                          .typical_path = r.at("typicalPath").get<std::string>(),
                          .passwd = r.value("passwd", std::string()),
                          .status = r.value("status", 0),
                          .expired_type = r.value("expiredType", 1),
                          .v_cnt = r.value("vCnt", std::int64_t{0}),
                          .d_cnt = r.value("dCnt", std::int64_t{0}),
                          .t_cnt = r.value("tCnt", std::int64_t{0}),
                          .ctime = r.value("ctime", std::int64_t{0})});
    }
    for (const auto& f : seed.value("friends", nlohmann::json::array())) {
        add_friend(f.at("uk").get<std::int64_t>(), f.at("friend_uk").get<std::int64_t>(), f.value("remark", std::string()));
    }
    auto message = [](const nlohmann::json& m) {
        return FakeMessageSpec{m.at("msg_id").get<std::string>(), m.at("from_uk").get<std::int64_t>(),
                               m.value("to_uk", std::int64_t{0}), m.value("gid", std::string()),
                               m.at("paths").get<std::vector<std::string>>()};
    };
    for (const auto& m : seed.value("friend_messages", nlohmann::json::array())) add_friend_message(message(m));
    for (const auto& m : seed.value("group_messages", nlohmann::json::array())) add_group_message(message(m));
    for (const auto& g : seed.value("groups", nlohmann::json::array())) {
        add_group(g.at("uk").get<std::int64_t>(),
                  {g.at("gid").get<std::string>(), g.value("gnum", std::string()), g.value("name", std::string()),
                   g.value("members", std::vector<std::int64_t>{})});
    }
}

}  // namespace vextral::fakes
