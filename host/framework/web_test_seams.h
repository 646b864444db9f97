// Test-only network set-up of the web view, compiled only into builds
// configured with CORVINA_TEST_SEAMS: the page's own requests go where the
// host's go in tests.
#pragma once

#ifdef CORVINA_TEST_SEAMS

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;

namespace corvina::framework {

// With CORVINA_TEST_RESOLVE set, every request of the web view leaves through
// an HTTP proxy at the address of its first entry (the stand-in answers CONNECT
// there, and refuses hosts it does not serve, so nothing reaches the real
// hosts); with CORVINA_TEST_CA set, the server certificates in that file are
// accepted for the approved hosts; with CORVINA_TEST_COLLECT_GARBAGE set, the
// page gets `__corvinaTestCollectGarbage()` (a full collection of its
// JavaScript heap) for the memory benchmark.
void apply_web_test_seams(WebKitWebContext* context, WebKitWebsiteDataManager* data_manager);

// Start-up benchmark: with CORVINA_TEST_REPORT_READY=trace, writes "corvina-mark <name> <CLOCK_MONOTONIC ns>"
// to standard error, so the benchmark can place the host's own start-up steps before the page's start.
void report_startup_mark(const char* name);

// Start-up benchmark: with CORVINA_TEST_REPORT_READY=trace, reports each time the main loop was held for
// 4 ms or more in the first seconds ("held-<ms>" at its end), so the timeline shows when the host could
// not answer the page or hand it its files.
void watch_main_loop_at_startup();

}  // namespace corvina::framework

#endif
