#include "startup.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "commands.h"
#include "config/app_config.h"
#include "desktop/gui_commands.h"
#include "framework/application.h"
#include "framework/window.h"
#include "process_state.h"

namespace corvina {
namespace {

constexpr std::string_view kDeepLinkPrefix = "tamrik-kvx://";
constexpr size_t kConfigThreadStackBytes = 8 * 1024 * 1024;
constexpr int kExitConfigFailure = 101;

struct ConfigJob {
  std::optional<Result<config::AppContext>> result;
};

// Builds the configuration on a thread of its own with an 8 MiB stack, joined at once.
Result<config::AppContext> build_config_on_own_thread() {
  ConfigJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigThreadStackBytes);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        static_cast<ConfigJob*>(data)->result.emplace(config::build_app_context(config::embedded_web_files()));
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(std::string("cannot start the configuration thread: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

}  // namespace

int run(int argc, char** argv) {
  // XWayland keeps the tray and the global shortcut working; the DMA-BUF renderer fails on many VMs.
  setenv("GDK_BACKEND", "x11", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);

  auto automation = framework::Automation::kOff;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--automation") automation = framework::Automation::kOn;
    if (arg.starts_with(kDeepLinkPrefix)) {
      process_state().deep_link.fill(std::string(arg));
    }
  }

  gtk_init(&argc, &argv);

  auto context = build_config_on_own_thread();
  if (!context.ok()) {
    std::fprintf(stderr, "corvina: cannot build the application configuration: %s\n", context.error().message.c_str());
    return kExitConfigFailure;
  }

  auto app = framework::Application::create(*context, automation);
  register_host_commands(app->dispatcher());
  desktop::register_gui_commands(app->dispatcher());

  for (const auto& window_config : context->config.windows) {
    auto window = app->create_window(window_config);
    if (!window.ok()) {
      std::fprintf(stderr, "corvina: %s\n", window.error().message.c_str());
      return 1;
    }
    (*window)->load_page(window_config.page);
  }
  return app->run();
}

}  // namespace corvina
