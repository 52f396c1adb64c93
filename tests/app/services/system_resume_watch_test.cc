// logind's PrepareForSleep carries one boolean: true as the machine goes to sleep, false once it
// has woken. Only the waking one counts; anything else on the signal is ignored.

#include "app/core/services/system_resume_watch.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {

TEST(SystemResumeWatch, OnlyTheWakingSignalCounts) {
  Glib::init();
  struct Case {
    const char* name;
    Glib::VariantContainerBase parameters;
    bool wakeUp;
  };
  const std::vector<Case> cases = {
      {"going to sleep",
       Glib::VariantContainerBase::create_tuple(Glib::Variant<bool>::create(true)), false},
      {"woken up", Glib::VariantContainerBase::create_tuple(Glib::Variant<bool>::create(false)),
       true},
      {"not a boolean",
       Glib::VariantContainerBase::create_tuple(Glib::Variant<Glib::ustring>::create("false")),
       false},
      {"nothing", Glib::VariantContainerBase(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SystemResumeWatch::isWakeUp(c.parameters), c.wakeUp);
  }
}

}  // namespace
}  // namespace vantrel
