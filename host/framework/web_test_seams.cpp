/*
 * Steers the web view to test servers and writes start-up timings, all controlled by the test
 * settings and absent from builds without CORVINA_TEST_SEAMS. apply_web_test_seams changes the
 * proxy, the accepted certificates and the extension directory independently of each other. The
 * main loop watcher reports through report_startup_mark, so its lines share the other marks'
 * format and clock.
 */
#include "web_test_seams.h"

#ifdef CORVINA_TEST_SEAMS

#include <webkit2/webkit2.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../net/approved_hosts.h"
#include "../net/test_seams.h"

namespace corvina::framework {

void apply_web_test_seams(WebKitWebContext* context, WebKitWebsiteDataManager* data_manager) {
  const auto entries = net::test_seams_connect_to();
  if (!entries.empty()) {
    // "host:port:address:port": the proxy is the address and port the first
    // entry connects to.
    const std::string& entry = entries.front();
    // In "host:443:localhost:8443" the colons are at 4 and 8, so the text from 9 on gives the
    // proxy "localhost:8443". An entry with fewer than two colons yields npos and sets no proxy.
    const size_t second = entry.find(':', entry.find(':') + 1);
    if (second != std::string::npos) {
      const std::string proxy = "http://" + entry.substr(second + 1);
      // The list of exceptions is empty, so no host bypasses the proxy.
      const char* no_exceptions[] = {nullptr};
      WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), no_exceptions);
      webkit_website_data_manager_set_network_proxy_settings(data_manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
      webkit_network_proxy_settings_free(settings);
    }
  }
  if (auto ca_file = net::test_seams_ca_file()) {
    GError* error = nullptr;
    GList* certificates = g_tls_certificate_list_new_from_file(ca_file->c_str(), &error);
    if (error) {
      std::fprintf(stderr, "test seams: cannot read %s: %s\n", ca_file->c_str(), error->message);
      g_error_free(error);
    }
    // A failed read leaves the list null and this loop does nothing. Otherwise each certificate is
    // allowed for each approved host, and other hosts keep the normal checks.
    for (GList* item = certificates; item; item = item->next)
      for (const auto& host : net::approved_hosts())
        webkit_web_context_allow_tls_certificate_for_host(context, G_TLS_CERTIFICATE(item->data), host.c_str());
    g_list_free_full(certificates, g_object_unref);
  }
  if (std::getenv("CORVINA_TEST_COLLECT_GARBAGE"))
    webkit_web_context_set_web_extensions_directory(context, CORVINA_TEST_EXTENSION_DIR);
}

void report_startup_mark(const char* name) {
  const char* report = std::getenv("CORVINA_TEST_REPORT_READY");
  if (!report || std::string_view(report) != "trace") return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds are widened before multiplying so that the product cannot overflow a smaller time
  // type: 12 s and 345 ns print as 12000000345.
  std::fprintf(stderr, "corvina-mark %s %lld\n", name, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

void watch_main_loop_at_startup() {
  const char* report = std::getenv("CORVINA_TEST_REPORT_READY");
  if (!report || std::string_view(report) != "trace") return;
  struct Watch {
    gint64 started = g_get_monotonic_time();
    gint64 last = started;
  };
  // A source due every millisecond runs late by as long as whatever held the loop.
  g_timeout_add_full(
      G_PRIORITY_HIGH, 1,
      [](gpointer data) -> gboolean {
        auto* watch = static_cast<Watch*>(data);
        gint64 now = g_get_monotonic_time();
        // Times are in microseconds, so the limit is 4 ms. The gap runs from the previous tick and
        // is cut to whole milliseconds: 7900 is reported as "held-7".
        if (now - watch->last >= 4000)
          report_startup_mark(("held-" + std::to_string((now - watch->last) / 1000)).c_str());
        watch->last = now;
        // After five seconds the source removes itself, and its destroy callback deletes the
        // Watch.
        return now - watch->started < 5 * G_USEC_PER_SEC ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      new Watch, [](gpointer data) { delete static_cast<Watch*>(data); });
}

}  // namespace corvina::framework

#endif
