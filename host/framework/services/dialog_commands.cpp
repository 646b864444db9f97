// The file-dialog service: native GTK dialogs, answered when the user closes them.
#include <gtk/gtk.h>

#include "../application.h"
#include "../window.h"
#include "builtin_services.h"

namespace corvina::services {
namespace {

using framework::Application;

// The first of `keys` that holds a text.
std::string text_field(const Args& o, std::initializer_list<const char*> keys, std::string fallback = {}) {
  // The order of the keys is their priority: a later key counts only when the earlier ones hold no
  // text.
  for (const char* key : keys)
    if (auto text = o.lenient_text(key)) return *text;
  return fallback;
}

// A flag that is no boolean counts as not given.
bool bool_field(const Args& o, const char* key) { return o.lenient_flag(key).value_or(false); }

// Null when the caller has no window or its GTK window is absent; the dialog then opens without a
// parent.
GtkWindow* parent_of(Application& app, const std::string& caller) {
  auto* window = app.window(caller);
  return window && window->gtk_window() ? GTK_WINDOW(window->gtk_window()) : nullptr;
}

// The pending reply of one dialog; freed when the dialog answers.
struct Pending {
  // Between the signal connection and the response, the handler's data pointer is the only owner
  // of this object.
  Reply reply;
  bool multiple = false;  // a file dialog answers a list
  bool choice = false;    // a question answers true or false
};

void add_filters(GtkFileChooser* chooser, const Args& options) {
  const Json* filters = options.lenient_list("filters");
  if (!filters) return;
  for (const auto& item : *filters) {
    Args f(options.command(), item);
    auto extensions = f.lenient_text_items("extensions");
    // An entry without a usable extension list is skipped, and the remaining filters are still
    // added.
    if (!extensions) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_field(f, {"name"}, "Files").c_str());
    // "png" becomes the pattern "*.png".
    for (const auto& ext : *extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
    // The chooser takes ownership of the new filter, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Answers null unless the user accepted. With multiple set the answer is a list, even for one
// file; otherwise it is the first name alone. It frees the pending reply, so it may run only once
// per dialog.
void on_file_response(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  Json answer(nullptr);
  if (response == GTK_RESPONSE_ACCEPT) {
    // The caller owns both the list and its names: each name is freed once it is in the JSON list,
    // then g_slist_free releases the links.
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    Json list = Json::array();
    for (GSList* it = files; it; it = it->next) {
      list.push_back(static_cast<char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(files);
    if (pending->multiple) answer = list;
    else if (!list.empty()) answer = list[0];
  }
  // Drops the reference from gtk_file_chooser_native_new; the names must have been read by now,
  // since the chooser may go with it.
  g_object_unref(dialog);
  pending->reply(std::move(answer));
}

// Returns once the dialog is shown. The reply travels in Pending to on_file_response, so the main
// loop keeps running while the user chooses.
void file_dialog(Application& app, const Json& args, const std::string& caller, Reply reply, bool save) {
  Args o(save ? "plugin:dialog|save" : "plugin:dialog|open", options_of(args));
  bool directory = bool_field(o, "directory");
  // Saving takes precedence over "directory".
  GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = text_field(o, {"title"}, save ? "Save" : "Open");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent_of(app, caller), action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // A save dialog ignores "multiple", so its answer is a single name or null.
  auto* pending = new Pending{std::move(reply), !save && bool_field(o, "multiple"), false};
  gtk_file_chooser_set_select_multiple(chooser, pending->multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, o);
  std::string default_path = text_field(o, {"defaultPath"});
  if (!default_path.empty()) {
    // An existing folder is opened itself. Otherwise "/home/a/x.txt" opens "/home/a", and "x.txt"
    // is filled in only when saving. A bare "x.txt" has the folder ".", which is not set because
    // the path is not absolute.
    if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    } else {
      g_autofree char* folder = g_path_get_dirname(default_path.c_str());
      g_autofree char* name = g_path_get_basename(default_path.c_str());
      if (g_path_is_absolute(default_path.c_str())) gtk_file_chooser_set_current_folder(chooser, folder);
      if (save) gtk_file_chooser_set_current_name(chooser, name);
    }
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Also decides the answer: kOk answers null however the dialog ends, the other two answer true or
// false.
enum class Buttons { kOk, kOkCancel, kYesNo };

void message_dialog(Application& app, const Json& args, const std::string& caller, Reply reply, Buttons buttons) {
  Args o("plugin:dialog", options_of(args));
  std::string kind = text_field(o, {"kind"}, "info");
  GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "error" ? GTK_MESSAGE_ERROR
                                          : GTK_MESSAGE_INFO;
  // A question replaces only the plain "info" icon; a warning or an error keeps its own.
  if (buttons != Buttons::kOk && kind == "info") type = GTK_MESSAGE_QUESTION;
  // The message goes through "%s", so a percent sign in it is shown as text and not read as a
  // format. GTK adds no buttons of its own, as the labels come from the call.
  GtkWidget* dialog = gtk_message_dialog_new(parent_of(app, caller), GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                             text_field(o, {"message"}).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), text_field(o, {"title"}, "Corvina").c_str());
  // The specific yes label wins over the general ok labels, so a caller that sends only "okLabel"
  // still gets its text on a yes/no question.
  std::string ok = buttons == Buttons::kYesNo ? text_field(o, {"yesButtonLabel", "okButtonLabel", "okLabel"}, "Yes")
                                              : text_field(o, {"okButtonLabel", "okLabel"}, "OK");
  std::string cancel = buttons == Buttons::kYesNo
                           ? text_field(o, {"noButtonLabel", "cancelButtonLabel", "cancelLabel"}, "No")
                           : text_field(o, {"cancelButtonLabel", "cancelLabel"}, "Cancel");
  // Added first, so it comes before the confirming button in GTK's order.
  if (buttons != Buttons::kOk) gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), ok.c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  auto* pending = new Pending{std::move(reply), false, buttons != Buttons::kOk};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                     std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                     // The dialog is gone before the page hears the answer. The response code was
                     // passed by value and stays valid.
                     gtk_widget_destroy(GTK_WIDGET(d));
                     // Closing the window sends another response than OK, so a question then
                     // answers false, as with Cancel.
                     pending->reply(pending->choice ? Json(response == GTK_RESPONSE_OK) : Json(nullptr));
                   }),
                   pending);
  gtk_widget_show_all(dialog);
}

}  // namespace

// The handlers keep a reference to the application, which must outlive them. The caller's label
// serves to find the parent window. "ask" and "confirm" share one path and differ in the label
// keys they read and in their default labels.
void register_dialogs(Application& app) {
  app.add_builtin("plugin:dialog|open", [&app](const Json& args, const std::string& caller, Reply reply) {
    file_dialog(app, args, caller, std::move(reply), false);
  });
  app.add_builtin("plugin:dialog|save", [&app](const Json& args, const std::string& caller, Reply reply) {
    file_dialog(app, args, caller, std::move(reply), true);
  });
  app.add_builtin("plugin:dialog|message", [&app](const Json& args, const std::string& caller, Reply reply) {
    message_dialog(app, args, caller, std::move(reply), Buttons::kOk);
  });
  app.add_builtin("plugin:dialog|ask", [&app](const Json& args, const std::string& caller, Reply reply) {
    message_dialog(app, args, caller, std::move(reply), Buttons::kYesNo);
  });
  app.add_builtin("plugin:dialog|confirm", [&app](const Json& args, const std::string& caller, Reply reply) {
    message_dialog(app, args, caller, std::move(reply), Buttons::kOkCancel);
  });
}

}  // namespace corvina::services
