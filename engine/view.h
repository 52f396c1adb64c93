#pragma once
// The engine's GTK embedding: a project (which app library to run, with its entry-point
// arguments) and the view widget that hosts the app's content.
//
// The view loads the app library once it is realised and the launcher has returned to the main
// loop (so every plug-in is registered by then), and emits "first-frame" once the app has put its
// first content in place and that content has been laid out.

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "engine/plugin_registry.h"

G_BEGIN_DECLS

#define ENGINE_TYPE_PROJECT (engine_project_get_type())
G_DECLARE_FINAL_TYPE(EngineProject, engine_project, ENGINE, PROJECT, GObject)

#define ENGINE_TYPE_VIEW (engine_view_get_type())
G_DECLARE_FINAL_TYPE(EngineView, engine_view, ENGINE, VIEW, GtkBin)

// A project for the app library at <directory of the running program>/lib/libvantrel_app.so.
EngineProject* engine_project_new(void);
// Copies a NULL-terminated argument vector (the project owns the copy).
void engine_project_set_entrypoint_arguments(EngineProject* project, char** argv);
const char* const* engine_project_get_entrypoint_arguments(EngineProject* project);
const char* engine_project_get_library_path(EngineProject* project);
void engine_project_set_library_path(EngineProject* project, const char* path);

// Starts loading the app library (and the libraries it needs) on a worker thread, so that mapping
// and relocating it overlaps the toolkit's own start. Nothing of the app runs there: the view
// still calls the entry point on the UI thread, once it is realised and the plug-ins are
// registered. The path is the one a new project chooses ($VANTREL_APP_LIBRARY or the default).
// Later calls do nothing.
void engine_preload_app_library(void);

EngineView* engine_view_new(EngineProject* project);
// Ends the app: calls the app library's exit entry point once (also done when the view is
// disposed). The launcher calls it before the application shuts down.
void engine_view_shutdown(EngineView* view);
void engine_view_set_background_color(EngineView* view, const GdkRGBA* color);
gboolean engine_view_has_first_frame(EngineView* view);

G_END_DECLS

namespace engine {

// The registrar a plug-in uses to publish its facilities; drop it after use.
std::shared_ptr<PluginRegistrar> viewRegistrarForPlugin(EngineView* view,
                                                        const std::string& plugin);

// What the app library's entry point receives.
struct AppHost {
  EngineView* view = nullptr;
  // Entry-point arguments from the launcher (NULL-terminated); the app does not read them.
  const char* const* arguments = nullptr;
  // Puts the app's content into the view (replacing what was there); the first call leads to
  // the "first-frame" signal once the content has been laid out.
  void (*setContent)(EngineView* view, GtkWidget* content) = nullptr;
};

// The symbol the app library exports: extern "C" void vantrel_app_main(engine::AppHost*).
constexpr const char* kAppEntryPoint = "vantrel_app_main";
using AppEntryPoint = void (*)(AppHost*);
// extern "C" void vantrel_app_exit(void): called once before the view and the loop go away.
constexpr const char* kAppExitPoint = "vantrel_app_exit";
using AppExitPoint = void (*)();

}  // namespace engine
