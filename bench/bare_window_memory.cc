// The floor for bench_feed_scroll_memory: a bare gtkmm window of the same size, set up the same way
// (GTK, the Adwaita theme, no accessibility bus), shown until its first frame is painted; then
// prints VmHWM and VmRSS from /proc/self/status.
#include <gtkmm.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

long statusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}

}  // namespace

int main() {
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  g_setenv("GTK_THEME", "Adwaita", TRUE);
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "no display: run under xvfb-run -a\n");
    return 1;
  }
  Gtk::Main::init_gtkmm_internals();
  Gtk::Window window;
  window.set_default_size(1400, 900);
  bool painted = false;
  window.signal_map().connect([&] {
    g_signal_connect(
        window.get_frame_clock()->gobj(), "after-paint",
        G_CALLBACK(+[](GdkFrameClock*, gpointer data) { *static_cast<bool*>(data) = true; }),
        &painted);
  });
  window.show_all();
  while (!painted) g_main_context_iteration(nullptr, TRUE);
  const gint64 end = g_get_monotonic_time() + 200 * 1000;
  while (g_get_monotonic_time() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(1000);
  }
  std::printf("VmRSS_kb=%ld\n", statusKb("VmRSS"));
  std::printf("VmHWM_kb=%ld\n", statusKb("VmHWM"));
  return 0;
}
