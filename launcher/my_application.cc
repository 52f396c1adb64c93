#include "launcher/my_application.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <fontconfig/fontconfig.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/view.h"
#include "plugins/accessibility_guard.h"
#include "plugins/link_handover.h"
#include "plugins/plugins.h"

struct _MyApplication {
  GtkApplication parent_instance;
  // Entry-point arguments for the engine (argv without the program name); owned, NULL-terminated.
  char** entrypoint_arguments;
  // The engine's view while it exists (a weak pointer: the window owns it).
  EngineView* view;
  // The start's warm-up on another thread, joined before the application goes.
  GThread* warm_up;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

// Shows the window once the engine has its first frame, so the user never sees an empty window.
static void first_frame_cb(MyApplication* self, EngineView* view) {
  (void)self;
  gtk_widget_show(gtk_widget_get_toplevel(GTK_WIDGET(view)));
}

static void register_plugins(EngineView* view) {
  // Order matters to the app only in that every facility exists before it starts; keep it fixed.
  plugins::registerAudioPlayerPlugin(*engine::viewRegistrarForPlugin(view, "AudioPlayerPlugin"));
  plugins::registerTimeZonePlugin(*engine::viewRegistrarForPlugin(view, "TimeZonePlugin"));
  plugins::registerAppLinksPlugin(*engine::viewRegistrarForPlugin(view, "GtkApplicationPlugin"));
  plugins::registerScreenInfoPlugin(*engine::viewRegistrarForPlugin(view, "ScreenInfoPlugin"));
  plugins::registerUrlLauncherPlugin(*engine::viewRegistrarForPlugin(view, "UrlLauncherPlugin"));
  plugins::registerWindowManagerPlugin(
      *engine::viewRegistrarForPlugin(view, "WindowManagerPlugin"));
  plugins::registerMprisPlugin(*engine::viewRegistrarForPlugin(view, "MprisPlugin"));
  plugins::registerLocalNotificationsPlugin(
      *engine::viewRegistrarForPlugin(view, "LocalNotificationsPlugin"));
  plugins::registerClipboardPlugin(*engine::viewRegistrarForPlugin(view, "ClipboardPlugin"));
  plugins::registerPhotoGalleryPlugin(*engine::viewRegistrarForPlugin(view, "PhotoGalleryPlugin"));
  plugins::registerSystemSharePlugin(*engine::viewRegistrarForPlugin(view, "SystemSharePlugin"));
}

// What the UI thread would otherwise wait for on its way to the first frames, done on another
// thread while GTK starts: fontconfig reading its configuration and font caches (the first text
// laid out waits for it), and gdk-pixbuf loading its PNG and SVG loaders (the first picture and
// the first symbolic icon wait for them; the SVG one brings librsvg and its XML parser in).
// Each is a process-wide, thread-safe initialisation that the UI thread then finds done.
static gpointer warm_up(gpointer) {
  FcInit();
  static const char kTinySvg[] =
      "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'><rect width='1' "
      "height='1'/></svg>";
  if (GdkPixbufLoader* svg = gdk_pixbuf_loader_new_with_type("svg", nullptr)) {
    gdk_pixbuf_loader_write(svg, reinterpret_cast<const guchar*>(kTinySvg), sizeof kTinySvg - 1,
                            nullptr);
    gdk_pixbuf_loader_close(svg, nullptr);
    g_object_unref(svg);
  }
  if (GdkPixbufLoader* png = gdk_pixbuf_loader_new_with_type("png", nullptr)) {
    gdk_pixbuf_loader_close(png, nullptr);
    g_object_unref(png);
  }
  return nullptr;
}

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));

  // A header bar where the desktop expects client-side decorations (GNOME Shell, Wayland); a
  // plain title elsewhere, where the window manager draws its own.
  gboolean use_header_bar = TRUE;
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_window_get_screen(window);
  if (GDK_IS_X11_SCREEN(screen)) {
    const gchar* wm_name = gdk_x11_screen_get_window_manager_name(screen);
    if (g_strcmp0(wm_name, "GNOME Shell") != 0) use_header_bar = FALSE;
  }
