/*
 * Checks the dialog plugin's open command, which takes an options object and answers with a folder
 * path. The window host given at installation supplies the choice: a fake one with a prepared
 * answer, or the headless one. Options are tested for both unsupported values and wrong types, and
 * each refusal must come back as an error result.
 */
#include <gtest/gtest.h>

#include "fakes/fake_window_host.h"
#include "platform/headless_window_host.h"
#include "plugins/dialog_plugin.h"

using namespace vextral::platform;
using namespace vextral::plugins;

namespace {

// A request whose options are all acceptable, so a refusal of it has to come from somewhere else.
nlohmann::json folder_request(const char* title = "选择数据存储目录") {
    return {{"options", {{"directory", true}, {"multiple", false}, {"title", title}, {"defaultPath", "/data"}}}};
}

TEST(DialogPlugin, AnswersTheChosenFolderOrNullOnCancel) {
    auto windows = std::make_shared<vextral::testing::FakeWindowHost>();
    PluginRouter router;
    install_dialog_plugin(router, windows);

    windows->answer_folder_chooser(std::filesystem::path("/home/user/网盘数据"));
    auto chosen = router.invoke("plugin:dialog|open", folder_request(), false);
    ASSERT_TRUE(chosen && chosen->has_value());
    EXPECT_EQ(chosen->value().dump(), nlohmann::json("/home/user/网盘数据").dump());

    // Cancelling is a normal outcome: the command succeeds with null, so callers can tell it from
    // a failure.
    windows->answer_folder_chooser(std::nullopt);
    auto cancelled = router.invoke("plugin:dialog|open", folder_request(), false);
    ASSERT_TRUE(cancelled && cancelled->has_value());
    EXPECT_TRUE(cancelled->value().is_null());
}

TEST(DialogPlugin, RefusesFilesSeveralFoldersAndHeadlessMode) {
    PluginRouter router;
    install_dialog_plugin(router, std::make_shared<HeadlessWindowHost>());
    auto files = nlohmann::json{{"options", {{"directory", false}}}};
    auto several = nlohmann::json{{"options", {{"directory", true}, {"multiple", true}}}};
    // Both requests get the message about choosing a single folder even on the headless host, so
    // the options are judged before the host matters.
    for (const auto& request : {files, several}) {
        auto refused = router.invoke("plugin:dialog|open", request, false);
        ASSERT_TRUE(refused);
        EXPECT_FALSE(refused->has_value());
        EXPECT_EQ(refused->error(), "只支持选择单个文件夹");
    }
    // The options are fine here, so it is the headless host that makes the command fail.
    auto headless = router.invoke("plugin:dialog|open", folder_request(), false);
    ASSERT_TRUE(headless);
    EXPECT_FALSE(headless->has_value());
    // Without an options object the plugin must answer with an error rather than assume a folder
    // was meant.
    auto missing = router.invoke("plugin:dialog|open", nlohmann::json::object(), false);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
}

TEST(DialogPlugin, AWronglyTypedOptionIsAnsweredInChineseAndIsNoCrash) {
    auto windows = std::make_shared<vextral::testing::FakeWindowHost>();
    PluginRouter router;
    install_dialog_plugin(router, windows);
    // Each later case keeps directory valid so that the check gets as far as the field under test.
    // The number 0 does not pass for false, and {"/a"} becomes a one-element array, not a text.
    const std::pair<nlohmann::json, std::string> cases[] = {
        {{{"directory", "yes"}}, "文件夹选择参数 directory 无效: 应为 true 或 false"},
        {{{"directory", true}, {"multiple", 0}}, "文件夹选择参数 multiple 无效: 应为 true 或 false"},
        {{{"directory", true}, {"title", 5}}, "文件夹选择参数 title 无效: 应为文本"},
        {{{"directory", true}, {"defaultPath", {"/a"}}}, "文件夹选择参数 defaultPath 无效: 应为文本"},
    };
    for (const auto& [options, text] : cases) {
        // nlohmann::json throws when a value is read as the wrong type; the plugin has to turn
        // that into an error naming the field.
        auto refused = router.invoke("plugin:dialog|open", nlohmann::json{{"options", options}}, false);
        ASSERT_TRUE(refused);
        ASSERT_FALSE(refused->has_value()) << options;
        EXPECT_EQ(refused->error(), text);
    }
}

}  // namespace
