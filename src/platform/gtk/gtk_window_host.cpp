/*
 * Keeps one entry per label and runs the window operations on the GTK thread; windows_ has no lock
 * and relies on that. Creating a window connects its signals with the entry's address as their
 * data and then stores the entry. Destroying the GTK window fires on_destroy, which erases the
 * entry, so the map follows the widgets. Operations with an immediate answer go through on_gtk.
 * Cookie and folder requests use await_on_gtk and give WebKit or GTK a heap-allocated completion,
 * which the callback takes back, calls and frees.
 */
#include "platform/gtk/gtk_window_host.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include "platform/gtk/gtk_thread.h"
#include "platform/gtk/main_window_chrome.h"
#include "platform/headless_window_host.h"
#include "platform/logging.h"

namespace vextral::platform::gtk {

// One window and what its callbacks need. Signal handlers hold its raw address, so it lives on the
// heap and must not be copied or moved. GTK owns the window and the view inside it; the context
// reference is the struct's own and is dropped in the destructor.
struct HostedWindow {
    GtkWindowHost* host = nullptr;
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* context = nullptr;
    // Borrowed from the data manager, which the context keeps alive.
    WebKitCookieManager* cookies = nullptr;
    PageLoadHandler on_page_load;
    bool is_main = false;
    std::string own_origin;  // main window: the bridge's origin

    ~HostedWindow() {
        if (context) g_object_unref(context);
    }
};

namespace {
constexpr const char* kLog = "vextral::platform::gtk";
using CookieList = std::expected<std::vector<Cookie>, std::string>;

std::string origin_of(const std::string& url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return url;
    auto path = url.find_first_of("/?#", scheme_end + 3);
    return url.substr(0, path);
}

// A web context over `dir` alone (or over memory only): cookies, storage and cache of this window only.
WebKitWebContext* context_over(const std::filesystem::path& dir, bool ephemeral, WebKitCookieManager** cookies) {
    if (ephemeral) {
        // An ephemeral manager keeps its data in memory, so `dir` plays no part on this path.
        WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
        WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
        *cookies = webkit_website_data_manager_get_cookie_manager(data);
        // The context holds its own reference to the manager, so the cookie manager handed out
        // above outlives this unref.
        g_object_unref(data);
        return context;
    }
    auto cache = dir / "cache";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", dir.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    *cookies = webkit_website_data_manager_get_cookie_manager(data);
    // WebKit keeps cookies in memory until it is given a file; without this call they would be
    // gone at the next start.
    webkit_cookie_manager_set_persistent_storage(*cookies, (dir / "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_object_unref(data);
    return context;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* hosted = static_cast<HostedWindow*>(data);
    // Redirects and commits are not passed on: a handler hears of the start and the end of a load.
    if (!hosted->on_page_load || (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED)) return;
    const char* uri = webkit_web_view_get_uri(view);
    // WebKit may have no URI to give, and a string must not be built from a null pointer.
    hosted->on_page_load(event == WEBKIT_LOAD_STARTED ? PageLoad::Started : PageLoad::Finished, uri ? uri : "");
}

// The main window keeps running when closed: a close only hides it, so the tray
// and a second start still find it.
gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
    // FALSE lets GTK go on and destroy the window, which leads to on_destroy. TRUE, below, stops
    // it there.
    if (!static_cast<HostedWindow*>(data)->is_main) return FALSE;
    gtk_widget_hide(widget);
    return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* hosted = static_cast<HostedWindow*>(data);
    // forget frees `hosted`, so nothing may use it after this call.
    hosted->host->forget(hosted->label);
}

// Hands an address to the desktop's default program if it starts with one of the listed schemes.
// Null, file: and other addresses match none, and nothing happens. A failed launch is logged and
// the page is not told.
void open_outside(const char* uri) {
    std::string_view text(uri ? uri : "");
    for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"}) {
        if (!text.starts_with(scheme)) continue;
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
            logging::warn(kLog, "打开链接失败: {}", error ? error->message : "");
            g_clear_error(&error);
        }
        return;
    }
}

// The main window shows only the interface; links elsewhere go to the system's browser.
gboolean on_main_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    // Response decisions stay with WebKit, which is what FALSE means here.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* hosted = static_cast<HostedWindow*>(data);
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A missing URI counts as foreign; open_outside then drops it.
    bool own = uri && origin_of(uri) == hosted->own_origin;
    // There are three cases. A navigation within the own origin goes ahead; a request to open that
    // origin in a new window is ignored and opens nothing; any other address is ignored here and
    // offered to open_outside.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && own) return FALSE;
    if (!own) open_outside(uri);
    webkit_policy_decision_ignore(decision);
    // TRUE tells WebKit that the decision has been made, so its default handling does not run as
    // well.
    return TRUE;
}

