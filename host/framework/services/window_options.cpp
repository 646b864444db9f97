// Reading a new window's options from the page, apart from the GTK actions that apply them.
#include <algorithm>

#include "builtin_services.h"

namespace corvina::services {
namespace {

// Window coordinates and sizes; anything beyond any screen is refused rather than overflowing an int.
constexpr int kCoordinateLimit = 1'000'000;

}  // namespace

std::optional<int> coordinate(const Args& args, const char* key) {
  return args.ranged_int(key, -kCoordinateLimit, kCoordinateLimit);
}

Result<WindowOptions> read_window_options(const Json& args) {
  Args o("plugin:window|create", options_of(args));
  auto label = o.lenient_text("label");
  if (!label) return fail("a new window needs a text label");
  WindowOptions options;
  auto& c = options.config;
  c.label = std::move(*label);
  c.page = TRY(app_relative_page(o.lenient_text("url").value_or("index.html")));
  c.title = o.lenient_text("title").value_or("Corvina");
  c.width = std::max(1, coordinate(o, "width").value_or(800));
  c.height = std::max(1, coordinate(o, "height").value_or(600));
  c.min_width = std::max(0, coordinate(o, "minWidth").value_or(0));
  c.min_height = std::max(0, coordinate(o, "minHeight").value_or(0));
  c.maximized = o.lenient_flag("maximized").value_or(false);
  c.decorations = o.lenient_flag("decorations").value_or(true);
  c.resizable = o.lenient_flag("resizable").value_or(true);
  options.always_on_top = o.lenient_flag("alwaysOnTop").value_or(false);
  options.skip_taskbar = o.lenient_flag("skipTaskbar").value_or(false);
  options.minimizable = o.lenient_flag("minimizable").value_or(true);
  options.maximizable = o.lenient_flag("maximizable").value_or(true);
  options.visible = o.lenient_flag("visible").value_or(true);
  options.focus = o.lenient_flag("focus").value_or(true);
  return options;
}

Result<std::string> app_relative_page(std::string_view url) {
  // Our pages only: a path (or a bare file name), never an address with a scheme or a host.
  bool has_scheme = false;
  for (char c : url) {
    if (c == ':') {
      has_scheme = true;
      break;
    }
    if (c == '/' || c == '?' || c == '#') break;
  }
  if (url.empty() || has_scheme || url.starts_with("//") || url.starts_with("\\") ||
      url.find('\\') != std::string_view::npos)
    return fail("only pages of this application can be opened in a window: " + std::string(url));
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      return fail("only pages of this application can be opened in a window: " + std::string(url));
  return std::string(url);
}

}  // namespace corvina::services
