// The app library loaded ahead of time on a worker thread: the view still calls its entry point
// once, on the UI thread, after it is realised, and shows the first frame.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>

#include "engine/view.h"
#include "tests/support/loop_pump.h"

namespace {

using namespace std::chrono_literals;
using vantrel_test::pumpUntil;

// Looks up a symbol in the probe library only if something has already loaded it, so it returns
// null until the preload has run; no call here ever loads the library itself.
template <class T>
T* probe(const char* name) {
  // RTLD_NOLOAD makes dlopen fail instead of loading; when the library is already mapped, it only
  // adds one reference.
  void* library = dlopen(VANTREL_PRELOAD_PROBE_PATH, RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return nullptr;
  auto* symbol = static_cast<T*>(dlsym(library, name));
  // This drops only the reference added above, so the library stays mapped and the returned
  // pointer stays usable.
  dlclose(library);
  return symbol;
}

TEST(ViewPreloadTest, APreloadedLibraryIsLoadedOffTheUiThreadAndEnteredOnItOnce) {
  // The variable has to be set before the preload call, since the view and the project read the
  // library path from it.
  g_setenv("VANTREL_APP_LIBRARY", VANTREL_PRELOAD_PROBE_PATH, TRUE);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  GThread* ui = g_thread_self();

  engine_preload_app_library();
  // Starting twice must still load the library only once and leave the entry count at zero.
  engine_preload_app_library();  // a second call starts nothing more
  ASSERT_TRUE(
      pumpUntil([] { return probe<std::atomic<GThread*>>("probe_loaded_on") != nullptr; }, 60s))
      << "the library was not loaded";
  auto* loadedOn = probe<std::atomic<GThread*>>("probe_loaded_on");
  auto* enteredOn = probe<std::atomic<GThread*>>("probe_entered_on");
  auto* entries = probe<std::atomic<int>>("probe_entries");
  ASSERT_TRUE(loadedOn && enteredOn && entries);
  // Finding the symbol only shows the library is mapped, and the thread it records may still be
  // null, so this waits for the value as well.
  EXPECT_TRUE(pumpUntil([&] { return loadedOn->load() != nullptr; }, 60s));
  EXPECT_NE(loadedOn->load(), ui) << "loading ran on the UI thread";
  EXPECT_EQ(entries->load(), 0) << "preloading must not start the app";

  EngineProject* project = engine_project_new();
  EXPECT_STREQ(engine_project_get_library_path(project), VANTREL_PRELOAD_PROBE_PATH);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  EngineView* view = engine_view_new(project);
  g_object_unref(project);
  bool firstFrame = false;
  // The unary plus turns the capture-free lambda into a plain function pointer, which is what
  // G_CALLBACK can cast.
  g_signal_connect(view, "first-frame", G_CALLBACK(+[](EngineView*, gpointer flag) {
                     *static_cast<bool*>(flag) = true;
                   }),
                   &firstFrame);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  EXPECT_TRUE(pumpUntil([&] { return firstFrame; }, 60s));
  // Realising the view enters the preloaded library exactly once, and never during the preload
  // itself.
  EXPECT_EQ(entries->load(), 1);
  EXPECT_EQ(enteredOn->load(), ui) << "the entry point must run on the UI thread";

  engine_view_shutdown(view);
  gtk_widget_destroy(window);
}

}  // namespace
