/*
 * Binds four command names to the networking functions. Each handler reads its arguments by name
 * in a fixed order and passes them on; TRY leaves the handler at the first one that fails, so no
 * request starts with a bad argument list.
 */
#include "net_commands.h"

#include "../base/dispatcher.h"
#include "http_bridge.h"

namespace corvina::net {

void register_commands(Dispatcher& dispatcher) {
  dispatcher.add("http_request", Runs::kRuntimeTask, [](const Args& args, const CallContext&) -> Result<Json> {
    return http_request(TRY(args.request("req")));
  });
  dispatcher.add("fetch_public_url", Runs::kRuntimeTask, [](const Args& args, const CallContext&) -> Result<Json> {
    return fetch_public_url(TRY(args.text("url")));
  });
  dispatcher.add("upload_attachment", Runs::kRuntimeTask, [](const Args& args, const CallContext&) -> Result<Json> {
    auto url = TRY(args.text("url"));
    auto token = TRY(args.text("token"));
    auto filename = TRY(args.text("filename"));
    // The content may come under either key, and an error names the key that was used.
    auto data = TRY(args.bytes_or_base64("data", "dataBase64"));
    return upload_attachment(url, token, filename, data);
  });
  dispatcher.add("stream_chat_request", Runs::kRuntimeTask,
                 [](const Args& args, const CallContext& context) -> Result<Json> {
                   return stream_chat_request(TRY(args.request("req")), *context.events);
                 });
}

}  // namespace corvina::net
