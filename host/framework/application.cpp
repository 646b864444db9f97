#include "application.h"

#include <gtk/gtk.h>
#include <time.h>

#include <webkit2/webkit2.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "../base/json_parse.h"
#include "../base/json_writer.h"
#include "../base/process_state.h"
#include "../platform/paths.h"
#include "ipc_relay_script.h"
#include "page_channel.h"
#include "uri_scheme.h"
#include "web_test_seams.h"
#include "window.h"

namespace corvina::framework {
namespace {

constexpr const char* kRelayWorld = "corvina";

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// ASCII only: the text then crosses to the page as an 8-bit string, half the size of UTF-16.
std::string dump(const Json& value) { return to_json_text(value, JsonText::kAsciiOnly); }

// A page's reply channel held until the host answers; released (and so rejected) if never answered.
// The context belongs to WebKit, which ends its engine once the page's messages pause: the host holds
// it only briefly (see PageChannel::kMaxPollHoldMs), so that its release never ends that engine.
struct HeldReply {
  HeldReply(WebKitScriptMessageReply* r, JSCContext* j)
      : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(j))) {}
  HeldReply(const HeldReply&) = delete;
  HeldReply& operator=(const HeldReply&) = delete;
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  ~HeldReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  }
};

// The text under `key`, or "" when it is missing or no text: the page's messages are outside input,
// and nlohmann's value() throws on a mistyped member.
std::string text_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

gboolean Application::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                        gpointer data) {
  auto* window = static_cast<Window*>(data);
  if (!jsc_value_is_string(value)) return FALSE;
  g_autofree char* text = jsc_value_to_string(value);
  auto held = std::make_shared<HeldReply>(reply, jsc_value_get_context(value));
  Application& app = window->app_;
  // The window is looked up again at answer time: it may be gone, or showing another page.
  PageAnswer answer = [&app, label = window->label(), held](uint64_t generation, std::string items) {
    Window* target = app.window(label);
    if (!target || target->generation() != generation) return;
    // Handed to WebKit without a copy, and without the C-string form, which WebKit widens to UTF-16
    // before it narrows an all-ASCII text again (every answer is ASCII: see dump).
    auto owned = std::make_unique<std::string>(std::move(items));
    const std::string& text = *owned;
    g_autoptr(GBytes) bytes = g_bytes_new_with_free_func(
        text.data(), text.size(), +[](gpointer p) { delete static_cast<std::string*>(p); }, owned.release());
    g_autoptr(JSCValue) result = jsc_value_new_string_from_bytes(held->js, bytes);
    webkit_script_message_reply_return_value(held->reply, result);
  };
  PageRefusal refuse = [&app, label = window->label(), held](uint64_t generation, std::string why) {
    Window* target = app.window(label);
    if (!target || target->generation() != generation) return;
    webkit_script_message_reply_return_error_message(held->reply, why.c_str());
  };
  app.on_page_message(*window, text, std::move(answer), std::move(refuse));
  return TRUE;
}

std::unique_ptr<Application> Application::create(const config::AppContext& context, Automation automation) {
  return std::unique_ptr<Application>(new Application(context, automation));
}

Application::Application(const config::AppContext& context, Automation automation)
    : context_(context), automation_(automation), dispatcher_(runtime_, *this) {
  std::string data = platform::data_dir().string();
  std::string cache = (platform::data_dir() / "cache").string();
  g_autoptr(WebKitWebsiteDataManager) data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
#ifdef CORVINA_TEST_SEAMS
  apply_web_test_seams(web_context_, data_manager);
#endif

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // Secure and CORS-enabled, or WebKit skips the handler for module scripts and the page loses
  // crypto.subtle, randomUUID and web storage.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  register_embedded_scheme(web_context_, kScheme, context_);

  // Every window without an icon of its own shows the configuration's icon.
  const config::IconPixels& icon = context_.default_icon;
  g_autoptr(GBytes) pixels = g_bytes_new(icon.data(), icon.size());
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, config::kIconSize,
                                                          config::kIconSize, config::kIconSize * 4);
  gtk_window_set_default_icon(pixbuf);

  if (automation_ == Automation::kOn) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto* app = static_cast<Application*>(self);
                       g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
                       webkit_application_info_set_name(info, app->context_.config.product_name.c_str());
                       const auto& v = app->context_.config.semver;
                       webkit_application_info_set_version(info, v.major, v.minor, v.patch);
                       webkit_automation_session_set_application_info(session, info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                          Window* main = static_cast<Application*>(self)->window("main");
                                          return main ? main->web_view() : nullptr;
                                        }),
                                        self);
                     }),
                     this);
  }
}

Application::~Application() {
  windows_.clear();
  if (web_context_) g_object_unref(web_context_);
}

void Application::add_builtin(std::string name, BuiltinCommand command) {
  builtins_[std::move(name)] = std::move(command);
}

bool Application::is_app_uri(std::string_view uri) const {
  std::string origin = std::string(kOrigin) + "/";
  if (uri.starts_with(origin)) return true;
#ifdef CORVINA_DEVELOPMENT_BUILD
  if (uri.starts_with(context_.config.dev_url)) return true;
#endif
  return false;
}

