// The floor for start-up: a bare gtkmm window that quits right after its first paint.
#include <gtkmm.h>

int main(int argc, char** argv) {
  auto app = Gtk::Application::create(argc, argv, "com.vantrelhq.bench.minimal",
                                      Gio::APPLICATION_NON_UNIQUE);
  Gtk::Window window;
  window.set_default_size(1300, 820);
  window.set_title("minimal");
  window.signal_map().connect([&] {
    auto clock = window.get_frame_clock();
    // Quit after the first frame has been painted.
    g_signal_connect(clock->gobj(), "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                       static_cast<Gtk::Application*>(data)->quit();
                     }),
                     app.get());
  });
  return app->run(window);
}
