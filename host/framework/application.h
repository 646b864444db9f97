// Our webview application framework: the GTK main loop, one web context and data store shared by
// every window, windows found by label, the embedded-file scheme, the command channel and events.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../base/dispatcher.h"
#include "../base/json.h"
#include "../config/app_config.h"
#include "../config/permissions.h"
#include "gtk_runtime.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCValue JSCValue;

namespace corvina::framework {

class Window;

enum class Automation { kOff, kOn };

// A built-in service command ("plugin:<service>|<name>"): args, the caller's window label, the reply.
// The arguments are the command's own, so a command that keeps them (for a worker) moves them.
using BuiltinCommand = std::function<void(Json args, const std::string& window_label, Reply reply)>;

class Application final : public EventSink {
 public:
  // Main thread only. `context` must outlive the application.
  static std::unique_ptr<Application> create(const config::AppContext& context, Automation automation);
  ~Application() override;

  Dispatcher& dispatcher() { return dispatcher_; }
  Runtime& runtime() { return runtime_; }
  // Main thread only, once the loop has ended. Asks every runtime task to end and waits up to
  // `limit` for them; true when none runs any more.
  bool end_tasks(std::chrono::milliseconds limit);
  const config::AppContext& context() const { return context_; }

  // Main thread only. Registers a built-in service command under its full name.
  void add_builtin(std::string name, BuiltinCommand command);
  bool has_builtin(std::string_view name) const { return builtins_.contains(name); }

  // Main thread only. Creates a window from `config`; fails when the label is taken.
  Result<Window*> create_window(const config::WindowConfig& config);
  // Main thread only.
  Window* window(std::string_view label);
  std::vector<std::string> window_labels() const;

  // Any thread. Delivers an event to every page.
  void emit(std::string_view event, Json payload) override;
  // Any thread. Delivers an event to the page of the window `label` only.
  void emit_to(std::string_view label, std::string_view event, Json payload);

  // Main thread only, before the first window. The table every built-in command call is checked against.
  void set_permissions(const config::PermissionTable* table) { permissions_ = table; }

  // Main thread only. Runs the GTK main loop until the last window is gone or quit() is called.
  int run();
  void quit(int exit_code);

  // The origin our pages are served from, "corvina://localhost".
  static constexpr const char* kScheme = "corvina";
  static constexpr const char* kOrigin = "corvina://localhost";

  // True for an address of our own pages.
  bool is_app_uri(std::string_view uri) const;

 private:
  friend class Window;
  Application(const config::AppContext& context, Automation automation);

  // Answers one message of a page's relay with a JSON array text of items, if the page of `generation`
  // is still the window's page.
  using PageAnswer = std::function<void(uint64_t generation, std::string)>;
  // Refuses one message with a failure text; the relay fails every call in it with that text.
  using PageRefusal = std::function<void(uint64_t generation, std::string)>;

  static int on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, void* data);
  // Main thread only. One message from a page's relay: a batch of requests, or the long poll.
  void on_page_message(Window& window, const std::string& text, PageAnswer answer, PageRefusal refuse);
  void deliver_event(const std::string& event, const Json& payload);
  void on_window_destroyed(Window* window);

  const config::AppContext& context_;
  Automation automation_;
  GtkRuntime runtime_;
  Dispatcher dispatcher_;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::map<std::string, BuiltinCommand, std::less<>> builtins_;
  const config::PermissionTable* permissions_ = nullptr;
  int exit_code_ = 0;
  bool quitting_ = false;
};

}  // namespace corvina::framework
