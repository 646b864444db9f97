/*
 * Builds a top-level GTK window around one web view, keeps that view on the application's own
 * pages, and ties the widget's life to the Window object. Either side may end first: the "destroy"
 * signal clears window_ and tells the Application, while the destructor disconnects its handlers
 * and destroys a widget that is still there. A page is loaded either with the window shown at once
 * or with the showing held back until loading ends.
 */
#include "window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "application.h"

namespace corvina::framework {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  // Returning FALSE leaves the decision to WebKit's default handling, as for response decisions
  // here; TRUE means it has been settled.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* app = static_cast<Application*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The origin is compared with a slash added, since a bare prefix would also match a longer host
  // name that begins the same way.
  std::string_view target = uri ? uri : "";
  // Pages never leave our origin and never open windows; outside links go to the system browser
  // through open_external_url.
  bool ours = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
              (target.starts_with(std::string(Application::kOrigin) + "/") || target == "about:blank" ||
               target == "about:srcdoc" || app->is_app_uri(target));
  if (ours) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

std::string page_uri(Application& app, const std::string& page) {
#ifdef CORVINA_DEVELOPMENT_BUILD
  std::string base = app.context().config.dev_url;
  if (!base.empty() && base.back() == '/') base.pop_back();
#else
  std::string base = Application::kOrigin;
#endif
  // Exactly one slash joins the two parts: "index.html" and "/index.html" give the same address.
  return base + (page.starts_with("/") ? page : "/" + page);
}

}  // namespace

// The view's reference is taken here, but none is taken on ucm although the destructor drops one,
// so the caller must hand over a reference of its own.
Window::Window(Application& app, const config::WindowConfig& config, WebKitWebView* view, WebKitUserContentManager* ucm)
    : app_(app), label_(config.label), view_(view), ucm_(ucm) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), config.width, config.height);
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(GTK_WINDOW(window_), config.decorations);
  gtk_window_set_resizable(GTK_WINDOW(window_), config.resizable);
  if (config.maximized) gtk_window_maximize(GTK_WINDOW(window_));

  // This reference keeps view_ valid after the container is destroyed, until the destructor
  // releases it.
  g_object_ref_sink(view_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), &app_);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* window = static_cast<Window*>(self);
                     // Cleared first, so that the destructor does not destroy the widget a second
                     // time. Telling the Application comes last, and nothing here touches the
                     // Window after it.
                     window->window_ = nullptr;
                     window->app_.on_window_destroyed(window);
                   }),
                   this);
}

Window::~Window() {
  if (window_) {
    // Disconnecting comes before destroying; otherwise the "destroy" handler would report this
    // half-destroyed Window to the Application.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(ucm_, this);
  g_object_unref(view_);
  g_object_unref(ucm_);
}

void Window::load_page(const std::string& page) {
  webkit_web_view_load_uri(view_, page_uri(app_, page).c_str());
  gtk_widget_show_all(window_);
}

void Window::load_page_then_show(const std::string& page, std::function<void(Window&)> shown) {
  // The optional holds a value even when shown is an empty function: having a value means a
  // showing is pending, and the function inside is only an extra step.
  showing_when_loaded_ = std::move(shown);
  // Whoever shows the window first (a second press, the page's own show) takes the waiting showing's place.
  g_signal_connect(
      window_, "show",
      G_CALLBACK(+[](GtkWidget*, gpointer self) { static_cast<Window*>(self)->showing_when_loaded_.reset(); }), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     auto* window = static_cast<Window*>(self);
                     // A page that fails to load ends here too, so the window never stays unseen.
                     if (event != WEBKIT_LOAD_FINISHED || !window->showing_when_loaded_ || !window->window_) return;
                     // The callback is moved out before the window is shown, because showing emits
                     // "show", whose handler resets the optional. The handler stays connected, and
                     // later page loads find nothing pending and return.
                     auto shown = std::move(*window->showing_when_loaded_);
                     window->showing_when_loaded_.reset();
                     gtk_widget_show(window->window_);
                     if (shown) shown(*window);
                   }),
                   this);
  // Showing the window later does not show its children, so the view is made visible now.
  gtk_widget_show(GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, page_uri(app_, page).c_str());
}

}  // namespace corvina::framework