void on_chrome_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    // Page script can post any JavaScript value, and just strings are passed on to
    // begin_window_drag.
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    begin_window_drag(static_cast<HostedWindow*>(data)->window, text);
    g_free(text);
}

// Copies the cookie's fields, so the caller can free the SoupCookie afterwards. The expiry is not
// carried over: max_age_seconds keeps its default.
Cookie from_soup(SoupCookie* soup) {
    return Cookie{.name = soup_cookie_get_name(soup),
                  .value = soup_cookie_get_value(soup),
                  .domain = soup_cookie_get_domain(soup),
                  .path = soup_cookie_get_path(soup),
                  .secure = soup_cookie_get_secure(soup) != FALSE,
                  .http_only = soup_cookie_get_http_only(soup) != FALSE};
}

using CookieFinish = GList* (*)(WebKitCookieManager*, GAsyncResult*, GError**);

// The two cookie queries differ only in their finish function. Taking it as a template argument
// leaves a plain function, as GLib's callback type requires, and keeps `data` free for the
// completion.
template <CookieFinish finish>
void on_cookies(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes over the completion the request allocated, so it is freed on the error path and the
    // normal one.
    std::unique_ptr<std::function<void(CookieList)>> done(static_cast<std::function<void(CookieList)>*>(data));
    GError* error = nullptr;
    GList* list = finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
    // The error decides, not the list: in GLib a null list is simply an empty one, here a window
    // without matching cookies.
    if (error) {
        (*done)(std::unexpected(std::string(error->message)));
        g_error_free(error);
        return;
    }
    std::vector<Cookie> cookies;
    for (GList* item = list; item; item = item->next) cookies.push_back(from_soup(static_cast<SoupCookie*>(item->data)));
    // The finish function hands over both the list and the cookies in it, so both are freed.
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    (*done)(std::move(cookies));
}

void on_cookie_added(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::function<void(WindowStatus)>> done(static_cast<std::function<void(WindowStatus)>*>(data));
    GError* error = nullptr;
    // A refusal may come without a GError, which is why the message below has a fallback text.
    if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error)) {
        (*done)(std::unexpected(std::string(error ? error->message : "cookie refused")));
        g_clear_error(&error);
        return;
    }
    (*done)(WindowStatus{});
}

[[nodiscard]] WindowStatus missing(const std::string& label) { return std::unexpected(window_not_found(label)); }

using FolderAnswer = std::expected<std::optional<std::filesystem::path>, std::string>;

// Ends choose_folder's wait. Cancelling or closing the dialog answers with an empty optional,
// which is a normal result and not an error.
void on_folder_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<std::function<void(FolderAnswer)>> done(static_cast<std::function<void(FolderAnswer)>*>(data));
    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        // The file name is null when the choice has no local path; that too leaves the answer
        // empty.
        if (path) chosen = std::filesystem::path(path);
        g_free(path);
    }
    // A native dialog is no widget and has no parent to free it, so the reference from its
    // creation is dropped here.
    g_object_unref(dialog);
    (*done)(chosen);
}
}  // namespace

// on_gtk compares against this thread to choose between running directly and queueing, so the host
// must be built on the thread that will run the GTK loop.
GtkWindowHost::GtkWindowHost() { gtk_thread_id() = std::this_thread::get_id(); }

