/*
 * Answers web view requests for a custom scheme from the files embedded in the program.
 * register_embedded_scheme hands WebKit a pointer to the AppContext, and serve gets it back with
 * each request, resolves the path, and finishes the request with either the file's bytes or a
 * not-found error. HTML answers also carry a content security policy built from the configuration
 * and the file's hashes.
 */
#include "uri_scheme.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <string>

#include "web_test_seams.h"

namespace corvina::framework {
namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& app = *static_cast<const config::AppContext*>(data);
  const config::EmbeddedFiles& files = *app.files;
  const char* path = webkit_uri_scheme_request_get_path(request);
#ifdef CORVINA_TEST_SEAMS
  report_startup_mark(("asked:" + std::string(path ? path : "")).c_str());
#endif
  const config::EmbeddedFile* file = files.resolve(path ? path : "");
  // The file is read only if it was resolved; an unknown path and a failed read both end in the
  // same error.
  auto bytes = file ? files.read(*file) : Result<std::vector<uint8_t>>(fail("asset not found"));
  if (!file || !bytes.ok()) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }

  // WebKit reads the stream after this function has returned, so the bytes move to the heap. The
  // GBytes owns the vector and deletes it when its last reference goes.
  auto* owned = new std::vector<uint8_t>(std::move(bytes.value()));
  g_autoptr(GBytes) body = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, owned);
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  std::string type(file->content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The test looks at the resolved file's path, not the requested one, so a request that resolves
  // to a page under another path still gets the policy.
  if (file->path.ends_with(".html")) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    std::string policy = config::render_csp(app.config, files.policy_hashes(file->path));
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    // The response takes ownership of the headers, so they are not freed here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
#ifdef CORVINA_TEST_SEAMS
  report_startup_mark(("served:" + std::string(path ? path : "")).c_str());
#endif
}

}  // namespace

void register_embedded_scheme(WebKitWebContext* context, const char* scheme, const config::AppContext& app) {
  // WebKit keeps the bare pointer with no destroy callback, so app must outlive the context. The
  // const_cast only fits the gpointer parameter; serve reads it as const again.
  webkit_web_context_register_uri_scheme(context, scheme, serve, const_cast<config::AppContext*>(&app), nullptr);
}

}  // namespace corvina::framework
