// The floor of this stack: a bare GTK window with one WebKitGTK view showing a one-line page from a
// custom scheme. Prints "reference-ready <CLOCK_MONOTONIC ns>" on the page's first animation frame.
// Given a folder (reference DIR), it serves that folder's files instead, from its index.html: a bare
// page doing a given piece of the program's work, which posts `ready` itself when that work is drawn; a
// text it posts is printed as "reference-note <text>", for a page that reports to its benchmark as it
// goes. REFERENCE_WEB_EXTENSIONS names a folder of web process extensions to load (a benchmark's own).
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char kPage[] =
    "<!doctype html><title>ref</title><p>reference</p>"
    "<script>requestAnimationFrame(() => webkit.messageHandlers.ready.postMessage(performance.now()))</script>";

static const char* g_root = nullptr;

static const char* mime_of(const char* path) {
  const char* dot = std::strrchr(path, '.');
  if (!dot) return "application/octet-stream";
  if (!std::strcmp(dot, ".html")) return "text/html";
  if (!std::strcmp(dot, ".js") || !std::strcmp(dot, ".mjs")) return "text/javascript";
  if (!std::strcmp(dot, ".css")) return "text/css";
  if (!std::strcmp(dot, ".json")) return "application/json";
  if (!std::strcmp(dot, ".woff2")) return "font/woff2";
  if (!std::strcmp(dot, ".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

static void serve_file(WebKitURISchemeRequest* request) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Only plain names below the folder: the pages are the benchmark's own.
  if (!path || std::strstr(path, "..")) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gchar* file = g_build_filename(g_root, path, nullptr);
  gchar* data = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(file, &data, &size, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  } else {
    GInputStream* stream = g_memory_input_stream_new_from_data(data, size, g_free);
    webkit_uri_scheme_request_finish(request, stream, size, mime_of(path));
    g_object_unref(stream);
  }
  g_free(file);
}

int main(int argc, char** argv) {
  if (argc > 1) g_root = argv[1];
  setenv("GDK_BACKEND", "x11", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  if (const char* extensions = std::getenv("REFERENCE_WEB_EXTENSIONS"))
    webkit_web_context_set_web_extensions_directory(context, extensions);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "ref");
  webkit_web_context_register_uri_scheme(
      context, "ref",
      [](WebKitURISchemeRequest* request, gpointer) {
        if (g_root) return serve_file(request);
        GInputStream* stream = g_memory_input_stream_new_from_data(kPage, std::strlen(kPage), nullptr);
        webkit_uri_scheme_request_finish(request, stream, std::strlen(kPage), "text/html");
        g_object_unref(stream);
      },
      nullptr, nullptr);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "ready");
  g_signal_connect(ucm, "script-message-received::ready",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                     JSCValue* value = webkit_javascript_result_get_js_value(result);
                     if (jsc_value_is_string(value)) {
                       g_autofree gchar* text = jsc_value_to_string(value);
                       std::fprintf(stderr, "reference-note %s\n", text);
                       return;
                     }
                     timespec now{};
                     clock_gettime(CLOCK_MONOTONIC, &now);
                     long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
                     // The page's clock starts at its navigation: where that lies on the host's clock.
                     if (jsc_value_is_number(value))
                       std::fprintf(stderr, "reference-mark page-start %lld\n",
                                    ns - static_cast<long long>(jsc_value_to_double(value) * 1e6));
                     std::fprintf(stderr, "reference-ready %lld\n", ns);
                   }),
                   nullptr);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "ref://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