GtkWindowHost::~GtkWindowHost() {
    // Widgets are collected first because each destroy runs on_destroy, which erases from windows_
    // and would invalidate the iterator of a loop over it.
    std::vector<GtkWidget*> widgets;
    for (auto& [label, hosted] : windows_) widgets.push_back(GTK_WIDGET(hosted->window));
    // Destroying sends no delete-event, so the main window goes too and is not merely hidden.
    for (auto* widget : widgets) gtk_widget_destroy(widget);
}

// For the GTK thread, since the map is unlocked. The pointer is good until that window is
// destroyed.
HostedWindow* GtkWindowHost::find(const std::string& label) const {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second.get();
}

void GtkWindowHost::forget(const std::string& label) { windows_.erase(label); }

// This lookup does not hop to the GTK thread, so the caller has to be on it already.
void* GtkWindowHost::native_window(const std::string& label) const {
    auto* hosted = find(label);
    return hosted ? hosted->window : nullptr;
}

WindowStatus GtkWindowHost::create(const WindowSpec& spec) {
    // Capturing by reference works because on_gtk returns only after the body has run, so `spec`
    // outlives it.
    return on_gtk([&]() -> WindowStatus {
        // Checked before anything is built: emplace would keep the old entry and discard the new
        // one, whose address the signals already hold.
        if (find(spec.label)) return std::unexpected(fmt::format("窗口标签已存在: {}", spec.label));
        auto hosted = std::make_unique<HostedWindow>();
        hosted->host = this;
        hosted->label = spec.label;
        hosted->on_page_load = spec.on_page_load;
        hosted->context = context_over(spec.data_dir, spec.ephemeral, &hosted->cookies);
        // A drive window gets no script and no message handler of ours: it runs the drive's pages.
        hosted->view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(hosted->context));
        hosted->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(hosted->window, spec.title.c_str());
        gtk_window_set_default_size(hosted->window, spec.width, spec.height);
        gtk_window_set_resizable(hosted->window, TRUE);
        if (spec.centred) gtk_window_set_position(hosted->window, GTK_WIN_POS_CENTER);
        gtk_container_add(GTK_CONTAINER(hosted->window), GTK_WIDGET(hosted->view));
        g_signal_connect(hosted->view, "load-changed", G_CALLBACK(on_load_changed), hosted.get());
        g_signal_connect(hosted->window, "delete-event", G_CALLBACK(on_delete), hosted.get());
        g_signal_connect(hosted->window, "destroy", G_CALLBACK(on_destroy), hosted.get());
        // The move below empties `hosted` but leaves the object where it is, so this pointer
        // matches the one given to the signals.
        auto* raw = hosted.get();
        windows_.emplace(spec.label, std::move(hosted));
        // Loading begins after the handlers are connected and the entry is stored, so the first
        // load event finds both.
        webkit_web_view_load_uri(raw->view, spec.start_url.c_str());
        gtk_widget_show_all(GTK_WIDGET(raw->window));
        return {};
    });
}

