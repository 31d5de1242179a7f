/*
 * Finds a newer release, downloads its package and passes it to the installer.
 * download_and_install takes the busy flag and calls install, which runs check again for itself,
 * so it needs no earlier call to check. download then sends each piece to a temporary file and to
 * the signature check in one pass. install_update is reached only after that check has accepted
 * the whole package. Guards clear the flag and remove the temporary file on every way out.
 */
#include "updater/updater.h"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "common/build_target.h"
#include "maker/maker_messages.h"
#include "net/http_client.h"
#include "platform/logging.h"
#include "platform/write_all.h"
#include "updater/minisign.h"
#include "updater/progress_pacer.h"
#include "updater/version.h"

namespace vextral::updater {
namespace fs = std::filesystem;
namespace {
constexpr std::string_view kTarget = "vextral::updater";

// Clears the busy flag however the update ends.
struct BusyGuard {
    std::atomic<bool>& busy;
    ~BusyGuard() { busy = false; }
};

// The downloaded package is removed whatever happens after it was written.
struct DownloadedFile {
    fs::path path;
    int fd = -1;
    ~DownloadedFile() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

// Trailing slashes are dropped because the feed path is appended with its own leading slash.
Updater::Updater(UpdaterConfig config, Emit emit) : config_(std::move(config)), emit_(std::move(emit)) {
    while (!config_.service_url.empty() && config_.service_url.back() == '/') config_.service_url.pop_back();
}

std::expected<std::optional<Release>, std::string> Updater::check() const {
    net::HttpClient client({.connect_timeout = config_.connect_timeout, .total_timeout = config_.feed_timeout});
    net::HttpRequest request{.url = config_.service_url + "/api/v1/webui-updater"};
    // The feed decides what gets installed: it is read from the service
    // itself, never from where a redirect would take the check.
    bool redirect_refused = false;
    request.allow_redirect = [&](const std::string& target) {
        // Kept outside the callback so that the code after send can tell a refused redirect from
        // other failures.
        redirect_refused = !is_allowed_feed_redirect(config_.service_url, target);
        return !redirect_refused;
    };
    auto response = client.send(std::move(request));
    // Tested before the response, so the caller gets this reason whatever send returned for the
    // stopped request.
    if (redirect_refused) return std::unexpected("检查更新失败: 更新信息的重定向地址必须使用 HTTPS 且不离开更新服务");
    if (!response) return std::unexpected(fmt::format("检查更新失败: {}", maker::network_error_message(response.error())));
    // Must come before the success test: 204 is a success too, but has no body for read_release to
    // parse.
    if (response->status == 204) return std::nullopt;
    if (!response->is_success()) {
        return std::unexpected(
            fmt::format("检查更新失败: {}", maker::status_error_message(static_cast<std::uint16_t>(response->status))));
    }
    auto release = read_release(response->body, common::kBuildTarget);
    if (!release) return std::unexpected(release.error());
    // A feed version that can't be parsed is an error, while an unreadable running version only
    // means no update. Running 1.2.0, an offer of 1.2.0-beta.2 ranks lower and 1.2.0+abc ranks
    // equal, so neither is offered.
    auto offered = parse_version(release->version);
    auto running = parse_version(config_.current_version);
    if (!offered) return std::unexpected(fmt::format("更新版本号无效: {}", release->version));
    // Without a running version to compare with, nothing counts as newer.
    if (!running || *offered <= *running) return std::nullopt;
    return std::move(*release);
}

std::expected<fs::path, std::string> Updater::download_and_install() {
    // exchange sets the flag and reads its old value in one step, so of two simultaneous calls
    // only one goes on. The other returns before a BusyGuard exists and so can't clear the flag of
    // the running update.
    if (busy_.exchange(true)) return std::unexpected("更新正在进行中");
    BusyGuard guard{busy_};
    // Refused before anything is fetched: there is nothing this install could replace.
    if (!config_.layout) return std::unexpected(kUnsupportedInstall);
    if (config_.public_key.empty()) return std::unexpected("未配置更新公钥");
    auto installed = install(*config_.layout);
    if (!installed) logging::warn(kTarget, "更新失败: {}", installed.error());
    return installed;
}

std::expected<fs::path, std::string> Updater::install(const InstallLayout& layout) {
    // The feed is asked anew, so the release installed is the one offered now, not one the page
    // was shown earlier.
    auto release = check();
    if (!release) return std::unexpected(release.error());
    if (!*release) return std::unexpected("没有可用的更新");
    const auto& offered = **release;
    if (!is_allowed_package_url(offered.url)) return std::unexpected("更新包地址必须使用 HTTPS");
    // parse_version cuts off everything from "+" without looking at it, so "1.3.0+a/b" gets
    // through check. The full text goes on to install_update and needs this test of its own.
    if (!is_safe_version_folder(offered.version)) return std::unexpected(fmt::format("更新版本号无效: {}", offered.version));
    // Started before the download: a key or signature refused here costs no transfer, and the
    // check must exist to receive the first bytes.
    auto check_signature = MinisignCheck::start(config_.public_key, offered.signature);
    if (!check_signature) return std::unexpected(check_signature.error());

    // Runs before this update's temporary file is created, so it can't meet that file.
    remove_leftovers(layout);
    DownloadedFile file;
    auto pattern = (layout.versions() / ".download-XXXXXX").string();
    // mkostemp replaces the X's in place, so `pattern` holds the real file name afterwards.
    file.fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // 0600
    if (file.fd < 0) return std::unexpected("无法创建更新下载文件");
    // Set only once the file exists, so that after a failed mkostemp the destructor has nothing to
    // unlink.
    file.path = pattern;
    logging::info(kTarget, "开始下载更新 {}", offered.version);
    auto received = download(offered.url, file.fd, [&](std::string_view bytes) { check_signature->update(bytes); });
    if (!received) return std::unexpected(received.error());
    if (::fsync(file.fd) != 0) return std::unexpected("写入更新下载文件失败");
    // The gate for the install: the bytes are on disk by now, but a package that fails here is
    // deleted by DownloadedFile and never reaches install_update.
    if (auto verified = check_signature->finish(file.path); !verified) return std::unexpected(verified.error());
    if (config_.install.after_step) config_.install.after_step(InstallStep::Downloaded);

    auto program = install_update(layout, file.path, offered.version, config_.install);
    if (!program) return std::unexpected(program.error());
    logging::info(kTarget, "更新 {} 已安装，正在重启", offered.version);
    return program;
}

std::expected<std::uint64_t, std::string> Updater::download(const std::string& url, int fd,
                                                            const std::function<void(std::string_view)>& on_bytes) {
    std::optional<std::uint64_t> declared;
    std::uint64_t received = 0;
    // A callback that returns false to stop the transfer first writes its reason here.
    std::string refusal;  // why our side ended the transfer
    ProgressPacer pacer(config_.clock, [this](std::uint64_t bytes) {
        emit_({{"event", "Progress"}, {"data", {{"chunkLength", bytes}}}});
    });
    net::HttpRequest request{.url = url};
    // Every hop of the way is held to the rule the offered address was held to.
    request.allow_redirect = [&](const std::string& target) {
        if (is_allowed_package_url(target)) return true;
        refusal = "更新包的重定向地址必须使用 HTTPS";
        return false;
    };
    request.on_head = [&](int status, std::optional<std::uint64_t> length) {
        if (status < 200 || status > 299) {
            refusal = fmt::format("下载更新失败 ({})", status);
            return false;
        }
        // Turns away a package declared too large before any of it is written. The length may be
        // absent, so on_body counts the real bytes as well.
        if (length && *length > config_.max_package_bytes) {
            refusal = "更新包过大";
            return false;
        }
        declared = length;
        // contentLength is null when the server declares no length, so the page can't count on a
        // total.
        nlohmann::ordered_json data = {{"contentLength", length ? nlohmann::ordered_json(*length) : nullptr}};
        emit_({{"event", "Started"}, {"data", data}});
        return true;
    };
    request.on_body = [&](std::string_view piece) {
        // Counted before writing, so the piece that crosses the limit never reaches the file.
        received += piece.size();
        if (received > config_.max_package_bytes) {
            refusal = "更新包过大";
            return false;
        }
        if (!platform::write_all(fd, piece)) {
            refusal = "写入更新下载文件失败";
            return false;
        }
        // Comes after the write, so the signature check sees just the bytes that went into the
        // file, in the same order.
        on_bytes(piece);
        pacer.add(piece.size());
        return true;
    };
    net::HttpClient client({.connect_timeout = config_.connect_timeout, .low_speed_time = config_.low_speed_time});
    auto response = client.send(request);
    // Our own reason goes first, since a transfer stopped by a callback could otherwise be
    // reported as a network failure.
    if (!refusal.empty()) return std::unexpected(refusal);
    if (!response) return std::unexpected(fmt::format("下载更新失败: {}", maker::network_error_message(response.error())));
    if (!response->is_success()) return std::unexpected(fmt::format("下载更新失败 ({})", response->status));
    // A transfer that ends early is caught here: 5000 bytes declared and 4000 received is an
    // error.
    if (declared && received != *declared) return std::unexpected("更新包大小与声明不符");
    if (received == 0) return std::unexpected("更新包为空");
    // Sends the held remainder before "Finished", so the chunk lengths add up to `received` by
    // then.
    pacer.flush();
    // Means that the download is complete, not the install: the signature is still to be checked.
    // A failed download sends no "Finished", even after "Started".
    emit_({{"event", "Finished"}});
    return received;
}

}  // namespace vextral::updater
