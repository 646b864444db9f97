/*
 * Finds a command by its exact name and runs its body either at once or in a runtime task whose
 * outcome is posted back to the main thread. A body returns its Result and does not reply itself;
 * invoke_handler passes that Result to the reply. The commands registered at the end work on the
 * shared process state alone.
 */
#include "dispatcher.h"

#include "process_state.h"

namespace corvina {

Dispatcher::Dispatcher(Runtime& runtime, EventSink& events) : runtime_(runtime), events_(events) {}

void Dispatcher::add(std::string name, Runs runs, CommandBody body) {
  commands_[std::move(name)] = std::make_shared<const Command>(Command{runs, std::move(body)});
}

bool Dispatcher::has(std::string_view name) const { return commands_.contains(std::string(name)); }

std::string Dispatcher::not_found_text(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

bool Dispatcher::invoke_handler(std::string_view name, Json args, std::string window_label, Reply reply) {
  auto it = commands_.find(std::string(name));
  if (it == commands_.end()) return false;
  // Sharing ownership keeps the body alive for a running task even if add replaces the map entry
  // meanwhile.
  std::shared_ptr<const Command> command = it->second;
  CallContext context{std::move(window_label), &events_, &runtime_};

  if (command->runs == Runs::kMainThread) {
    // On this path the reply has already run when invoke_handler returns.
    reply(command->body(Args(name, args), context));
    return true;
  }

  // The task owns its name, arguments and context, because the caller's may be gone before it
  // runs. It reaches runtime_ through `this`, so the dispatcher has to outlive its tasks.
  runtime_.run_task([this, command, name = std::string(name), args = std::move(args),
                     context = std::move(context), reply = std::move(reply)]() mutable {
    Result<Json> outcome = command->body(Args(name, args), context);
    runtime_.post_to_main([reply = std::move(reply), outcome = std::move(outcome)]() mutable {
      reply(std::move(outcome));
    });
  });
  return true;
}

void register_dispatcher_commands(Dispatcher& dispatcher) {
  dispatcher.add("abort_chat_stream", Runs::kMainThread, [](const Args&, const CallContext&) -> Result<Json> {
    process_state().chat_stream_abort.store(true);
    return Json(nullptr);
  });
  dispatcher.add("oidc_cancel_callback", Runs::kMainThread, [](const Args&, const CallContext&) -> Result<Json> {
    process_state().sign_in_cancel.exchange(true);
    return Json(nullptr);
  });
  dispatcher.add("take_launch_deeplink", Runs::kMainThread, [](const Args&, const CallContext&) -> Result<Json> {
    // An empty slot answers null, which is a success and not a failure.
    auto link = process_state().deep_link.take();
    return link ? Json(*link) : Json(nullptr);
  });
}

}  // namespace corvina
