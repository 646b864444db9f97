// Needs a display: runs under the test session's virtual display.
#include "application.h"

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "page_channel.h"
#include "services/builtin_services.h"
#include "window.h"

namespace corvina::framework {
namespace {

// Spins the main loop until `done` or a time-out.
template <typename Pred>
bool spin_until(Pred done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// Evaluates `script` in the page's own world and answers its value as text.
std::string evaluate(WebKitWebView* view, const std::string& script) {
  struct Outcome {
    bool done = false;
    std::string text;
  } outcome;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          g_autofree char* text = jsc_value_to_string(value);
          out->text = text;
        } else {
          out->text = std::string("error: ") + (error ? error->message : "?");
        }
        out->done = true;
      },
      &outcome);
  spin_until([&] { return outcome.done; });
  return outcome.text;
}

// Processes whose parent is this one (WebKit's network and web processes).
int child_process_count() {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    pid_t parent = 0;
    if (rest >> state >> parent && parent == getpid()) ++count;
  }
  return count;
}

config::WindowConfig window_config(const std::string& label) {
  return config::WindowConfig{.label = label, .page = "index.html", .title = label, .width = 400, .height = 300};
}

class ApplicationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = [] {
      std::string pattern = (std::filesystem::temp_directory_path() / "corvina-framework-XXXXXX").string();
      return std::string(mkdtemp(pattern.data()));
    }();
    setenv("XDG_DATA_HOME", home_.c_str(), 1);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    gtk_init(nullptr, nullptr);
  }
  // The web views' data folder. WebKit's helper processes write into it as they end, which they do
  // only while the main loop runs after the last view is gone; so they are waited for first, and the
  // removal is still tried until it holds.
  static void TearDownTestSuite() {
    spin_until([] { return child_process_count() == 0; }, std::chrono::seconds(10));
    for (int attempt = 0; attempt < 50 && std::filesystem::exists(home_); ++attempt) {
      std::error_code ignored;
      std::filesystem::remove_all(home_, ignored);
      if (std::filesystem::exists(home_)) g_usleep(100'000);
    }
  }
  static inline std::string home_;

  void SetUp() override {
    auto built = config::build_app_context(config::embedded_web_files());
    ASSERT_TRUE(built.ok());
    context_ = std::make_unique<config::AppContext>(std::move(*built));
    app_ = Application::create(*context_, Automation::kOff);
  }

  Window* open(const std::string& label, const std::string& page) {
    auto window = app_->create_window(window_config(label));
    EXPECT_TRUE(window.ok());
    (*window)->load_page(page);
    spin_until([&] {
      return !webkit_web_view_is_loading((*window)->web_view()) &&
             evaluate((*window)->web_view(), "document.documentElement.hasAttribute('data-corvina-ready')") == "true";
    });
    return *window;
  }

  std::unique_ptr<config::AppContext> context_;
  std::unique_ptr<Application> app_;
};

TEST_F(ApplicationTest, WindowsAreFoundByLabelAndLabelsAreUnique) {
  Window* main = open("main", "index.html");
  EXPECT_EQ(app_->window("main"), main);
  EXPECT_EQ(app_->window("other"), nullptr);
  EXPECT_FALSE(app_->create_window(window_config("main")).ok());
  EXPECT_EQ(app_->window_labels(), std::vector<std::string>{"main"});
}

TEST_F(ApplicationTest, WindowsGetTheConfiguredDefaultIcon) {
  GList* icons = gtk_window_get_default_icon_list();
  ASSERT_EQ(g_list_length(icons), 1u);
  auto* icon = GDK_PIXBUF(icons->data);
  g_list_free(icons);
  ASSERT_EQ(gdk_pixbuf_get_width(icon), config::kIconSize);
  ASSERT_EQ(gdk_pixbuf_get_height(icon), config::kIconSize);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  const guint8* pixels = gdk_pixbuf_read_pixels(icon);
  int stride = gdk_pixbuf_get_rowstride(icon);
  for (int y = 0; y < config::kIconSize; ++y)
    for (int x = 0; x < config::kIconSize; ++x)
      for (int c = 0; c < 4; ++c)
        ASSERT_EQ(pixels[y * stride + x * 4 + c], context_->default_icon[(y * config::kIconSize + x) * 4 + c]);
}

TEST_F(ApplicationTest, WindowsShareWebStorageAndItsEvent) {
  Window* main = open("main", "index.html");
  Window* quick = open("quickchat", "/quickchat");
  EXPECT_EQ(evaluate(quick->web_view(), "location.pathname"), "/quickchat");
  evaluate(quick->web_view(),
           "window.__seen = null; addEventListener('storage', (e) => { window.__seen = e.newValue; }); 1");
  evaluate(main->web_view(), "localStorage.setItem('shared', 'from-main'); 1");
  // Each page lives in a web process of its own; the write reaches the other one shortly after.
  EXPECT_TRUE(spin_until([&] { return evaluate(quick->web_view(), "localStorage.getItem('shared')") == "from-main"; },
                         std::chrono::seconds(5)));
  EXPECT_TRUE(spin_until([&] { return evaluate(quick->web_view(), "String(window.__seen)") == "from-main"; },
                         std::chrono::seconds(5)));
}

