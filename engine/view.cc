#include "engine/view.h"

#include <dlfcn.h>
#include <gmodule.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets.h"
#include "engine/glib_loop.h"
#include "engine/log.h"

// ---- project ------------------------------------------------------------------------------

struct _EngineProject {
  GObject parent_instance;
  char** arguments;
  char* library_path;
};

G_DEFINE_TYPE(EngineProject, engine_project, G_TYPE_OBJECT)

namespace {

std::string chosenLibraryPath() {
  const char* override_path = g_getenv("VANTREL_APP_LIBRARY");
  return override_path && *override_path ? override_path : engine::appLibraryPath().string();
}

// The loading thread; joined before the view opens the library and, at the latest, at exit, so
// the process never ends while the loader is still running the libraries' constructors.
struct Preload {
  std::thread thread;
  ~Preload() { finish(); }
  void finish() {
    if (thread.joinable()) thread.join();
  }
};

Preload& preload() {
  static Preload instance;
  return instance;
}

}  // namespace

void engine_preload_app_library(void) {
  static bool started = false;
  if (started) return;
  started = true;
  preload().thread = std::thread([path = chosenLibraryPath()] {
    // The same flags the view opens it with; the handle is left open, so the view's own open
    // finds the library in place. A failure shows when the view opens it.
    dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  });
}

static void engine_project_finalize(GObject* object) {
  auto* self = ENGINE_PROJECT(object);
  g_strfreev(self->arguments);
  g_free(self->library_path);
  G_OBJECT_CLASS(engine_project_parent_class)->finalize(object);
}

static void engine_project_class_init(EngineProjectClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = engine_project_finalize;
}

static void engine_project_init(EngineProject* self) {
  self->arguments = g_new0(char*, 1);
  self->library_path = g_strdup(chosenLibraryPath().c_str());
}

EngineProject* engine_project_new(void) {
  return ENGINE_PROJECT(g_object_new(ENGINE_TYPE_PROJECT, nullptr));
}

void engine_project_set_entrypoint_arguments(EngineProject* project, char** argv) {
  g_return_if_fail(ENGINE_IS_PROJECT(project));
  g_strfreev(project->arguments);
  project->arguments = argv ? g_strdupv(argv) : g_new0(char*, 1);
}

const char* const* engine_project_get_entrypoint_arguments(EngineProject* project) {
  g_return_val_if_fail(ENGINE_IS_PROJECT(project), nullptr);
  return project->arguments;
}

const char* engine_project_get_library_path(EngineProject* project) {
  g_return_val_if_fail(ENGINE_IS_PROJECT(project), nullptr);
  return project->library_path;
}

void engine_project_set_library_path(EngineProject* project, const char* path) {
  g_return_if_fail(ENGINE_IS_PROJECT(project));
  g_free(project->library_path);
  project->library_path = g_strdup(path);
}

// ---- view ---------------------------------------------------------------------------------

struct _EngineView {
  GtkBin parent_instance;
  EngineProject* project;
  GdkRGBA background;
  engine::AppHost* host;
  GModule* module;
  guint start_source;
  guint first_frame_source;
  gboolean started;
  gboolean has_content;
  gboolean first_frame;
  gboolean exited;
  gulong after_paint_handler;
  GtkWidget* watched_toplevel;  // the toplevel whose first paint we wait for
};

G_DEFINE_TYPE(EngineView, engine_view, GTK_TYPE_BIN)

enum { SIGNAL_FIRST_FRAME, N_SIGNALS };
static guint view_signals[N_SIGNALS];

namespace {

void setContent(EngineView* view, GtkWidget* content);

gboolean emitFirstFrame(gpointer data) {
  auto* view = ENGINE_VIEW(data);
  view->first_frame_source = 0;
  if (view->first_frame) return G_SOURCE_REMOVE;
  view->first_frame = TRUE;
  g_signal_emit(view, view_signals[SIGNAL_FIRST_FRAME], 0);
  return G_SOURCE_REMOVE;
}

// Benchmarks and smoke tests: VANTREL_EXIT_AFTER_FIRST_FRAME=1 quits once the window has really
// been painted for the first time. Watching the toplevel's own "draw" survives the window
// re-creating its surface (and frame clock) when the title bar changes.
gboolean quitAfterPaint(gpointer) {
  engine::log("[Engine] First frame painted");
  if (auto* app = g_application_get_default()) {
    g_application_quit(app);
  } else {
    std::exit(0);
  }
  return G_SOURCE_REMOVE;
}

gboolean onToplevelDrawn(GtkWidget* top, cairo_t*, gpointer data) {
  auto* view = ENGINE_VIEW(data);
  g_signal_handler_disconnect(top, view->after_paint_handler);
  view->after_paint_handler = 0;
  view->watched_toplevel = nullptr;
  g_idle_add(quitAfterPaint, nullptr);
  return FALSE;
}

void watchFirstPaint(EngineView* view) {
  const char* flag = g_getenv("VANTREL_EXIT_AFTER_FIRST_FRAME");
  if (!flag || g_strcmp0(flag, "1") != 0 || view->after_paint_handler) return;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!GTK_IS_WINDOW(top)) return;
  view->watched_toplevel = top;
  view->after_paint_handler =
      g_signal_connect_after(top, "draw", G_CALLBACK(onToplevelDrawn), view);
}

