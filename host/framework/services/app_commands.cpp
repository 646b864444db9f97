// The app, event, process and shell services.
#include <algorithm>
#include <atomic>
#include <cctype>

#include "../../platform/browser.h"
#include "../application.h"
#include "../window.h"
#include "builtin_services.h"

namespace corvina::services {
namespace {

Error no_meaning_here(std::string_view key) { return fail(std::string(key) + " has no meaning on Linux"); }

// The label an event is sent to: a text, or an object with a "label".
std::optional<std::string> target_label(const Args& args) {
  if (auto text = args.lenient_text("target")) return text;
  if (const Json* target = args.value("target")) return Args(args.command(), *target).lenient_text("label");
  return std::nullopt;
}

Json payload_of(const Args& args) {
  const Json* payload = args.value("payload");
  return payload ? *payload : Json(nullptr);
}

}  // namespace

const Json& options_of(const Json& args) {
  const Json* options = Args("options", args).lenient_object("options");
  return options ? *options : args;
}

Result<void> check_shell_address(std::string_view address) {
  size_t colon = address.find(':');
  std::string scheme(address.substr(0, colon == std::string_view::npos ? 0 : colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  bool allowed = scheme == "mailto" || ((scheme == "http" || scheme == "https") &&
                                        address.substr(colon + 1).starts_with("//") && address.size() > colon + 3);
  // A control character or a space would be read differently by the handler than by this check.
  bool clean = std::none_of(address.begin(), address.end(),
                            [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
  if (!allowed || !clean) return fail("only http, https and mailto addresses can be opened: " + std::string(address));
  return {};
}

void register_shell(framework::Application& app) {
  app.add_builtin("plugin:shell|open", [](const Json& args, const std::string&, Reply reply) {
    Args reader("plugin:shell|open", args);
    auto path = reader.text("path");
    if (!path.ok()) return reply(path.take_error());
    if (auto checked = check_shell_address(*path); !checked.ok()) return reply(checked.take_error());
    auto started = platform::open_in_browser(*path);
    if (!started.ok()) return reply(fail("cannot start xdg-open: " + started.error().message));
    reply(Json(nullptr));
  });
}

void register_process(framework::Application& app) {
  app.add_builtin("plugin:process|exit", [&app](const Json& args, const std::string&, Reply reply) {
    // A call the page got wrong is answered like any other command's, and the program keeps running.
    auto code = Args("plugin:process|exit", args).integer32("code");
    if (!code.ok()) return reply(code.take_error());
    reply(Json(nullptr));
    app.quit(*code);
  });
}

void register_core(framework::Application& app) {
  const auto& config = app.context().config;
  auto constant = [&app](std::string name, Json value) {
    app.add_builtin(std::move(name), [value](const Json&, const std::string&, Reply reply) { reply(value); });
  };
  constant("plugin:app|version", config.version);
  constant("plugin:app|name", config.product_name);
  constant("plugin:app|identifier", config.identifier);
  // The framework is part of the program and has no version of its own.
  constant("plugin:app|framework_version", config.version);
  // The program is not installed from a bundle format this service knows.
  constant("plugin:app|bundle_type", nullptr);
  for (const char* key : {"plugin:app|register_listener", "plugin:app|remove_listener"})
    app.add_builtin(key, [key](const Json&, const std::string&, Reply reply) { reply(no_meaning_here(key)); });

  // Every page receives every event; listening is kept in the page, so the host only hands out ids.
  auto next_listener = std::make_shared<std::atomic<int64_t>>(1);
  app.add_builtin("plugin:event|listen", [next_listener](const Json&, const std::string&, Reply reply) {
    reply(Json(next_listener->fetch_add(1)));
  });
  app.add_builtin("plugin:event|unlisten", [](const Json&, const std::string&, Reply reply) { reply(Json(nullptr)); });
  app.add_builtin("plugin:event|emit", [&app](const Json& args, const std::string&, Reply reply) {
    Args reader("plugin:event|emit", args);
    auto event = reader.lenient_text("event");
    if (!event) return reply(fail("plugin:event|emit needs an event name"));
    app.emit(*event, payload_of(reader));
    reply(Json(nullptr));
  });
  app.add_builtin("plugin:event|emit_to", [&app](const Json& args, const std::string&, Reply reply) {
    Args reader("plugin:event|emit_to", args);
    auto event = reader.lenient_text("event");
    if (!event) return reply(fail("plugin:event|emit_to needs an event name"));
    auto label = target_label(reader);
    if (!label) return reply(fail("plugin:event|emit_to needs a target window label"));
    app.emit_to(*label, *event, payload_of(reader));
    reply(Json(nullptr));
  });
  register_windows(app);
}

}  // namespace corvina::services
