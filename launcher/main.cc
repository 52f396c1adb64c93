#include "launcher/my_application.h"

int main(int argc, char** argv) {
  // Everything is drawn with cairo and nothing uses OpenGL, yet GDK on X11 opens GLX at start to
  // choose its visuals, which loads the GL driver (with Mesa's software rasteriser, LLVM): about
  // 50 MiB resident and time before the first frame for nothing. A GDK_GL the user set is kept.
  g_setenv("GDK_GL", "disable", FALSE);
  g_autoptr(MyApplication) app = my_application_new();
  return g_application_run(G_APPLICATION(app), argc, argv);
}
