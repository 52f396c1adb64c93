/*
 * Shares files through the desktop portal when its bus name has an owner, and through a GTK
 * application chooser otherwise. share first tries the Email portal with every file attached,
 * falls back to the OpenURI portal for the first file, and without a portal lets the listener pick
 * an application for the first file's MIME type. GLib callbacks reach coroutines through a
 * Completer inside a heap-allocated shared_ptr that lives until the callback runs. Where only a
 * file can be passed on, the text goes to the clipboard first.
 */
#include "plugins/system_share_plugin.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "engine/completer.h"
#include "engine/log.h"

namespace plugins {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

// One D-Bus call on the session bus, awaited; its reply or its error.
struct BusCall {
  engine::Completer<GVariant*> done;
  std::string error;

  static void finished(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership of the shared_ptr allocated at the call site and deletes it on return, so
    // the BusCall stays alive until here even if the awaiting side is gone.
    std::unique_ptr<std::shared_ptr<BusCall>> holder(static_cast<std::shared_ptr<BusCall>*>(data));
    auto& call = **holder;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source),
                                                                      nullptr, result, &error);
    if (!reply) {
      // The message is copied into a std::string before the GError is freed; a null reply still
      // completes the future, so the awaiter always resumes.
      call.error = error ? error->message : "no reply";
      if (error) g_error_free(error);
    }
    call.done.complete(reply);
  }
};

// Calls a portal method, taking over `bus` and `fds`; throws std::runtime_error with the bus's
// message on failure.
engine::Task<void> callPortal(GDBusConnection* bus, const char* interface, const char* method,
                              GVariant* parameters, GUnixFDList* fds) {
  // Releases both objects on every exit of the coroutine, thrown ones included, so callers hand
  // over references they own and both must be non-null.
  struct Release {
    GDBusConnection* bus;
    GUnixFDList* fds;
    ~Release() {
      g_object_unref(fds);
      g_object_unref(bus);
    }
  } release{bus, fds};
  auto call = std::make_shared<BusCall>();
  auto future = call->done.future();
  // The reply must have type (o) and is only checked for being present; the timeout argument is
  // 30000 milliseconds.
  g_dbus_connection_call_with_unix_fd_list(bus, kPortalName, kPortalPath, interface, method,
                                           parameters, G_VARIANT_TYPE("(o)"),
                                           G_DBUS_CALL_FLAGS_NONE, 30000, fds, nullptr,
                                           &BusCall::finished, new std::shared_ptr<BusCall>(call));
  GVariant* reply = co_await future;
  // A failed or timed-out call becomes a runtime_error carrying the bus's message.
  if (!reply) throw std::runtime_error(call->error);
  g_variant_unref(reply);
}

// The picture opened read-only, as the portals take files.
int openForPortal(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("Could not open the picture to share");
  return fd;
}

void putTextOnClipboard(const std::string& text) {
  if (text.empty()) return;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  // Empty text returned earlier, so sharing without text leaves the clipboard as it was.
  gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
}

GDBusConnection* sessionBus() {
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

}  // namespace