void showLoadFailure(EngineView* view, const std::string& error) {
  engine::log("[Engine] Could not start the app library: " + error);
  GtkWidget* label = gtk_label_new(("Vantrel could not start.\n" + error).c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  setContent(view, label);
}

gboolean startApp(gpointer data) {
  auto* view = ENGINE_VIEW(data);
  view->start_source = 0;
  if (view->started) return G_SOURCE_REMOVE;
  view->started = TRUE;

  engine::GLibLoop::install();
  preload().finish();
  const char* path = engine_project_get_library_path(view->project);
  view->module =
      g_module_open(path, static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
  if (!view->module) {
    showLoadFailure(view, g_module_error());
    return G_SOURCE_REMOVE;
  }
  // The app library registers types and static objects that must stay for the process.
  g_module_make_resident(view->module);
  gpointer symbol = nullptr;
  if (!g_module_symbol(view->module, engine::kAppEntryPoint, &symbol) || !symbol) {
    showLoadFailure(view, std::string("missing entry point ") + engine::kAppEntryPoint);
    return G_SOURCE_REMOVE;
  }
  view->host = new engine::AppHost{view, engine_project_get_entrypoint_arguments(view->project),
                                   &setContent};
  reinterpret_cast<engine::AppEntryPoint>(symbol)(view->host);
  return G_SOURCE_REMOVE;
}

void setContent(EngineView* view, GtkWidget* content) {
  GtkWidget* old = gtk_bin_get_child(GTK_BIN(view));
  if (old == content) return;
  if (old) gtk_container_remove(GTK_CONTAINER(view), old);
  if (content) {
    gtk_container_add(GTK_CONTAINER(view), content);
    gtk_widget_show(content);
  }
  if (!view->has_content && content) {
    view->has_content = TRUE;
    // After layout and pending redraw work of this turn.
    view->first_frame_source =
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, emitFirstFrame, view, nullptr);
  }
}

}  // namespace

static gboolean engine_view_draw(GtkWidget* widget, cairo_t* cr) {
  auto* view = ENGINE_VIEW(widget);
  gdk_cairo_set_source_rgba(cr, &view->background);
  cairo_paint(cr);
  return GTK_WIDGET_CLASS(engine_view_parent_class)->draw(widget, cr);
}

static void engine_view_realize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(engine_view_parent_class)->realize(widget);
  auto* view = ENGINE_VIEW(widget);
  // Start at the next turn: the launcher registers the plug-ins right after realising us.
  if (!view->started && !view->start_source) {
    view->start_source = g_idle_add_full(G_PRIORITY_HIGH_IDLE, startApp, view, nullptr);
  }
}

static void engine_view_map(GtkWidget* widget) {
  GTK_WIDGET_CLASS(engine_view_parent_class)->map(widget);
  watchFirstPaint(ENGINE_VIEW(widget));
}

void engine_view_shutdown(EngineView* view) {
  g_return_if_fail(ENGINE_IS_VIEW(view));
  if (view->exited) return;
  view->exited = TRUE;
  if (view->start_source) g_source_remove(view->start_source);
  view->start_source = 0;
  if (!view->module || !view->host) return;
  gpointer symbol = nullptr;
  if (g_module_symbol(view->module, engine::kAppExitPoint, &symbol) && symbol) {
    reinterpret_cast<engine::AppExitPoint>(symbol)();
  }
}

static void engine_view_dispose(GObject* object) {
  auto* view = ENGINE_VIEW(object);
  // The app's content is still in place here: the app ends before its widgets are destroyed.
  engine_view_shutdown(view);
  if (view->start_source) g_source_remove(view->start_source);
  if (view->first_frame_source) g_source_remove(view->first_frame_source);
  view->start_source = view->first_frame_source = 0;
  if (view->after_paint_handler && view->watched_toplevel) {
    g_signal_handler_disconnect(view->watched_toplevel, view->after_paint_handler);
  }
  view->after_paint_handler = 0;
  view->watched_toplevel = nullptr;
  g_clear_object(&view->project);
  G_OBJECT_CLASS(engine_view_parent_class)->dispose(object);
}

static void engine_view_finalize(GObject* object) {
  auto* view = ENGINE_VIEW(object);
  delete view->host;
  G_OBJECT_CLASS(engine_view_parent_class)->finalize(object);
}

static void engine_view_class_init(EngineViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = engine_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = engine_view_finalize;
  GTK_WIDGET_CLASS(klass)->draw = engine_view_draw;
  GTK_WIDGET_CLASS(klass)->realize = engine_view_realize;
  GTK_WIDGET_CLASS(klass)->map = engine_view_map;
  view_signals[SIGNAL_FIRST_FRAME] =
      g_signal_new("first-frame", ENGINE_TYPE_VIEW, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
                   G_TYPE_NONE, 0);
}

static void engine_view_init(EngineView* self) {
  self->background = GdkRGBA{0, 0, 0, 1};
  // The view only holds the app's content. A container that can take the focus itself keeps it
  // for ever: Tab would never reach the controls inside, and Return and Space would land on the
  // view. Focus moves through the content's own chain instead.
  gtk_widget_set_can_focus(GTK_WIDGET(self), FALSE);
  gtk_widget_set_hexpand(GTK_WIDGET(self), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(self), TRUE);
}

EngineView* engine_view_new(EngineProject* project) {
  g_return_val_if_fail(ENGINE_IS_PROJECT(project), nullptr);
  auto* view = ENGINE_VIEW(g_object_new(ENGINE_TYPE_VIEW, nullptr));
  view->project = ENGINE_PROJECT(g_object_ref(project));
  return view;
}

void engine_view_set_background_color(EngineView* view, const GdkRGBA* color) {
  g_return_if_fail(ENGINE_IS_VIEW(view) && color);
  view->background = *color;
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

gboolean engine_view_has_first_frame(EngineView* view) {
  g_return_val_if_fail(ENGINE_IS_VIEW(view), FALSE);
  return view->first_frame;
}

namespace engine {

std::shared_ptr<PluginRegistrar> viewRegistrarForPlugin(EngineView* view,
                                                        const std::string& plugin) {
  return PluginRegistry::instance().registrarFor(plugin, view);
}

}  // namespace engine
