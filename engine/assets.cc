#include "engine/assets.h"

#include <glib.h>

namespace engine {

std::filesystem::path bundleDataDir() {
  if (const char* dir = g_getenv("VANTREL_DATA_DIR"); dir && *dir) return dir;
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return "data";
  return std::filesystem::path(exe).parent_path() / "data";
}

std::filesystem::path assetPath(const std::string& key) { return bundleDataDir() / key; }

}  // namespace engine