Result<Window*> Application::create_window(const config::WindowConfig& config) {
  if (windows_.contains(config.label)) return fail("a window with the label " + config.label + " already exists");

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  std::string relay = replace_all(kIpcRelayScript, "__CORVINA_WINDOW_LABEL__", dump(Json(config.label)));
  WebKitUserScript* script =
      webkit_user_script_new_for_world(relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kRelayWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
#ifdef CORVINA_TEST_SEAMS
  // Start-up benchmark: report the shell's first frame (the attribute the shell sets) to the host.
  // With the value "trace" the report also lists each host call the page made before then, with the
  // times (ms since the page's start) it was sent and answered: what the first frame waited for; and the
  // stretches in which the page's main thread was busy.
  if (const char* report = std::getenv("CORVINA_TEST_REPORT_READY")) {
    const std::string source =
        std::string("(() => { const tracing = ") + (std::string_view(report) == "trace" ? "true" : "false") +
        "; const trace = []; if (tracing) {"
        " document.addEventListener('corvina:ipc', (e) => { try { const r = JSON.parse(e.detail);"
        "   const q = r.args && (r.args.query || (r.args.statements && r.args.statements.length + ' statements'));"
        "   if (r.kind === 'invoke') trace.push([Math.round(performance.now()), 0, q ? r.cmd + ' ' + "
        "String(q).replace(/\\s+/g, ' ').slice(0, 70) : r.cmd, r.id]); } catch (_) {} });"
        " document.addEventListener('corvina:ipc-message', (e) => { try { for (const r of JSON.parse(e.detail)) {"
        "   const t = trace.find((x) => x[3] === r.id); if (t && !t[1]) t[1] = Math.round(performance.now()); } }"
        "   catch (_) {} }); }"
        // The page's main thread: a message posted to itself is handled late by as long as the thread
        // was busy; each such stretch of 3 ms or more, as [from, to], up to the first frame (10 s at most).
        " const busy = []; if (tracing) { const c = new MessageChannel(); let last = performance.now();"
        "   c.port1.onmessage = () => { const now = performance.now();"
        "   if (now - last >= 3) busy.push([Math.round(last), Math.round(now)]); last = now;"
        "   if (now < 10000 && !document.documentElement.hasAttribute('data-corvina-ready')) c.port2.postMessage(0); };"
        "   c.port2.postMessage(0); }"
        " new MutationObserver((_, o) => { if (document.documentElement.hasAttribute('data-corvina-ready')) {"
        "   o.disconnect(); const ms = (x) => Math.round(x);"
        "   const nav = performance.getEntriesByType('navigation')[0];"
        "   window.webkit.messageHandlers.corvina.postMessage(JSON.stringify({ kind: 'ready',"
        "   at: ms(performance.now()), now: performance.now(), trace: trace.map((t) => t.slice(0, 3)), busy,"
        "   marks: performance.getEntriesByType('mark').map((m) => [m.name, ms(m.startTime)]),"
        "   page: nav ? [ms(nav.responseEnd), ms(nav.domInteractive), ms(nav.domContentLoadedEventEnd)] : [] }));"
        " } })"
        " .observe(document.documentElement, { attributes: true }); })();";
    WebKitUserScript* ready =
        webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kRelayWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, ready);
    webkit_user_script_unref(ready);
  }
#endif
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "corvina", kRelayWorld);

  // Under automation every window is drivable, so a driver can act in two windows of one program;
  // a driver's new session still gets the main window.
  // Every other window's page runs in the main window's web process: starting a web process of its own
  // would hold the quick chat's first showing for most of a second.
  Window* related = config.label == "main" ? nullptr : window("main");
  gboolean automated = automation_ == Automation::kOn;
  gpointer object = related && related->web_view()
                        ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related->web_view(),
                                       "user-content-manager", ucm, "is-controlled-by-automation", automated, nullptr)
                        : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", ucm,
                                       "is-controlled-by-automation", automated, nullptr);
  auto* view = WEBKIT_WEB_VIEW(object);
  auto window = std::unique_ptr<Window>(new Window(*this, config, view, ucm));
  Window* raw = window.get();
  windows_.emplace(config.label, std::move(window));

  g_signal_connect(ucm, "script-message-with-reply-received::corvina", G_CALLBACK(on_script_message), raw);
  return raw;
}

Window* Application::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Application::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, _] : windows_) labels.push_back(label);
  return labels;
}