#endif
  if (use_header_bar) {
    GtkHeaderBar* header_bar = GTK_HEADER_BAR(gtk_header_bar_new());
    gtk_widget_show(GTK_WIDGET(header_bar));
    gtk_header_bar_set_title(header_bar, "vantrel");
    gtk_header_bar_set_show_close_button(header_bar, TRUE);
    gtk_window_set_titlebar(window, GTK_WIDGET(header_bar));
  } else {
    gtk_window_set_title(window, "vantrel");
  }

  gtk_window_set_default_size(window, 1280, 720);

  g_autoptr(EngineProject) project = engine_project_new();
  engine_project_set_entrypoint_arguments(project, self->entrypoint_arguments);

  EngineView* view = engine_view_new(project);
  self->view = view;
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&self->view));
  GdkRGBA background_color;
  gdk_rgba_parse(&background_color, "#000000");
  engine_view_set_background_color(view, &background_color);
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  g_signal_connect_swapped(view, "first-frame", G_CALLBACK(first_frame_cb), self);
  gtk_widget_realize(GTK_WIDGET(view));

  register_plugins(view);
  plugins::acceptLinkHandOvers();
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  // The engine gets everything after the program name; it hands it on unread.
  g_strfreev(self->entrypoint_arguments);
  self->entrypoint_arguments = g_strdupv(*arguments + 1);

  std::vector<std::string> args;
  for (char** a = self->entrypoint_arguments; a && *a; ++a) args.emplace_back(*a);

  // A redirect from the browser belongs to the instance that started the sign-in: hand it over
  // and end without a window. With nobody to take it, this launch starts with it as usual.
  if (auto link = plugins::findAppSchemeLink(args); link && plugins::handOverLink(*link)) {
    g_print("[AppLinks] Link handed over to the running instance\n");
    *exit_status = 0;
    return TRUE;
  }
  plugins::setInitialLinks(std::move(args));

  // The app library loads, and GStreamer reads its plug-in registry, on other threads while GTK
  // starts here.
  engine_preload_app_library();
  plugins::startAudioSystem();
  // The picture types are registered here, before the warm-up could be first to. Registering
  // GdkPixbuf adds its interfaces, and adding an interface waits while a class is being
  // initialised; GTK initialises its classes here as it starts, and they ask for GdkPixbuf's type,
  // waiting for its registration to finish. With the warm-up registering it, each thread could
  // wait for the other, and the window never came.
  g_type_ensure(GDK_TYPE_PIXBUF);
  g_type_ensure(GDK_TYPE_PIXBUF_ANIMATION);
  g_type_ensure(GDK_TYPE_PIXBUF_LOADER);
  if (!self->warm_up) self->warm_up = g_thread_new("warm-up", warm_up, nullptr);

  g_autoptr(GError) error = nullptr;
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    *exit_status = 1;
    return TRUE;
  }

  g_application_activate(application);
  *exit_status = 0;

  return TRUE;
}

static void my_application_startup(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
  // GTK is initialised (and with it the accessibility bridge, when it runs).
  plugins::guardAccessibilityCache();
}

static void my_application_shutdown(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  // The app ends first, while its window, the loop and the plug-ins still exist.
  if (self->view) engine_view_shutdown(self->view);
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  if (self->warm_up) g_thread_join(std::exchange(self->warm_up, nullptr));
  if (self->view) {
    g_object_remove_weak_pointer(G_OBJECT(self->view), reinterpret_cast<gpointer*>(&self->view));
    self->view = nullptr;
  }
  g_clear_pointer(&self->entrypoint_arguments, g_strfreev);
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

static void my_application_init(MyApplication* self) {
  self->warm_up = nullptr;
}

MyApplication* my_application_new() {
  // The program name doubles as the window class, which is how the desktop matches our windows
  // to com.vantrelhq.vantrel.desktop.
  g_set_prgname(VANTREL_APPLICATION_ID);

  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id",
                                     VANTREL_APPLICATION_ID, "flags", G_APPLICATION_NON_UNIQUE,
                                     nullptr));
}
