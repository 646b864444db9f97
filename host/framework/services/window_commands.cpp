// The window and webview services. A command acts on the window named by "label", or on the
// caller's own window when there is none.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "../application.h"
#include "../window.h"
#include "builtin_services.h"

namespace corvina::services {
namespace {

using framework::Application;
using framework::Window;

// Opens windows from options a page sends and answers page commands about windows and their web
// views. register_windows wraps short GTK calls in handlers that look up their Window by label
// when the command runs, then reply with JSON or an error. Both create commands go through
// open_window, which marks a GtkWindow under these two keys when a function is switched off; the
// realize handler and the is_minimizable and is_maximizable queries read the marks back. Sizes and
// positions read from GTK are multiplied by the scale factor before they are returned.
constexpr const char* kMinimizableKey = "corvina-minimizable";
constexpr const char* kMaximizableKey = "corvina-maximizable";

GtkWindow* gtk_of(Window* window) { return GTK_WINDOW(window->gtk_window()); }

// The mark is stored inverted: open_window sets a non-null pointer only for a function that is
// switched off, so an unmarked window reads as true.
bool flag(GtkWindow* window, const char* key) {
  // Absent means the framework's default: yes.
  return g_object_get_data(G_OBJECT(window), key) == nullptr;
}

GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Before the window is realized there is no GdkWindow to ask. No state bits are reported then,
  // so is_minimized, is_fullscreen and is_always_on_top answer false.
  return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

Json size_json(int width, int height) { return Json{{"width", width}, {"height", height}}; }
Json position_json(int x, int y) { return Json{{"x", x}, {"y", y}}; }

Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return Json(nullptr);
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  // GDK reports monitor rectangles in application pixels, so a 1920x1080 geometry at scale 2 is
  // answered as 3840x2160.
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // GDK may not know the model; the name is then JSON null, since a JSON string cannot be built
  // from a null pointer.
  return Json{{"name", model ? Json(model) : Json(nullptr)},
              {"size", size_json(geometry.width * scale, geometry.height * scale)},
              {"position", position_json(geometry.x * scale, geometry.y * scale)},
              {"workArea",
               {{"position", position_json(work.x * scale, work.y * scale)},
                {"size", size_json(work.width * scale, work.height * scale)}}},
              {"scaleFactor", scale}};
}

GdkMonitor* monitor_of(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // An unrealized window is on no monitor yet, so the primary one stands in for it.
  return gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
}

// {width, height} or {x, y}, either directly or under "value" (with an optional Logical/Physical wrapper).
const Json& pair_of(const Json& args) {
  // Only the pointer moves inward, so the result refers into args and must not outlive it.
  // {"value": {"Logical": {"width": 800, "height": 600}}} steps to the "value" object, then to the
  // "Logical" one, and returns the pair; a bare pair finds no wrapper and is returned as it came.
  const Json* value = &args;
  if (const Json* inner = Args("value", *value).value("value")) value = inner;
  for (const char* wrapper : {"Logical", "Physical"})
    if (const Json* inner = Args(wrapper, *value).value(wrapper)) value = inner;
  return *value;
}

using WindowBody = std::function<Result<Json>(Application&, Window*, const Args&)>;

}  // namespace

