#pragma once
// A guard for GTK 3's accessibility bridge (libatk-bridge), which screen readers and the
// end-to-end tests talk to over the accessibility bus.
//
// The bridge keeps a cache of every accessible it has announced and drops an entry only when its
// register reports the object deregistered. The bridge Debian 12 ships (2.46) reports that when an
// accessible turns defunct (its widget destroyed) while registered, but not when the object is
// finalised without that: a widget added to a container and destroyed again before the bridge's
// idle has announced it (a stack whose visible child is removed while its other children are torn
// down, a list rebuilt twice in one turn of the loop). The idle then announces the already
// defunct accessible and drops the last reference to it, and the cache keeps a freed pointer: the
// next GetItems call from a screen reader crashes the app.
//
// The guard watches each object the cache takes in and, when one is finalised, emits the
// register's "object-deregistered" for it, which is what makes the cache forget it. A bridge that
// reports it itself has already forgotten the object, and the second report finds nothing to do.

#include <glib-object.h>

namespace plugins {

// Installs the guard when the bridge in this process has the cache and register it knows (found by
// their global names); does nothing otherwise. Call once, after GTK is initialised. The cache may
// appear later (when an assistive technology first connects) or be replaced: the guard follows it.
void guardAccessibilityCache();

namespace testing {

// The guard over a given pair of locations holding the bridge's cache and register (tests put
// stand-ins of their own there). Replaces an earlier guard's locations.
void guardAccessibilityCache(GObject** cache, GObject** registry);

// Hooks the object now in the cache location, as the first "children-changed" emission after it
// appeared would.
void followAccessibilityCache();

}  // namespace testing

}  // namespace plugins
