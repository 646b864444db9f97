// Test-only extension of WebKit's web process, built only with CORVINA_TEST_SEAMS and loaded only when
// CORVINA_TEST_COLLECT_GARBAGE is set: it gives the page `__corvinaTestCollectGarbage()`, a full
// collection of the JavaScript heap done at once, so the memory benchmark can tell the memory the page
// still holds from garbage the engine has not collected yet; and `__corvinaTestHeapCounts()`, the
// engine's own statistics of the heap as JSON text (its size, and its live objects counted by class), so
// the benchmark can tell which kind of object a growing page keeps.
#include <JavaScriptCore/JSBase.h>
#include <JavaScriptCore/JSStringRef.h>
#include <JavaScriptCore/JSValueRef.h>
#include <webkit2/webkit-web-extension.h>

#include <memory>

// Exported by JavaScriptCore but not in its public headers: a full collection, then the freed memory
// handed back to the system.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);
// Also exported but not public: heap size, capacity and the live objects counted by class name.
extern "C" JSObjectRef JSGetMemoryUsageStatistics(JSContextRef context);

namespace {

WebKitWebExtension* the_extension = nullptr;

JSGlobalContextRef page_context(gpointer page_id) {
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, GPOINTER_TO_UINT(page_id));
  if (!page) return nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  return context;
}

void collect(gpointer page_id) {
  if (JSGlobalContextRef context = page_context(page_id)) JSSynchronousGarbageCollectForDebugging(context);
}

// The returned text is handed over to the engine, which frees it.
char* heap_counts(gpointer page_id) {
  JSGlobalContextRef context = page_context(page_id);
  if (!context) return g_strdup("null");
  std::unique_ptr<OpaqueJSString, decltype(&JSStringRelease)> json(
      JSValueCreateJSONString(context, JSGetMemoryUsageStatistics(context), 0, nullptr), JSStringRelease);
  if (!json) return g_strdup("null");
  size_t size = JSStringGetMaximumUTF8CStringSize(json.get());
  char* text = static_cast<char*>(g_malloc(size));
  JSStringGetUTF8CString(json.get(), text, size);
  return text;
}

void add_function(JSCContext* context, const char* name, GCallback callback, WebKitWebPage* page, GType result) {
  g_autoptr(JSCValue) function = jsc_value_new_function(
      context, name, callback, GUINT_TO_POINTER(webkit_web_page_get_id(page)), nullptr, result, 0);
  g_autoptr(JSCValue) global = jsc_context_get_global_object(context);
  jsc_value_object_set_property(global, name, function);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  add_function(context, "__corvinaTestCollectGarbage", G_CALLBACK(collect), page, G_TYPE_NONE);
  add_function(context, "__corvinaTestHeapCounts", G_CALLBACK(heap_counts), page, G_TYPE_STRING);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  the_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
