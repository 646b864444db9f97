// Test-only extension of WebKit's web process, built only with CORVINA_TEST_SEAMS and loaded only when
// CORVINA_TEST_COLLECT_GARBAGE is set: it gives the page `__corvinaTestCollectGarbage()`, a full
// collection of the JavaScript heap done at once, so the memory benchmark can tell the memory the page
// still holds from garbage the engine has not collected yet.
#include <JavaScriptCore/JSBase.h>
#include <webkit2/webkit-web-extension.h>

// Exported by JavaScriptCore but not in its public headers: a full collection, then the freed memory
// handed back to the system.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

namespace {

WebKitWebExtension* the_extension = nullptr;

void collect(gpointer page_id) {
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, GPOINTER_TO_UINT(page_id));
  if (!page) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSSynchronousGarbageCollectForDebugging(context);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) function =
      jsc_value_new_function(context, "__corvinaTestCollectGarbage", G_CALLBACK(collect),
                             GUINT_TO_POINTER(webkit_web_page_get_id(page)), nullptr, G_TYPE_NONE, 0);
  g_autoptr(JSCValue) global = jsc_context_get_global_object(context);
  jsc_value_object_set_property(global, "__corvinaTestCollectGarbage", function);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  the_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
