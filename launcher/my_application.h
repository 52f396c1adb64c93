#pragma once
#include <gtk/gtk.h>

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

// The application identifier, also the program name.
#define VANTREL_APPLICATION_ID "com.vantrelhq.vantrel"

MyApplication* my_application_new(void);

G_END_DECLS