Result<Window*> open_window(Application& app, const WindowOptions& options) {
  // A failed creation returns its error here, before any GTK call. The new window is not on screen
  // yet, so the hints below are in place when it first appears.
  Window* window = TRY(app.create_window(options.config));
  GtkWindow* gtk = gtk_of(window);
  gtk_window_set_keep_above(gtk, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(gtk, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(gtk, options.skip_taskbar);
  gtk_window_set_focus_on_map(gtk, options.focus);
  // The stored 1 matters only for being non-null. The marks must be set before the page is loaded
  // below, because showing the window realizes it and the handler reads them then.
  if (!options.minimizable) g_object_set_data(G_OBJECT(gtk), kMinimizableKey, GINT_TO_POINTER(1));
  if (!options.maximizable) g_object_set_data(G_OBJECT(gtk), kMaximizableKey, GINT_TO_POINTER(1));
  if (!options.minimizable || !options.maximizable) {
    // The window manager offers only the functions we leave in; it is told once the window exists.
    g_signal_connect(gtk, "realize", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                       // The mask lists what is allowed, so moving and closing are always named
                       // and the rest is added by setting. A resizable window with minimizing off
                       // gets move, close, resize and maximize. GTK's own realize step runs before
                       // this handler, so the GdkWindow exists.
                       int functions = GDK_FUNC_MOVE | GDK_FUNC_CLOSE;
                       if (gtk_window_get_resizable(GTK_WINDOW(widget))) functions |= GDK_FUNC_RESIZE;
                       if (flag(GTK_WINDOW(widget), kMinimizableKey)) functions |= GDK_FUNC_MINIMIZE;
                       if (flag(GTK_WINDOW(widget), kMaximizableKey)) functions |= GDK_FUNC_MAXIMIZE;
                       gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
                     }),
                     nullptr);
  }
  // Every window opened here shares the main window's web process, so a visible one waits for its page.
  if (options.visible) {
    // This returns before the page has loaded; the window appears later, and options.shown runs at
    // that point unless something else has shown the window first.
    window->load_page_then_show(options.config.page, options.shown);
  } else {
    // load_page shows the window and its view together, so the window alone is hidden again. The
    // view keeps its visible flag, and a later "show" on the window is enough to bring up both.
    window->load_page(options.config.page);
    gtk_widget_hide(GTK_WIDGET(gtk));
  }
  return window;
}

