// The quick chat's window without the program: a bare WebKitGTK program that opens a second
// window whose view is related to the main one, timing each step of its load.
//
// A main window shows app://localhost/main (custom scheme served by this
// program).  After --delay-ms it opens a second window whose view is created
// with "related-view" = main view (shares the main view's web process), loads
// app://localhost/second and prints host timestamps (ms since start) for every
// step.  --count N opens N second windows, 1.5 s apart, to compare first vs
// later windows.
//
// Build: g++ -O2 -std=c++20 related.cpp -o related
//          $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)   (one line)
// Run:   xvfb-run -a -s '-screen 0 1920x1080x24' dbus-run-session -- ./related [opts]
//        (a window manager matters: run `openbox &` inside the display first;
//         run.sh builds it, does both and summarize.py tabulates the step gaps)
//
// What it shows (WebKitGTK 2.50.6): with compositing off (--hw-never,
// WEBKIT_DISABLE_COMPOSITING_MODE=1, or WEBKIT_DISABLE_DMABUF_RENDERER=1 on a
// machine without a GPU render node, as the program sets it) a new view's
// window now and then blocks the UI main loop for ~500 ms, once or twice,
// while it loads ("[ui] MAIN LOOP BLOCKED"); with compositing on it never did.
// Shown only once its page has loaded (--show-on-dcl), a window never waited:
// the wait is WebKit's at a size change of a view whose page is still loading.
//
// Options:
//   --unrelated        second view gets no related-view (own web process)
//   --delay-ms N       when to open the first second window (default 3000)
//   --count N          how many second windows to open (default 2)
//   --page P           main page: idle | textarea | raf (default textarea)
//   --muted            webkit_web_view_set_is_muted(main, TRUE)
//   --no-blink         GtkSettings gtk-cursor-blink = FALSE
//   --hw-never         hardware-acceleration-policy NEVER (non-composited
//                      drawing) on the main view; the second view gets the
//                      main view's settings object, so NEVER too.  Same effect
//                      as running with WEBKIT_DISABLE_COMPOSITING_MODE=1.
//   --share-settings   give the second view the main view's WebKitSettings
//                      (a related view does NOT inherit them by default)
//   --late-never       set NEVER on the second view's own settings right after
//                      construction (crashes the shared web process, 2.50.6)
//   --hide-main        hide the main window before opening the second one
//   --load-first       call load_uri before the second window is shown
//   --show-on-commit   load first, show the second window only at load COMMITTED
//   --show-on-dcl      load first, show the second window only once its page has
//                      run its DOMContentLoaded (the page's title says so)
//   --subres           second page pulls a render-blocking stylesheet and a
//                      script from app:// (first layout waits for them)
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

static gint64 t0;
static double now_ms() { return (g_get_monotonic_time() - t0) / 1000.0; }
#define LOG(...)                         \
  do {                                   \
    std::printf("%9.1f ms  ", now_ms()); \
    std::printf(__VA_ARGS__);            \
    std::printf("\n");                   \
    std::fflush(stdout);                 \
  } while (0)

static struct {
  bool unrelated = false, load_first = false, share_settings = false, subres = false, show_on_commit = false,
       show_on_dcl = false, late_never = false, muted = false, no_blink = false, hw_never = false, hide_main = false;
  int delay_ms = 3000, count = 2;
  std::string page = "textarea";
} opt;

static GtkWidget* main_window;
static WebKitWebView* main_view;
static int opened = 0;

// ---- pages -----------------------------------------------------------------
// Every page reports DOMContentLoaded by setting document.title, which the
// host sees as notify::title (no script message handler needed, works for
// related views that share the user content manager, too).
static std::string main_page() {
  std::string body;
  if (opt.page == "textarea")  // focused input => blinking caret in the web process
    body =
        "<textarea id=t autofocus></textarea>"
        "<script>addEventListener('DOMContentLoaded',()=>{t.focus();document.title='main-dcl'})</script>";
  else if (opt.page == "raf")  // permanent 16 ms rAF loop, like an app with animation
    body =
        "<div id=d></div><script>let n=0;function f(){d.textContent=n++;requestAnimationFrame(f)}"
        "addEventListener('DOMContentLoaded',()=>{document.title='main-dcl';requestAnimationFrame(f)})</script>";
  else  // fully idle page
    body = "<p>idle</p><script>addEventListener('DOMContentLoaded',()=>{document.title='main-dcl'})</script>";
  return "<!doctype html><html><head><meta charset=utf-8><title>main</title></head><body>" + body + "</body></html>";
}
static std::string second_page() {
  if (opt.subres)
    return "<!doctype html><html><head><meta charset=utf-8><title>second</title>"
           "<link rel=stylesheet href='app://localhost/style.css'>"
           "<script src='app://localhost/app.js'></script></head><body>"
           "<textarea autofocus></textarea></body></html>";
  return "<!doctype html><html><head><meta charset=utf-8><title>second</title></head><body>"
         "<textarea autofocus></textarea>"
         "<script>addEventListener('DOMContentLoaded',()=>{document.title='second-dcl'})</script>"
         "</body></html>";
}

