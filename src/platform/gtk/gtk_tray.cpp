/*
 * Builds the menu and attaches it to the indicator. Each menu item calls a function inside one
 * heap copy of the actions; the signal handlers hold raw pointers into that copy, so it has to
 * outlive the menu.
 */
#include "platform/gtk/gtk_tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

namespace vextral::platform::gtk {
namespace {
GtkWidget* menu_item(const char* text, std::function<void()>* action) {
    GtkWidget* item = gtk_menu_item_new_with_label(text);
    g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                         (*static_cast<std::function<void()>*>(data))();
                     }),
                     action);
    return item;
}
}  // namespace

void build_tray(const std::filesystem::path& icon_file, TrayActions actions) {
    // Kept for the life of the process, as the tray itself is.
    auto* kept = new TrayActions(std::move(actions));
    // The indicator wants an icon name and a folder to search: /x/icons/vextral.svg is passed as
    // "vextral" here and /x/icons below.
    AppIndicator* indicator = app_indicator_new("vextral", icon_file.stem().c_str(),
                                                APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    app_indicator_set_icon_theme_path(indicator, icon_file.parent_path().c_str());
    app_indicator_set_title(indicator, "Vextral");

    GtkWidget* menu = gtk_menu_new();
    GtkWidget* show = menu_item("显示主窗口", &kept->show);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), show);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), menu_item("退出", &kept->quit));
    gtk_widget_show_all(menu);
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    // A middle click activates this same menu item, so both ways run kept->show.
    app_indicator_set_secondary_activate_target(indicator, show);
    // A new indicator is passive and therefore hidden; it is switched on last, with its menu in
    // place.
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
}

}  // namespace vextral::platform::gtk