WindowStatus GtkWindowHost::create_main(const MainWindowSpec& spec) {
    return on_gtk([&]() -> WindowStatus {
        if (find(kMainWindow)) return std::unexpected(fmt::format("窗口标签已存在: {}", kMainWindow));
        auto hosted = std::make_unique<HostedWindow>();
        hosted->host = this;
        hosted->label = kMainWindow;
        hosted->is_main = true;
        // The start URL has more in it than the origin; on_main_policy compares just this part.
        hosted->own_origin = origin_of(spec.start_url);
        hosted->context = context_over(spec.data_dir, false, &hosted->cookies);

        WebKitUserContentManager* content = webkit_user_content_manager_new();
        std::string allowed = hosted->own_origin + "/*";
        // A null-terminated list, as WebKit expects. It limits the script to pages of the own
        // origin, while the flags below limit it to the top frame and to a document that has been
        // parsed.
        const char* allow_list[] = {allowed.c_str(), nullptr};
        WebKitUserScript* script = webkit_user_script_new(main_window_chrome_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, allow_list, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        // The signal's detail is the handler's name. It is connected before the name is
        // registered, so that no message can arrive without a receiver.
        g_signal_connect(content, (std::string("script-message-received::") + kChromeHandler).c_str(),
                         G_CALLBACK(on_chrome_message), hosted.get());
        webkit_user_content_manager_register_script_message_handler(content, kChromeHandler);
        // Context and content manager can be set only during construction, and
        // webkit_web_view_new_with_context takes just the first, hence g_object_new.
        hosted->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", hosted->context,
                                                    "user-content-manager", content, nullptr));
        // The view holds its own reference by now, so the one from creation is released.
        g_object_unref(content);

        hosted->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(hosted->window, "Vextral");
        // Without a frame from the window manager there is no title bar to drag; moves come in
        // through on_chrome_message.
        gtk_window_set_decorated(hosted->window, FALSE);
        gtk_window_set_default_size(hosted->window, 1280, 800);
        GdkGeometry minimum{.min_width = 1200, .min_height = 720};
        gtk_window_set_geometry_hints(hosted->window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
        // The null error pointer means that an unreadable icon is ignored and the window still
        // opens.
        if (!spec.icon_file.empty()) gtk_window_set_icon_from_file(hosted->window, spec.icon_file.c_str(), nullptr);
        gtk_container_add(GTK_CONTAINER(hosted->window), GTK_WIDGET(hosted->view));
        g_signal_connect(hosted->view, "decide-policy", G_CALLBACK(on_main_policy), hosted.get());
        g_signal_connect(hosted->window, "delete-event", G_CALLBACK(on_delete), hosted.get());
        g_signal_connect(hosted->window, "destroy", G_CALLBACK(on_destroy), hosted.get());
        auto* raw = hosted.get();
        windows_.emplace(kMainWindow, std::move(hosted));
        webkit_web_view_load_uri(raw->view, spec.start_url.c_str());
        gtk_widget_show_all(GTK_WIDGET(raw->window));
        gtk_window_present(raw->window);
        return {};
    });
}

bool GtkWindowHost::exists(const std::string& label) {
    return on_gtk([&] { return find(label) != nullptr; });
}

// Shared path of the operations that need nothing but the window. `action` is a plain function
// pointer, so its lambda cannot capture; set_keep_above and navigate carry an argument and
// therefore do their own lookup.
WindowStatus GtkWindowHost::with_window(const std::string& label, void (*action)(HostedWindow&)) {
    return on_gtk([&]() -> WindowStatus {
        auto* hosted = find(label);
        if (!hosted) return missing(label);
        action(*hosted);
        return {};
    });
}

WindowStatus GtkWindowHost::show(const std::string& label) {
    return with_window(label, [](HostedWindow& w) { gtk_widget_show(GTK_WIDGET(w.window)); });
}

WindowStatus GtkWindowHost::hide(const std::string& label) {
    return with_window(label, [](HostedWindow& w) { gtk_widget_hide(GTK_WIDGET(w.window)); });
}

WindowStatus GtkWindowHost::focus(const std::string& label) {
    // present also shows a hidden window and restores a minimized one, besides raising it and
    // asking for focus.
    return with_window(label, [](HostedWindow& w) { gtk_window_present(w.window); });
}

WindowStatus GtkWindowHost::set_keep_above(const std::string& label, bool on) {
    return on_gtk([&]() -> WindowStatus {
        auto* hosted = find(label);
        if (!hosted) return missing(label);
        gtk_window_set_keep_above(hosted->window, on ? TRUE : FALSE);
        return {};
    });
}

WindowStatus GtkWindowHost::minimize(const std::string& label) {
    return with_window(label, [](HostedWindow& w) { gtk_window_iconify(w.window); });
}

