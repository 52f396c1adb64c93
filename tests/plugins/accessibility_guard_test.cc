// The accessibility cache guard over stand-ins for the bridge's cache ("object-added") and
// register ("object-deregistered"): a finalised object the cache took in must be reported to the
// register, once, while it is still a whole object, whichever cache is current.
#include "plugins/accessibility_guard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

GType standInType(const char* name, const char* signal) {
  GType type = g_type_from_name(name);
  if (type != 0) return type;
  type = g_type_register_static_simple(G_TYPE_OBJECT, g_intern_string(name), sizeof(GObjectClass),
                                       nullptr, sizeof(GObject), nullptr, GTypeFlags(0));
  gpointer klass = g_type_class_ref(type);
  g_signal_new(signal, type, G_SIGNAL_ACTION, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
               G_TYPE_OBJECT);
  g_type_class_unref(klass);
  return type;
}

GObject* newCache() {
  return G_OBJECT(g_object_new(standInType("TestBridgeCache", "object-added"), nullptr));
}
GObject* newRegistry() {
  return G_OBJECT(g_object_new(standInType("TestBridgeRegister", "object-deregistered"), nullptr));
}

struct Reports {
  std::vector<GObject*> objects;
  bool allWhole = true;
};

void onDeregistered(GObject*, GObject* object, gpointer data) {
  auto* reports = static_cast<Reports*>(data);
  reports->objects.push_back(object);
  if (!G_IS_OBJECT(object)) reports->allWhole = false;
}

class AccessibilityGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_ = newCache();
    registry_ = newRegistry();
    g_signal_connect(registry_, "object-deregistered", G_CALLBACK(onDeregistered), &reports_);
    plugins::testing::guardAccessibilityCache(&cache_, &registry_);
  }
  void TearDown() override {
    // The guard must not keep pointing at this fixture's members.
    plugins::testing::guardAccessibilityCache(nullptr, nullptr);
    g_clear_object(&cache_);
    g_clear_object(&registry_);
  }
  static void take(GObject* cache, GObject* object) {
    g_signal_emit_by_name(cache, "object-added", object);
  }

  GObject* cache_ = nullptr;
  GObject* registry_ = nullptr;
  Reports reports_;
};

TEST_F(AccessibilityGuardTest, AnObjectTheCacheTookInIsReportedOnceWhenFinalised) {
  GObject* kept = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  GObject* gone = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  take(cache_, kept);
  take(cache_, gone);
  take(cache_, gone);  // announced again: still one watch
  EXPECT_TRUE(reports_.objects.empty());

  GObject* goneAddress = gone;
  g_object_unref(gone);
  ASSERT_EQ(reports_.objects.size(), 1u);
  EXPECT_EQ(reports_.objects[0], goneAddress);
  EXPECT_TRUE(reports_.allWhole);

  g_object_unref(kept);
  EXPECT_EQ(reports_.objects.size(), 2u);
}

TEST_F(AccessibilityGuardTest, AReplacedCacheIsFollowedAndTheOldOneLetGo) {
  GObject* replacement = newCache();
  g_object_unref(cache_);
  cache_ = replacement;
  plugins::testing::followAccessibilityCache();

  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  take(cache_, object);
  g_object_unref(object);
  EXPECT_EQ(reports_.objects.size(), 1u);
}

TEST_F(AccessibilityGuardTest, WithTheRegisterGoneAFinalisedObjectIsNotReported) {
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  take(cache_, object);
  g_clear_object(&registry_);
  g_object_unref(object);  // must neither crash nor report to a register that is no more
  EXPECT_TRUE(reports_.objects.empty());
}

}  // namespace
