// A stand-in app library for the view's tests: it notes the thread that loaded it and the thread
// that called its entry point, and puts a label into the view.
#include <gtk/gtk.h>

#include <atomic>

#include "engine/view.h"

extern "C" {
__attribute__((visibility("default"))) std::atomic<GThread*> probe_loaded_on{nullptr};
__attribute__((visibility("default"))) std::atomic<GThread*> probe_entered_on{nullptr};
__attribute__((visibility("default"))) std::atomic<int> probe_entries{0};
}

namespace {
__attribute__((constructor)) void noteLoad() {
  probe_loaded_on = g_thread_self();
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void vantrel_app_main(engine::AppHost* host) {
  probe_entered_on = g_thread_self();
  ++probe_entries;
  host->setContent(host->view, gtk_label_new("probe"));
}

extern "C" __attribute__((visibility("default"))) void vantrel_app_exit() {}
