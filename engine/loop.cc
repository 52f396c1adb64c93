/*
 * Keeps the current loop in one global pointer; current() throws std::logic_error while it is
 * null, and setCurrent(nullptr) clears it.
 */
#include "engine/loop.h"

#include <stdexcept>

namespace engine {
namespace {
Loop* g_current = nullptr;
}

Loop& Loop::current() {
  if (!g_current)
    throw std::logic_error("engine::Loop::current() used before a loop was installed");
  return *g_current;
}

bool Loop::hasCurrent() {
  return g_current != nullptr;
}

void Loop::setCurrent(Loop* loop) {
  g_current = loop;
}

}  // namespace engine