void Application::on_page_message(Window& window, const std::string& text, PageAnswer page_answer,
                                  PageRefusal page_refuse) {
  // Only pages served from our own origin may call the host; the relay exists only in main frames.
  // Anything else is dropped unanswered, which rejects the page's post.
  const char* uri = webkit_web_view_get_uri(window.web_view());
  if (!uri || !is_app_uri(uri)) return;
  // A message the host cannot read is refused as a whole: every call in it fails with this text.
  uint64_t current = window.generation();
  auto parsed = parse_json(text);
  if (!parsed.ok()) return page_refuse(current, "Refused page message: " + parsed.error().message);
  Json& message = *parsed;
  if (!message.is_object()) return page_refuse(current, "Refused page message: not a JSON object");
  std::string kind = text_member(message, "kind");
#ifdef CORVINA_TEST_SEAMS
  if (kind == "ready") {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "corvina-ready %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (message.contains("trace") && !message["trace"].empty()) {
      // The page's clock starts at its navigation: placed on the host's clock for the timeline.
      if (message.contains("now") && message["now"].is_number()) {
        long long start = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec -
                          static_cast<long long>(message["now"].get<double>() * 1e6);
        std::fprintf(stderr, "corvina-mark page-start %lld\n", start);
      }
      std::fprintf(stderr, "corvina-trace %s\n", text.c_str());
    }
    return;
  }
#endif
  if (kind != "poll" && (kind != "batch" || !message.contains("items") || !message["items"].is_array()))
    return page_refuse(current, "Refused page message: neither a batch nor a poll");
  // The page that sent it: a new one takes over the window's channel; a replaced one gets no answer.
  uint64_t generation = window.channel_.enter(text_member(message, "page"));
  if (generation == 0) return;
  auto answer = [page_answer = std::move(page_answer), generation](std::string items) {
    page_answer(generation, std::move(items));
  };
  if (kind == "poll") return window.channel_.hold_poll(std::move(answer));

  // Replies given while the batch is being handled are written straight into the batch's own answer,
  // a JSON array text, so a large one is copied once; later ones (runtime tasks) travel through the
  // page's channel.
  struct Batch {
    bool collecting = true;
    std::string answer = "[";
  };
  auto batch = std::make_shared<Batch>();
  for (Json& item : message["items"]) {
    if (!item.is_object()) continue;
    std::string item_kind = text_member(item, "kind");
    if (item_kind == "emit") {
      if (item.contains("event") && item["event"].is_string())
        emit(item["event"].get<std::string>(), item.value("payload", Json(nullptr)));
      continue;
    }
    if (item_kind != "invoke" || !item.contains("cmd") || !item["cmd"].is_string()) continue;
    Json id = item.value("id", Json(nullptr));
    std::string name = item["cmd"].get<std::string>();
    Json args = item.contains("args") ? std::move(item["args"]) : Json::object();
    Reply reply = [this, batch, id, label = window.label(), generation](Result<Json> outcome) {
      Json out{{"id", id}};
      if (outcome.ok()) out["ok"] = std::move(outcome.value());
      else out["err"] = outcome.error().message;
      if (batch->collecting) {
        if (batch->answer.size() > 1) batch->answer += ',';
        return append_json(batch->answer, out, JsonText::kAsciiOnly);
      }
      Window* target = this->window(label);
      if (target && target->generation() == generation) target->channel_.push(dump(out));
    };
    if (name.starts_with("plugin:")) {
      auto it = builtins_.find(name);
      // The label comes from our own registry, and only pages of our own origin get this far.
      if (!permissions_ || !permissions_->allows(name, window.label(), config::PageOrigin::kLocal))
        reply(fail(config::PermissionTable::refusal_text(name, window.label())));
      else if (it == builtins_.end()) reply(fail(Dispatcher::not_found_text(name)));
      else it->second(std::move(args), window.label(), std::move(reply));
    } else if (!dispatcher_.invoke_handler(name, std::move(args), window.label(), reply)) {
      reply(fail(Dispatcher::not_found_text(name)));
    }
  }
  batch->collecting = false;
  batch->answer += ']';
  answer(std::move(batch->answer));
}

void Application::emit(std::string_view event, Json payload) {
  runtime_.post_to_main(
      [this, event = std::string(event), payload = std::move(payload)] { deliver_event(event, payload); });
}

void Application::emit_to(std::string_view label, std::string_view event, Json payload) {
  runtime_.post_to_main([this, label = std::string(label), event = std::string(event), payload = std::move(payload)] {
    if (Window* target = window(label)) target->channel_.push(dump(Json{{"event", event}, {"payload", payload}}));
  });
}

void Application::deliver_event(const std::string& event, const Json& payload) {
  std::string item = dump(Json{{"event", event}, {"payload", payload}});
  for (auto& [_, window] : windows_) window->channel_.push(item);
}

void Application::on_window_destroyed(Window* window) {
  auto it = windows_.find(window->label());
  if (it == windows_.end()) return;
  // Destroyed from its own signal: release the object once GTK is done with it.
  Window* released = it->second.release();
  windows_.erase(it);
  runtime_.post_to_main([released] { delete released; });
  if (windows_.empty()) quit(exit_code_);
}

bool Application::end_tasks(std::chrono::milliseconds limit) {
  ask_tasks_to_end();
  return runtime_.tasks().wait_idle(limit);
}

int Application::run() {
  gtk_main();
  return exit_code_;
}

void Application::quit(int exit_code) {
  exit_code_ = exit_code;
  if (!quitting_) {
    quitting_ = true;
    gtk_main_quit();
  }
}

}  // namespace corvina::framework
