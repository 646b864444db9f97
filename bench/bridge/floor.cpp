// The floor of WebKitGTK's own paths for 20 MiB into a page, on this machine, with no program around
// them: a bare view whose script-message handler answers with a ready Base64 text (the reply path the
// program's bridge uses), and the same bytes fetched from a custom scheme as an ArrayBuffer. The page
// times each and prints one line of medians on standard output.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// 20u << 20 is 20,971,520. The page compares lengths against its own literal, 20 * 1024 * 1024, so
// a change here has to be made in the script too, or each run ends in an error line.
constexpr size_t kBytes = 20u << 20;

// Each round awaits the previous one, so transfers do not overlap. Reply time stops before
// fromBase64 starts, which keeps decoding in its own figure. With seven samples the median is the
// sorted entry at index 3. A wrong length or a rejected promise goes to `done` as well, so a
// failed run also ends the program.
const char kPage[] = R"(<!doctype html><title>floor</title><script>
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)].toFixed(0);
const done = (line) => webkit.messageHandlers.done.postMessage(line);
(async () => {
  const reply = [], decode = [], fetched = [];
  for (let i = 0; i < 7; i++) {
    const start = performance.now();
    const text = await webkit.messageHandlers.bulk.postMessage('read');
    const arrived = performance.now();
    const bytes = Uint8Array.fromBase64(text);
    decode.push(performance.now() - arrived);
    reply.push(arrived - start);
    if (bytes.length !== 20 * 1024 * 1024) throw new Error('decoded ' + bytes.length + ' bytes');
  }
  for (let i = 0; i < 7; i++) {
    const start = performance.now();
    const buffer = await (await fetch('floor://localhost/bytes')).arrayBuffer();
    fetched.push(performance.now() - start);
    if (buffer.byteLength !== 20 * 1024 * 1024) throw new Error('fetched ' + buffer.byteLength + ' bytes');
  }
  done(`reply of the Base64 text ${median(reply)} ms + fromBase64 ${median(decode)} ms; ` +
       `custom-scheme fetch as an ArrayBuffer ${median(fetched)} ms`);
})().catch((error) => done('error ' + error));
</script>)";

// Packs up to three bytes into the low 24 bits of n and cuts them into four 6-bit table indexes.
// The single byte 0x4D gives n = 0x4D0000, indexes 19 and 16, then two pads: "TQ==".
std::string base64(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    size_t left = bytes.size() - i;
    // The cast through uint8_t matters where char is signed: a byte such as 0xFF would otherwise
    // sign-extend, set bits above the 24 in use and push n >> 18 past the table.
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (left > 1) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (left > 2) n |= uint8_t(bytes[i + 2]);
    out += alphabet[n >> 18];
    out += alphabet[(n >> 12) & 63];
    out += left > 1 ? alphabet[(n >> 6) & 63] : '=';
    out += left > 2 ? alphabet[n & 63] : '=';
  }
  return out;
}

// Both strings are filled before the main loop runs and must stay unchanged afterwards, because
// the scheme stream and the script reply borrow their memory instead of copying it.
std::string g_bytes;
std::string g_text;

// Any path other than /bytes gets the page. The null destroy function leaves ownership of the data
// with the globals; the stream only reads it.
void serve(WebKitURISchemeRequest* request, gpointer) {
  bool bytes = std::strcmp(webkit_uri_scheme_request_get_path(request), "/bytes") == 0;
  const char* data = bytes ? g_bytes.data() : kPage;
  size_t size = bytes ? g_bytes.size() : std::strlen(kPage);
  GInputStream* stream = g_memory_input_stream_new_from_data(data, size, nullptr);
  webkit_uri_scheme_request_finish(request, stream, size, bytes ? "application/octet-stream" : "text/html");
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  // The final 0 keeps a value already set by the caller. Both are set before gtk_init, which picks
  // the display backend.
  setenv("GDK_BACKEND", "x11", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  gtk_init(&argc, &argv);
  // A fixed seed gives the same bytes in every run, so runs stay comparable.
  std::mt19937 random(1);
  g_bytes.resize(kBytes);
  for (char& byte : g_bytes) byte = static_cast<char>(random());
  g_text = base64(g_bytes);

  WebKitWebContext* context = webkit_web_context_new();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "bulk", nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "done", nullptr);
  // As the program answers: the text handed over as bytes, without a C-string copy.
  g_signal_connect(ucm, "script-message-with-reply-received::bulk",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer) -> gboolean {
                     // Wraps g_text without copying it; the autoptr releases only the wrapper. The
                     // value is created in the message's own context, and returning it resolves
                     // the promise the page awaits.
                     g_autoptr(GBytes) text = g_bytes_new_static(g_text.data(), g_text.size());
                     g_autoptr(JSCValue) result = jsc_value_new_string_from_bytes(jsc_value_get_context(value), text);
                     webkit_script_message_reply_return_value(reply, result);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(
      ucm, "script-message-with-reply-received::done",
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply*, gpointer) -> gboolean {
        // Success and error lines both arrive here and both lead to exit status 0, so a caller has
        // to read the text. The flush gets the line out at once when output is a pipe.
        g_autofree char* line = jsc_value_to_string(value);
        std::printf("%s\n", line);
        std::fflush(stdout);
        gtk_main_quit();
        return FALSE;
      }),
      nullptr);

  // The context and content manager can only be given to a view at construction, hence
  // g_object_new with properties.
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