void register_windows(Application& app) {
  // The handlers outlive this function, so they copy body and key; app is held by reference and
  // must outlive them.
  auto add = [&app](const char* command, WindowBody body) {
    std::string key = std::string("plugin:window|") + command;
    app.add_builtin(key, [&app, body, key](const Json& args, const std::string& caller, Reply reply) {
      Args reader(key, args);
      // The label is resolved on each call, so a window opened after registration is found too. A
      // missing label means the calling window.
      std::string label = reader.lenient_text("label").value_or(caller);
      Window* window = app.window(label);
      // A Window can remain after its GTK widget is destroyed, with a null gtk_window(). Checking
      // it here lets the bodies use gtk_of without a test of their own.
      if (!window || !window->gtk_window()) return reply(fail("window not found: " + label));
      reply(body(app, window, reader));
    });
  };
  // Takes a plain function pointer, so only lambdas without captures fit. The reply is null once
  // the GTK call returns; for requests to the window manager, such as minimizing, the state may
  // change only later.
  auto action = [&add](const char* command, void (*act)(GtkWindow*)) {
    add(command, [act](Application&, Window* w, const Args&) -> Result<Json> {
      act(gtk_of(w));
      return Json(nullptr);
    });
  };
  // For questions that cannot fail: whatever ask returns becomes the reply.
  auto query = [&add](const char* command, Json (*ask)(GtkWindow*)) {
    add(command, [ask](Application&, Window* w, const Args&) -> Result<Json> { return ask(gtk_of(w)); });
  };

  action("minimize", [](GtkWindow* w) { gtk_window_iconify(w); });
  action("unminimize", [](GtkWindow* w) { gtk_window_deiconify(w); });
  auto toggle = [](GtkWindow* w) {
    if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
    else gtk_window_maximize(w);
  };
  action("toggle_maximize", toggle);
  action("internal_toggle_maximize", toggle);
  // Acts like the window's close button: a delete-event handler can still keep the window open,
  // and the reply does not mean it is gone.
  action("close", [](GtkWindow* w) { gtk_window_close(w); });
  action("hide", [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
  action("show", [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
  action("set_focus", [](GtkWindow* w) { gtk_window_present(w); });
  action("start_dragging", [](GtkWindow* w) {
    // The command carries no button event, so the drag starts from the pointer's present root
    // position, as if button 1 had been pressed there.
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(w)));
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    gtk_window_begin_move_drag(w, 1, x, y, GDK_CURRENT_TIME);
  });
  action("center", [](GtkWindow* w) {
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor_of(w), &work);
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    // The work area's origin is added so that the window stays on its own monitor and clear of
    // panels. With a work area at 0,27 of 1920x1053 and an 800x600 window, x is 560 and y is 27 +
    // 226 = 253.
    gtk_window_move(w, work.x + (work.width - width) / 2, work.y + (work.height - height) / 2);
  });
  add("set_size", [](Application&, Window* w, const Args& args) -> Result<Json> {
    // The second reader is built over the unwrapped pair but keeps the command's name.
    Args size(args.command(), pair_of(args.whole()));
    auto width = coordinate(size, "width"), height = coordinate(size, "height");
    // coordinate allows negative numbers, because positions need them, so a size must also be
    // checked for being above zero.
    if (!width || !height || *width <= 0 || *height <= 0)
      return fail("plugin:window|set_size needs a width and a height");
    gtk_window_resize(gtk_of(w), *width, *height);
    return Json(nullptr);
  });
  add("set_position", [](Application&, Window* w, const Args& args) -> Result<Json> {
    Args position(args.command(), pair_of(args.whole()));
    auto x = coordinate(position, "x"), y = coordinate(position, "y");
    // Zero and negative values are valid here, as a monitor may lie left of or above the origin;
    // only a missing or unusable number is refused.
    if (!x || !y) return fail("plugin:window|set_position needs x and y");
    gtk_window_move(gtk_of(w), *x, *y);
    return Json(nullptr);
  });

  query("is_maximized", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_is_maximized(w))); });
  query("is_minimized", [](GtkWindow* w) { return Json((state_of(w) & GDK_WINDOW_STATE_ICONIFIED) != 0); });
  query("is_fullscreen", [](GtkWindow* w) { return Json((state_of(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0); });
  query("is_always_on_top", [](GtkWindow* w) { return Json((state_of(w) & GDK_WINDOW_STATE_ABOVE) != 0); });
  query("is_visible", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w)))); });
  query("is_focused", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_is_active(w))); });
  query("is_decorated", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_get_decorated(w))); });
  query("is_resizable", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_get_resizable(w))); });
  query("is_closable", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_window_get_deletable(w))); });
  query("is_enabled", [](GtkWindow* w) { return Json(static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(w)))); });
  query("is_minimizable", [](GtkWindow* w) { return Json(flag(w, kMinimizableKey)); });
  // A window of fixed size cannot be maximized, so this is false when resizing is off even if the
  // mark is absent.
  query("is_maximizable",
        [](GtkWindow* w) { return Json(flag(w, kMaximizableKey) && static_cast<bool>(gtk_window_get_resizable(w))); });
  query("title", [](GtkWindow* w) {
    // GTK returns null for a window without a title; the page gets an empty string instead.
    const char* title = gtk_window_get_title(w);
    return Json(title ? title : "");
  });
  query("scale_factor", [](GtkWindow* w) { return Json(gtk_widget_get_scale_factor(GTK_WIDGET(w))); });
  query("theme", [](GtkWindow* w) {
    // Reports the application's dark preference in the GTK settings, not the name of the theme in
    // use.
    gboolean dark = FALSE;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(w)), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return Json(dark ? "dark" : "light");
  });
  // Kept in a variable because webview_size answers with it too. An 800x600 allocation at scale 2
  // gives 1600x1200.
  auto inner_size = [](GtkWindow* w) {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    GtkAllocation a{};
    gtk_widget_get_allocation(GTK_WIDGET(w), &a);
    return size_json(a.width * scale, a.height * scale);
  };
  query("inner_size", inner_size);
  query("outer_size", [](GtkWindow* w) {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    GdkRectangle frame{};
    // The frame extents include the window manager's borders and title bar. Without a GdkWindow
    // the rectangle stays zero and the answer is 0x0.
    if (gdk) gdk_window_get_frame_extents(gdk, &frame);
    return size_json(frame.width * scale, frame.height * scale);
  });
  auto inner_position = [](GtkWindow* w) {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    int x = 0, y = 0;
    // The origin is that of the window's content, while outer_position uses the corner of the
    // frame around it.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_origin(gdk, &x, &y);
    return position_json(x * scale, y * scale);
  };
  query("inner_position", inner_position);
  query("outer_position", [](GtkWindow* w) {
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    GdkRectangle frame{};
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) gdk_window_get_frame_extents(gdk, &frame);
    return position_json(frame.x * scale, frame.y * scale);
  });
  query("cursor_position", [](GtkWindow* w) {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(w)));
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    return position_json(x * scale, y * scale);
  });
  query("current_monitor", [](GtkWindow* w) { return monitor_json(monitor_of(w)); });
  query("primary_monitor", [](GtkWindow* w) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    // Some displays name no primary monitor, so the first one is used; with no monitor at all the
    // answer is null.
    return monitor_json(primary ? primary : gdk_display_get_monitor(display, 0));
  });
  query("available_monitors", [](GtkWindow* w) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w));
    Json list = Json::array();
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
      list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return list;
  });
  add("monitor_from_point", [](Application&, Window* w, const Args& args) -> Result<Json> {
    auto x = coordinate(args, "x"), y = coordinate(args, "y");
    if (!x || !y) return fail("plugin:window|monitor_from_point needs x and y");
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk_of(w)));
    // The window serves only to find the display. A point outside every monitor gets a nearby one.
    return monitor_json(gdk_display_get_monitor_at_point(display, *x, *y));
  });

  // Registered here only: the window service owns every window command.
  app.add_builtin("plugin:window|get_all_windows", [&app](const Json&, const std::string&, Reply reply) {
    Json labels = Json::array();
    for (const auto& label : app.window_labels()) labels.push_back(label);
    reply(labels);
  });
  // Runs in steps that each stop at the first error. The reply is null, not the window, and for a
  // visible window it is sent before the page has finished loading.
  auto create = [&app](const Json& args, const std::string& caller, Reply reply) {
    auto options = read_window_options(args);
    if (!options.ok()) return reply(options.take_error());
    auto window = open_window(app, *options);
    if (!window.ok()) return reply(window.take_error());
    reply(Json(nullptr));
  };
  // A window is created together with its single web view, so both commands share one handler.
  app.add_builtin("plugin:window|create", create);
  app.add_builtin("plugin:webview|create_webview_window", create);

  // Each window holds exactly one web view, under the window's label.
  app.add_builtin("plugin:webview|get_all_webviews", [&app](const Json&, const std::string&, Reply reply) {
    Json list = Json::array();
    for (const auto& label : app.window_labels()) list.push_back(Json{{"label", label}, {"windowLabel", label}});
    reply(list);
  });
  app.add_builtin("plugin:webview|webview_position",
                  [](const Json&, const std::string&, Reply reply) { reply(position_json(0, 0)); });
  app.add_builtin(
      "plugin:webview|webview_size", [&app, inner_size](const Json& args, const std::string& caller, Reply reply) {
        // Registered without add, so the label lookup and the check for a destroyed widget are
        // repeated here, with an error that speaks of a webview.
        std::string label = Args("plugin:webview|webview_size", args).lenient_text("label").value_or(caller);
        Window* window = app.window(label);
        if (!window || !window->gtk_window()) return reply(fail("webview not found: " + label));
        reply(inner_size(gtk_of(window)));
      });
  app.add_builtin("plugin:webview|internal_toggle_devtools", [](const Json&, const std::string&, Reply reply) {
    reply(fail("plugin:webview|internal_toggle_devtools is not available in a release program"));
  });
}

}  // namespace corvina::services
