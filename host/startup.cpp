#include "startup.h"

#include <glib.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>

#include "base/process_state.h"
#include "base/task_tracker.h"
#include "config/app_config.h"
#include "config/permissions.h"
#include "desktop/credentials.h"
#include "desktop_shell.h"
#include "framework/application.h"
#include "framework/services/builtin_services.h"
#include "framework/services/sql_service.h"
#include "framework/web_test_seams.h"
#include "framework/window.h"
#include "launch_link.h"
#include "platform/directory.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/secret_store.h"
#include "platform/single_instance.h"
#include "program_commands.h"
#include "update/pending_update.h"

namespace corvina {
namespace {

constexpr size_t kConfigThreadStackBytes = 8 * 1024 * 1024;
constexpr int kExitAfterInstallerStart = 0;
constexpr int kExitAfterHandOver = 0;
constexpr int kExitFatal = 101;

struct Configuration {
  config::AppContext context;
  config::PermissionTable permissions;
};

struct ConfigJob {
  std::optional<Result<Configuration>> result;
};

Result<Configuration> build_configuration() {
#ifdef CORVINA_TEST_SEAMS
  // Lets the tests see how start-up ends when the configuration cannot be built.
  if (std::getenv("CORVINA_TEST_FAIL_CONFIG")) return fail("the test asked the configuration to fail");
#endif
  auto context = TRY(config::build_app_context(config::embedded_web_files()));
  return Configuration{std::move(context), config::build_permission_table()};
}

// Builds the configuration on a thread of its own with an 8 MiB stack, joined at once.
Result<Configuration> build_config_on_own_thread() {
  ConfigJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigThreadStackBytes);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        static_cast<ConfigJob*>(data)->result.emplace(build_configuration());
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail("cannot start the configuration thread: " + platform::os_message(rc));
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

// Later launches arrive on the single-instance server's thread, possibly before the desktop shell
// exists; they are handed to the main loop and kept until the shell can take them.
struct SecondLaunches {
  shell::DesktopShell* shell = nullptr;  // main thread only
  std::deque<platform::Launch> waiting;  // main thread only

  void arrive(platform::Launch launch) {
    struct Hop {
      SecondLaunches* self;
      platform::Launch launch;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](void* data) -> gboolean {
          auto* hop = static_cast<Hop*>(data);
          hop->self->waiting.push_back(std::move(hop->launch));
          hop->self->deliver();
          return G_SOURCE_REMOVE;
        },
        new Hop{this, std::move(launch)}, [](void* data) { delete static_cast<Hop*>(data); });
  }

  void deliver() {
    if (!shell) return;
    while (!waiting.empty()) {
      shell->on_second_instance(waiting.front());
      waiting.pop_front();
    }
  }
};

// A step of the start-up, for the start-up benchmark's timeline; nothing outside the test build.
void mark([[maybe_unused]] const char* step) {
#ifdef CORVINA_TEST_SEAMS
  framework::report_startup_mark(step);
#endif
}

int fatal(const std::string& message) {
  std::fprintf(stderr, "corvina: %s\n", message.c_str());
  return kExitFatal;
}

}  // namespace

int run(int argc, char** argv) {
  // XWayland keeps the tray and the global shortcut working. WebKitGTK (2.42 on) renders through DMA-BUF
  // buffers by default; where the GPU stack cannot give them (no render node or KMS access in VMs,
  // containers and Xvfb, some NVIDIA drivers) the web view stays blank (WebKit bug 261874).
  setenv("GDK_BACKEND", "x11", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);

  // 1. A downloaded update is installed instead of starting, also in a second launch.
  if (update::apply_at_startup()) return kExitAfterInstallerStart;

  // 2. The launch link: the first argument that begins with the prefix, the program path included.
  std::vector<std::string> arguments(argv, argv + argc);
  if (auto link = first_launch_link(arguments)) process_state().deep_link.fill(std::move(*link));
  auto automation = framework::Automation::kOff;
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") automation = framework::Automation::kOn;

  // 3-5. The configuration, on its own thread.
  auto configuration = build_config_on_own_thread();
  if (!configuration.ok())
    return fatal("creating the application configuration failed: " + configuration.error().message);
  const config::AppContext& context = configuration->context;
  mark("configuration");

  // 6. The services in their order. The single instance comes first: a second launch ends here.
  SecondLaunches second_launches;
  std::unique_ptr<platform::InstanceServer> instance;
  // Without a private runtime folder of ours there is no safe channel: the program then runs alone.
  if (auto folder = platform::private_update_dir(); folder.ok()) {
    auto claimed =
        platform::claim_single_instance(*folder, platform::Launch{arguments, platform::working_folder().value_or("")},
                                        [&](platform::Launch l) { second_launches.arrive(std::move(l)); });
    if (!claimed.ok()) return fatal("running the application failed: " + claimed.error().message);
    if (!*claimed) return kExitAfterHandOver;
    instance = std::move(*claimed);
  }

  mark("single-instance");
  if (!gtk_init_check(&argc, &argv)) return fatal("running the application failed: cannot open the display");
  mark("display");
  // The page reads its keys from the credential store before its first frame; the connection and its
  // session are made while the page is still loading, and then its entries are read in one search, so
  // those reads do not each hold the main loop while the store answers.
  platform::warm_secret_store([] { desktop::prefetch_credentials(); });
  auto app = framework::Application::create(context, automation);
  mark("web-context");
  app->set_permissions(&configuration->permissions);

  auto sql = std::make_shared<services::SqlService>(platform::config_dir());
  services::register_sql(*app, sql);
  services::register_shell(*app);
  shell::DesktopShell desktop(*app);
  services::register_dialogs(*app);
  services::register_process(*app);
  services::register_core(*app);
  // Granted commands this program does not provide answer so, rather than as unknown commands.
  for (const auto& [key, _] : configuration->permissions.entries())
    if (!app->has_builtin(key))
      app->add_builtin(key, [key](const Json&, const std::string&, Reply reply) {
        reply(fail(key + " is not supported on Linux"));
      });

  register_program_commands(app->dispatcher(), &desktop);
  mark("services");

  for (const auto& window_config : context.config.windows) {
    auto window = app->create_window(window_config);
    if (!window.ok()) return fatal("running the application failed: " + window.error().message);
    (*window)->load_page(window_config.page);
  }
  mark("windows");

  // The database opens while the web view starts its processes; the page can call nothing before the
  // loop runs, so it still finds the database open.
  const Json& sql_settings = context.config.services.value("sql", Json::object());
  for (const auto& db : sql_settings.value("preload", Json::array())) {
    if (!db.is_string()) continue;
    auto loaded = sql->load(db.get<std::string>());
    if (!loaded.ok()) return fatal("running the application failed: " + loaded.error().message);
  }

  mark("database");
  if (auto setup = desktop.setup(); !setup.ok()) return fatal("the setup step failed: " + setup.error().message);
  mark("shell");
  second_launches.shell = &desktop;
  second_launches.deliver();

#ifdef CORVINA_TEST_SEAMS
  framework::watch_main_loop_at_startup();
#endif
  int code = app->run();
  second_launches.shell = nullptr;
  // Runtime tasks use the application, its runtime and the services until they end. A task that does
  // not end within the wait (a long SQL statement, say) must not meet them destroyed: the process then
  // ends here, without running destructors under it.
  if (!app->end_tasks(kExitTaskWait)) {
    std::fflush(nullptr);
    _exit(code);
  }
  return code;
}

}  // namespace corvina