// A window opened beside the main one shares its web process. Drawn without compositing, WebKit holds
// the program's main loop for up to half a second at each size change of a view whose page is still
// loading, so such a window comes up with its page loaded; and then runs what its opener asked.
TEST_F(ApplicationTest, AWindowOpenedBesideTheMainOneShowsOnceItsPageHasLoaded) {
  open("main", "index.html");
  struct Seen {
    WebKitWebView* view = nullptr;
    std::optional<bool> loading_when_mapped;
    int shown = 0;
  } seen;
  services::WindowOptions options;
  options.config = window_config("quickchat");
  options.config.page = "/quickchat";
  options.shown = [&seen](Window&) { ++seen.shown; };
  auto window = services::open_window(*app_, options);
  ASSERT_TRUE(window.ok());
  seen.view = (*window)->web_view();
  if (gtk_widget_get_mapped((*window)->gtk_window())) seen.loading_when_mapped = webkit_web_view_is_loading(seen.view);
  g_signal_connect((*window)->gtk_window(), "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* seen = static_cast<Seen*>(data);
                     if (!seen->loading_when_mapped) seen->loading_when_mapped = webkit_web_view_is_loading(seen->view);
                   }),
                   &seen);
  ASSERT_TRUE(spin_until([&] { return seen.loading_when_mapped.has_value(); }));
  EXPECT_FALSE(*seen.loading_when_mapped);
  EXPECT_EQ(seen.shown, 1);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET((*window)->web_view())));
}

// Shown sooner (a second press of the shortcut, the page's own show), the window is whole at once and
// its waiting showing is dropped.
TEST_F(ApplicationTest, AWindowShownBeforeItsPageHasLoadedIsNotShownAgain) {
  open("main", "index.html");
  int shown = 0;
  services::WindowOptions options;
  options.config = window_config("quickchat");
  options.shown = [&shown](Window&) { ++shown; };
  auto window = services::open_window(*app_, options);
  ASSERT_TRUE(window.ok());
  gtk_widget_show((*window)->gtk_window());
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET((*window)->web_view())));
  ASSERT_TRUE(spin_until([&] {
    return !webkit_web_view_is_loading((*window)->web_view()) &&
           evaluate((*window)->web_view(), "document.readyState") == "complete";
  }));
  EXPECT_EQ(shown, 0);
}

// A JavaScript context WebKit handed the host with one of the page's messages: when it came, and how
// long the host's references kept it. Records live for the whole process, since a reference the host
// keeps may outlive the test.
struct SeenContext {
  std::chrono::steady_clock::time_point seen = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::duration> kept;
};

std::vector<SeenContext*>& seen_contexts() {
  static auto* seen = new std::vector<SeenContext*>;
  return *seen;
}

gboolean note_context(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* value = JSC_VALUE(g_value_get_object(&params[1]));
  auto* record = new SeenContext;
  seen_contexts().push_back(record);
  g_object_weak_ref(
      G_OBJECT(jsc_value_get_context(value)),
      [](gpointer data, GObject*) {
        auto* record = static_cast<SeenContext*>(data);
        record->kept = std::chrono::steady_clock::now() - record->seen;
      },
      record);
  return TRUE;
}

// WebKit ends the JavaScript engine it reads a page's messages with once they pause (for about ten
// seconds), and starts another for the next one. The host must never be the last to hold a message's
// context across such a pause, or its release ends the old engine beside the new one, which crashed
// JavaScriptCore now and then: the long poll is answered well within it, with nothing if need be, and
// everything sent after the pause still reaches the page.
TEST_F(ApplicationTest, NoMessageContextIsKeptAcrossAPauseOfThePage) {
  Window* main = open("main", "index.html");
  evaluate(main->web_view(),
           "window.__events = []; document.addEventListener('corvina:ipc-message', (e) => {"
           " for (const item of JSON.parse(e.detail)) if (item.event) window.__events.push(item.event); }); 1");
  guint signal = g_signal_lookup("script-message-with-reply-received", WEBKIT_TYPE_USER_CONTENT_MANAGER);
  gulong hook = g_signal_add_emission_hook(signal, 0, note_context, nullptr, nullptr);
  // Answers the page's poll; the page polls again at once, and the host holds that one.
  app_->emit("test-before-pause", Json::object());
  // A pause longer than WebKit's, with no script run in the page meanwhile (its result would go
  // through WebKit's engine too).
  auto pause_end = std::chrono::steady_clock::now() + std::chrono::seconds(13);
  spin_until([&] { return std::chrono::steady_clock::now() > pause_end; }, std::chrono::seconds(15));
  g_signal_remove_emission_hook(signal, hook);

  ASSERT_FALSE(seen_contexts().empty());
  auto longest = std::chrono::steady_clock::duration::zero();
  for (const SeenContext* record : seen_contexts())
    longest = std::max(longest, record->kept.value_or(std::chrono::steady_clock::now() - record->seen));
  EXPECT_LE(longest, std::chrono::milliseconds(PageChannel::kMaxPollHoldMs) + std::chrono::seconds(2))
      << "a context was kept " << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";

  app_->emit("test-after-pause", Json::object());
  EXPECT_TRUE(
      spin_until([&] { return evaluate(main->web_view(), "window.__events.includes('test-after-pause')") == "true"; }));
}

}  // namespace
}  // namespace corvina::framework
