#pragma once
// Collects GLib/GTK warnings and criticals so a test can fail on them: GTK reports misuse (calls
// on finalised objects, unsupported call orders) this way and carries on.

#include <glib.h>

#include <mutex>
#include <string>
#include <vector>

namespace vantrel_test {

class GLibMessages {
 public:
  // Idempotent; call before the code under test logs anything.
  static void install() {
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_writer_func(&GLibMessages::write, nullptr, nullptr); });
  }

  // The messages since the last call.
  static std::vector<std::string> take() {
    std::lock_guard lock(mutex());
    auto out = std::move(store());
    store().clear();
    return out;
  }

 private:
  static GLogWriterOutput write(GLogLevelFlags level, const GLogField* fields, gsize count,
                                gpointer data) {
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) {
      std::string domain, message;
      for (gsize i = 0; i < count; ++i) {
        std::string key = fields[i].key;
        if (fields[i].length < 0 && (key == "GLIB_DOMAIN" || key == "MESSAGE")) {
          (key == "MESSAGE" ? message : domain) = static_cast<const char*>(fields[i].value);
        }
      }
      std::lock_guard lock(mutex());
      store().push_back(domain + ": " + message);
    }
    return g_log_writer_default(level, fields, count, data);
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& store() {
    static std::vector<std::string> s;
    return s;
  }
};

}  // namespace vantrel_test