SystemSharePlugin::SystemSharePlugin(GtkWidget* view) : view_(view) {
  // The weak pointer resets view_ to null when the widget is finalised, so parentWindow then
  // returns null; the destructor removes it only while view_ is still set.
  if (view_) g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

SystemSharePlugin::~SystemSharePlugin() {
  if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
}

GtkWindow* SystemSharePlugin::parentWindow() const {
  if (!view_) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(view_);
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

engine::Task<bool> SystemSharePlugin::portalRunning() {
  GDBusConnection* bus = sessionBus();
  if (!bus) co_return false;
  auto call = std::make_shared<BusCall>();
  auto future = call->done.future();
  g_dbus_connection_call_with_unix_fd_list(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kPortalName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000,
      nullptr, nullptr, &BusCall::finished, new std::shared_ptr<BusCall>(call));
  g_object_unref(bus);
  GVariant* reply = co_await future;
  // A failed call or the 5000-millisecond timeout counts as no portal.
  if (!reply) co_return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  co_return owned;
}

engine::Task<void> SystemSharePlugin::share(Request request) {
  if (request.files.empty()) throw std::invalid_argument("nothing to share");
  // An Email portal failure is logged and falls back to OpenURI; errors from openWithPortal or the
  // chooser reach the caller.
  if (co_await portalRunning()) {
    try {
      co_await composeEmail(request);
      co_return;
    } catch (const std::exception& e) {
      engine::log(std::string("[SystemShare] E-mail portal unavailable: ") + e.what());
    }
    co_await openWithPortal(request);
    co_return;
  }
  co_await chooseApplication(request);
}

engine::Task<void> SystemSharePlugin::composeEmail(const Request& request) {
  GDBusConnection* bus = sessionBus();
  if (!bus) throw std::runtime_error("no session bus");
  GUnixFDList* fds = g_unix_fd_list_new();
  GVariantBuilder handles;
  g_variant_builder_init(&handles, G_VARIANT_TYPE("ah"));
  for (const auto& file : request.files) {
    const int fd = openForPortal(file.path);
    const int index = g_unix_fd_list_append(fds, fd, nullptr);
    ::close(fd);  // the list holds its own copy
    g_variant_builder_add(&handles, "h", index);
  }
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "subject", g_variant_new_string(request.subject.c_str()));
  g_variant_builder_add(&options, "{sv}", "body", g_variant_new_string(request.text.c_str()));
  g_variant_builder_add(&options, "{sv}", "attachment_fds", g_variant_builder_end(&handles));
  // The empty first string is the parent window identifier, which is given as empty.
  GVariant* parameters = g_variant_new("(sa{sv})", "", &options);
  co_await callPortal(bus, "org.freedesktop.portal.Email", "ComposeEmail", parameters, fds);
}

engine::Task<void> SystemSharePlugin::openWithPortal(const Request& request) {
  GDBusConnection* bus = sessionBus();
  if (!bus) throw std::runtime_error("no session bus");
  putTextOnClipboard(request.text);
  GUnixFDList* fds = g_unix_fd_list_new();
  const int fd = openForPortal(request.files.front().path);
  const int index = g_unix_fd_list_append(fds, fd, nullptr);
  ::close(fd);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  // ask set to TRUE has the portal offer a choice of application.
  g_variant_builder_add(&options, "{sv}", "ask", g_variant_new_boolean(TRUE));
  // The h value is the descriptor's index in fds, not the descriptor itself.
  GVariant* parameters = g_variant_new("(sha{sv})", "", index, &options);
  co_await callPortal(bus, "org.freedesktop.portal.OpenURI", "OpenFile", parameters, fds);
}

engine::Task<void> SystemSharePlugin::chooseApplication(const Request& request) {
  putTextOnClipboard(request.text);
  const auto& file = request.files.front();
  GtkWidget* dialog = gtk_app_chooser_dialog_new_for_content_type(parentWindow(), GTK_DIALOG_MODAL,
                                                                  file.mimeType.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.subject.c_str());

  struct Choice {
    engine::Completer<int> done;
  };
  auto choice = std::make_shared<Choice>();
  auto future = choice->done.future();
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer data) {
        (*static_cast<std::shared_ptr<Choice>*>(data))->done.complete(response);
      }),
      new std::shared_ptr<Choice>(choice),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Choice>*>(data); },
      GConnectFlags(0));
  gtk_widget_show(dialog);
  const int response = co_await future;
  GAppInfo* app =
      response == GTK_RESPONSE_OK ? gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(dialog)) : nullptr;
  gtk_widget_destroy(dialog);
  // Closing or cancelling the chooser ends the share normally rather than with an error.
  if (!app) co_return;  // the listener closed the chooser

  GFile* picture = g_file_new_for_path(file.path.c_str());
  GList* files = g_list_append(nullptr, picture);
  GError* error = nullptr;
  GdkDisplay* display = gdk_display_get_default();
  GdkAppLaunchContext* context = display ? gdk_display_get_app_launch_context(display) : nullptr;
  const bool ok =
      g_app_info_launch(app, files, context ? G_APP_LAUNCH_CONTEXT(context) : nullptr, &error);
  // The error text is copied before the GError is freed, and every object is released before a
  // failed launch throws.
  std::string message = error ? error->message : "";
  if (error) g_error_free(error);
  if (context) g_object_unref(context);
  g_list_free(files);
  g_object_unref(picture);
  g_object_unref(app);
  if (!ok) throw std::runtime_error("Could not start the chosen application: " + message);
}

}  // namespace plugins
