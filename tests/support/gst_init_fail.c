/* Preloaded into the launcher by the start-up tests to make GStreamer's initialisation fail. */
#include <gst/gst.h>

gboolean gst_init_check(int* argc, char*** argv, GError** error) {
  (void)argc;
  (void)argv;
  g_set_error(error, GST_CORE_ERROR, GST_CORE_ERROR_FAILED, "GStreamer disabled by the test");
  return FALSE;
}