// ---- custom scheme ---------------------------------------------------------
static void on_app_scheme(WebKitURISchemeRequest* req, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(req);
  std::string body, mime = "text/html";
  if (std::strcmp(path, "/main") == 0) body = main_page();
  else if (std::strcmp(path, "/style.css") == 0) {
    body = "body{background:#eef;font:14px sans-serif}";
    mime = "text/css";
  } else if (std::strcmp(path, "/app.js") == 0) {
    body = "addEventListener('DOMContentLoaded',()=>{document.title='second-dcl'})";
    mime = "text/javascript";
  } else body = second_page();
  GInputStream* s = g_memory_input_stream_new_from_data(g_strdup(body.c_str()), body.size(), g_free);
  webkit_uri_scheme_request_finish(req, s, body.size(), mime.c_str());
  g_object_unref(s);
  LOG("[scheme] served %s", path);
}

// ---- per-view logging ------------------------------------------------------
static const char* tag(WebKitWebView* v) { return (const char*)g_object_get_data(G_OBJECT(v), "tag"); }

static gboolean on_decide_policy(WebKitWebView* v, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer) {
  const char* names[] = {"navigation-action", "new-window-action", "response"};
  LOG("[%s] decide-policy %s", tag(v), names[type]);
  webkit_policy_decision_use(d);
  return TRUE;
}
static void on_load_changed(WebKitWebView* v, WebKitLoadEvent e, gpointer) {
  const char* names[] = {"STARTED", "REDIRECTED", "COMMITTED", "FINISHED"};
  LOG("[%s] load-changed %s", tag(v), names[e]);
  // --show-on-commit: first draw of the view happens between commit and first layout.
  if (e == WEBKIT_LOAD_COMMITTED && v != main_view && opt.show_on_commit) {
    gtk_widget_show_all(gtk_widget_get_toplevel(GTK_WIDGET(v)));
    LOG("[%s] shown (on commit)", tag(v));
  }
}
static void on_title(WebKitWebView* v, GParamSpec*, gpointer) {
  LOG("[%s] title='%s'", tag(v), webkit_web_view_get_title(v));
  if (v != main_view && opt.show_on_dcl && std::strcmp(webkit_web_view_get_title(v), "second-dcl") == 0) {
    gtk_widget_show_all(gtk_widget_get_toplevel(GTK_WIDGET(v)));
    LOG("[%s] shown (after DOMContentLoaded)", tag(v));
  }
}
static void on_terminated(WebKitWebView* v, WebKitWebProcessTerminationReason r, gpointer) {
  LOG("[%s] WEB PROCESS TERMINATED reason %d", tag(v), (int)r);
}
static void on_map(GtkWidget* w, gpointer) {
  LOG("[%s] window mapped", (const char*)g_object_get_data(G_OBJECT(w), "tag"));
}

