#include "plugins/accessibility_guard.h"

#include <atk/atk.h>
#include <dlfcn.h>

namespace plugins {

namespace {

struct Guard {
  // Where the bridge keeps its cache and register (its globals, or a test's stand-ins).
  GObject** cacheSlot = nullptr;
  GObject** registrySlot = nullptr;
  // The cache whose "object-added" is connected; cleared by GObject when that cache goes.
  GObject* hookedCache = nullptr;
  gulong emissionHook = 0;
};

Guard& guard() {
  static Guard instance;
  return instance;
}

GQuark watchedQuark() {
  static const GQuark quark = g_quark_from_static_string("vantrel-accessibility-cache-watch");
  return quark;
}

// Runs while the object is finalised (its last reference is being dropped; it is still whole).
void onWatchedObjectFinalized(gpointer, GObject* object) {
  GObject* registry = guard().registrySlot ? *guard().registrySlot : nullptr;
  if (!registry || !g_signal_lookup("object-deregistered", G_OBJECT_TYPE(registry))) return;
  g_signal_emit_by_name(registry, "object-deregistered", object);
}

void onObjectAdded(GObject*, GObject* object, gpointer) {
  if (!G_IS_OBJECT(object) || g_object_get_qdata(object, watchedQuark())) return;
  g_object_set_qdata(object, watchedQuark(), GINT_TO_POINTER(1));
  g_object_weak_ref(object, onWatchedObjectFinalized, nullptr);
}

void followCache() {
  Guard& g = guard();
  GObject* cache = g.cacheSlot ? *g.cacheSlot : nullptr;
  if (!cache || cache == g.hookedCache) return;
  if (!G_IS_OBJECT(cache) || !g_signal_lookup("object-added", G_OBJECT_TYPE(cache))) return;
  if (g.hookedCache) {
    g_signal_handlers_disconnect_by_func(g.hookedCache, reinterpret_cast<gpointer>(onObjectAdded),
                                         nullptr);
    g_object_remove_weak_pointer(g.hookedCache, reinterpret_cast<gpointer*>(&g.hookedCache));
  }
  g_signal_connect(cache, "object-added", G_CALLBACK(onObjectAdded), nullptr);
  g.hookedCache = cache;
  g_object_add_weak_pointer(cache, reinterpret_cast<gpointer*>(&g.hookedCache));
}

// The cache is made when the bridge activates, which may be after start-up; it takes objects in
// from "children-changed" emissions, so checking for it at each of them is in time.
gboolean onChildrenChanged(GSignalInvocationHint*, guint, const GValue*, gpointer) {
  followCache();
  return TRUE;
}

void install(GObject** cacheSlot, GObject** registrySlot) {
  Guard& g = guard();
  g.cacheSlot = cacheSlot;
  g.registrySlot = registrySlot;
  if (g.emissionHook == 0) {
    gpointer atkClass = g_type_class_ref(ATK_TYPE_OBJECT);
    guint signal = g_signal_lookup("children-changed", ATK_TYPE_OBJECT);
    if (signal != 0) {
      g.emissionHook = g_signal_add_emission_hook(signal, 0, onChildrenChanged, nullptr, nullptr);
    }
    g_type_class_unref(atkClass);
  }
  followCache();
}

}  // namespace

void guardAccessibilityCache() {
  // The bridge's globals are not in its headers; without them (another bridge, or none) there is
  // nothing to guard.
  auto* cache = static_cast<GObject**>(dlsym(RTLD_DEFAULT, "spi_global_cache"));
  auto* registry = static_cast<GObject**>(dlsym(RTLD_DEFAULT, "spi_global_register"));
  if (!cache || !registry) return;
  install(cache, registry);
}

namespace testing {

void guardAccessibilityCache(GObject** cache, GObject** registry) {
  install(cache, registry);
}

void followAccessibilityCache() {
  followCache();
}

}  // namespace testing

}  // namespace plugins
