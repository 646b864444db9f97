// One top-level window with its web view, created by the Application.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "../config/app_config.h"
#include "page_channel.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace corvina::framework {

class Application;

class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  GtkWidget* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

  // Main thread only. Loads a page of the embedded files ("index.html", "/quickchat") and shows the window.
  void load_page(const std::string& page);
  // Main thread only. The same, but the window is shown once its page has loaded (unless something showed it
  // sooner), and `shown` runs then. A window whose page shares another window's web process waits so: drawn
  // without compositing, WebKit holds the program's main loop for up to half a second at each size change
  // of a view whose page is still loading.
  void load_page_then_show(const std::string& page, std::function<void(Window&)> shown);
  // Renewed by every new page (document) of the window, so replies meant for a page that is gone are dropped.
  uint64_t generation() const { return channel_.generation(); }

 private:
  friend class Application;
  Window(Application& app, const config::WindowConfig& config, WebKitWebView* view, WebKitUserContentManager* ucm);

  Application& app_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  PageChannel channel_;
  // Set while the window waits for its page to be shown; holds what runs then (which may be nothing).
  std::optional<std::function<void(Window&)>> showing_when_loaded_;
};

}  // namespace corvina::framework