WindowStatus GtkWindowHost::toggle_maximize(const std::string& label) {
    return with_window(label, [](HostedWindow& w) {
        // GTK is asked for the state, with no flag kept here, because the user can maximize
        // through the window manager as well.
        if (gtk_window_is_maximized(w.window)) {
            gtk_window_unmaximize(w.window);
        } else {
            gtk_window_maximize(w.window);
        }
    });
}

WindowStatus GtkWindowHost::close(const std::string& label) {
    // Acts like the window manager's close button: a delete-event follows from the loop, on which
    // on_delete hides the main window and lets others be destroyed. Success means the request was
    // made; the entry may still exist on return.
    return with_window(label, [](HostedWindow& w) { gtk_window_close(w.window); });
}

WindowStatus GtkWindowHost::navigate(const std::string& label, const std::string& url) {
    return on_gtk([&]() -> WindowStatus {
        auto* hosted = find(label);
        if (!hosted) return missing(label);
        // This starts the load and does not wait for it, so success says nothing about whether the
        // page arrives.
        webkit_web_view_load_uri(hosted->view, url.c_str());
        return {};
    });
}

CookieList GtkWindowHost::cookies_for(const std::string& label, const std::string& url) {
    return await_on_gtk<CookieList>([this, label, url](std::function<void(CookieList)> done) {
        auto* hosted = find(label);
        // Every path has to call `done`, this one included, or the waiting caller would never
        // return.
        if (!hosted) return done(std::unexpected(window_not_found(label)));
        // Returns at once; on_cookies answers later from the loop. The completion allocated here
        // belongs to that callback.
        webkit_cookie_manager_get_cookies(hosted->cookies, url.c_str(), nullptr,
                                          on_cookies<webkit_cookie_manager_get_cookies_finish>,
                                          new std::function<void(CookieList)>(std::move(done)));
    });
}

CookieList GtkWindowHost::all_cookies(const std::string& label) {
    return await_on_gtk<CookieList>([this, label](std::function<void(CookieList)> done) {
        auto* hosted = find(label);
        if (!hosted) return done(std::unexpected(window_not_found(label)));
        // Unlike cookies_for, this returns the window's whole cookie store and not just what would
        // be sent to one URL.
        webkit_cookie_manager_get_all_cookies(hosted->cookies, nullptr,
                                              on_cookies<webkit_cookie_manager_get_all_cookies_finish>,
                                              new std::function<void(CookieList)>(std::move(done)));
    });
}

WindowStatus GtkWindowHost::add_cookie(const std::string& label, const Cookie& cookie) {
    return await_on_gtk<WindowStatus>([this, label, cookie](std::function<void(WindowStatus)> done) {
        auto* hosted = find(label);
        if (!hosted) return done(missing(label));
        // In libsoup -1 means no expiry, which makes a session cookie, while 0 would expire it at
        // once.
        int max_age = cookie.max_age_seconds ? static_cast<int>(*cookie.max_age_seconds) : -1;
        SoupCookie* soup = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                           cookie.path.c_str(), max_age);
        soup_cookie_set_secure(soup, cookie.secure);
        soup_cookie_set_http_only(soup, cookie.http_only);
        webkit_cookie_manager_add_cookie(hosted->cookies, soup, nullptr, on_cookie_added,
                                         new std::function<void(WindowStatus)>(std::move(done)));
        // WebKit has taken its own copy during the call, so this one can go before on_cookie_added
        // runs.
        soup_cookie_free(soup);
    });
}

FolderAnswer GtkWindowHost::choose_folder(const std::string& title, const std::filesystem::path& start) {
    return await_on_gtk<FolderAnswer>([this, title, start](std::function<void(FolderAnswer)> done) {
        // Without a main window the dialog simply opens with no parent.
        auto* main = find(kMainWindow);
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            title.c_str(), main ? main->window : nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "选择", "取消");
        if (!start.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        g_signal_connect(dialog, "response", G_CALLBACK(on_folder_response),
                         new std::function<void(FolderAnswer)>(std::move(done)));
        // show returns immediately and the answer comes through on_folder_response, which also
        // releases the dialog, so it must not be released here.
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
}

}  // namespace vextral::platform::gtk