static void watch(WebKitWebView* v, const char* t) {
  g_object_set_data_full(G_OBJECT(v), "tag", g_strdup(t), g_free);
  g_signal_connect(v, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(v, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(v, "notify::title", G_CALLBACK(on_title), nullptr);
  g_signal_connect(v, "web-process-terminated", G_CALLBACK(on_terminated), nullptr);
}

// ---- UI main-loop stall detector -------------------------------------------
// A 5 ms heartbeat; a gap > 100 ms means the UI thread was blocked (e.g. a
// synchronous IPC wait inside WebKit), not merely idle.
static std::atomic<gint64> last_beat{0};
static gboolean heartbeat(gpointer) {
  gint64 last = last_beat.load(), t = g_get_monotonic_time();
  if (last && t - last > 100000) LOG("[ui] MAIN LOOP BLOCKED %.1f ms", (t - last) / 1000.0);
  last_beat = t;
  return G_SOURCE_CONTINUE;
}
// While the main thread is stuck (> 250 ms without a heartbeat) a watchdog
// thread reads which system call it sits in (/proc/self/task/PID/syscall:
// number, args...; 202 = futex, 7 = poll), to tell a blocking wait from work.
static void watchdog() {
  gint64 reported_for = 0;
  for (;;) {
    g_usleep(50000);
    gint64 last = last_beat.load();
    if (!last || last == reported_for || g_get_monotonic_time() - last < 250000) continue;
    reported_for = last;
    std::ifstream f("/proc/self/task/" + std::to_string(getpid()) + "/syscall");
    std::string line;
    std::getline(f, line);
    LOG("[ui] main thread stuck 250 ms, in syscall: %s", line.c_str());
  }
}

// ---- second window ---------------------------------------------------------
static gboolean open_second(gpointer) {
  char t[32];
  std::snprintf(t, sizeof t, "second%d", ++opened);
  if (opt.hide_main && opened == 1) gtk_widget_hide(main_window);
  LOG("[%s] create view (%s)", t, opt.unrelated ? "unrelated" : "related-view=main");
  // A related view does NOT inherit the main view's WebKitSettings (it gets a
  // fresh default object), so --hw-never/--share-settings pass them explicitly
  // at construction time.
  WebKitSettings* settings = (opt.share_settings || opt.hw_never) ? webkit_web_view_get_settings(main_view) : nullptr;
  WebKitWebView* v =
      opt.unrelated
          ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_view_get_context(main_view),
                                         settings ? "settings" : nullptr, settings, nullptr))
          : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", main_view,
                                         settings ? "settings" : nullptr, settings, nullptr));
  // --late-never: switch the related view's own settings to NEVER after
  // construction.  Observed: the shared web process crashes (both views).
  if (opt.late_never)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(v),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  watch(v, t);
  LOG("[%s] settings %s main's, hw-accel policy %d", t,
      webkit_web_view_get_settings(v) == webkit_web_view_get_settings(main_view) ? "==" : "!=",
      (int)webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(v)));
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_set_data_full(G_OBJECT(w), "tag", g_strdup(t), g_free);
  g_signal_connect(w, "map", G_CALLBACK(on_map), nullptr);
  gtk_window_set_default_size(GTK_WINDOW(w), 500, 300);
  gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(v));
  // Order matters for WebKit: a view loading before it is mapped has no
  // drawing area size yet; --load-first tests that order.
  if (opt.load_first || opt.show_on_commit || opt.show_on_dcl) {
    LOG("[%s] load_uri", t);
    webkit_web_view_load_uri(v, "app://localhost/second");
  }
  if (!opt.show_on_commit && !opt.show_on_dcl) {
    gtk_widget_show_all(w);
    LOG("[%s] shown", t);
  }
  if (!opt.load_first && !opt.show_on_commit && !opt.show_on_dcl) {
    LOG("[%s] load_uri", t);
    webkit_web_view_load_uri(v, "app://localhost/second");
  }
  if (opened < opt.count) return G_SOURCE_CONTINUE;
  g_timeout_add(
      1500,
      [](gpointer) -> gboolean {
        LOG("quit");
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  t0 = g_get_monotonic_time();
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--unrelated") opt.unrelated = true;
    else if (a == "--muted") opt.muted = true;
    else if (a == "--no-blink") opt.no_blink = true;
    else if (a == "--hw-never") opt.hw_never = true;
    else if (a == "--hide-main") opt.hide_main = true;
    else if (a == "--load-first") opt.load_first = true;
    else if (a == "--share-settings") opt.share_settings = true;
    else if (a == "--subres") opt.subres = true;
    else if (a == "--show-on-commit") opt.show_on_commit = true;
    else if (a == "--show-on-dcl") opt.show_on_dcl = true;
    else if (a == "--late-never") opt.late_never = true;
    else if (a == "--delay-ms" && i + 1 < argc) opt.delay_ms = std::atoi(argv[++i]);
    else if (a == "--count" && i + 1 < argc) opt.count = std::atoi(argv[++i]);
    else if (a == "--page" && i + 1 < argc) opt.page = argv[++i];
    else {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    }
  }
  gtk_init(&argc, &argv);
  if (opt.no_blink) g_object_set(gtk_settings_get_default(), "gtk-cursor-blink", FALSE, nullptr);

  WebKitWebContext* ctx = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(ctx, "app", on_app_scheme, nullptr, nullptr);

  main_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(ctx));
  watch(main_view, "main");
  if (opt.muted) webkit_web_view_set_is_muted(main_view, TRUE);
  if (opt.hw_never)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(main_view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  main_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_object_set_data_full(G_OBJECT(main_window), "tag", g_strdup("main"), g_free);
  g_signal_connect(main_window, "map", G_CALLBACK(on_map), nullptr);
  g_signal_connect(main_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_window_set_default_size(GTK_WINDOW(main_window), 800, 600);
  gtk_container_add(GTK_CONTAINER(main_window), GTK_WIDGET(main_view));
  gtk_widget_show_all(main_window);
  webkit_web_view_load_uri(main_view, "app://localhost/main");

  // First second-window after delay_ms, later ones every 1.5 s.
  g_timeout_add(
      opt.delay_ms,
      [](gpointer) -> gboolean {
        open_second(nullptr);
        if (opened < opt.count) g_timeout_add(1500, open_second, nullptr);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  g_timeout_add(5, heartbeat, nullptr);
  std::thread(watchdog).detach();
  gtk_main();
  return 0;
}
