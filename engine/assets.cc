/*
 * Finds the running program's files starting from its own executable, read through the
 * /proc/self/exe link. Each public lookup reads that directory again and passes it to the layout
 * rules. The rules check the filesystem without throwing and fall back to the bundle's names when
 * neither layout is present.
 */
#include "engine/assets.h"

#include <glib.h>

#include <system_error>

namespace engine {

namespace {

// The error_code overloads return false for missing or unreadable paths instead of throwing, so a
// failed check never aborts a lookup.
bool isDirectory(const std::filesystem::path& dir) {
  std::error_code ec;
  return std::filesystem::is_directory(dir, ec);
}

bool isFile(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec);
}

}  // namespace

std::filesystem::path programDir() {
  g_autofree char* exe = g_file_read_link("/proc/self/exe", nullptr);
  // When the link cannot be read the result is empty, and the rules below then return relative
  // paths resolved against the working directory.
  if (!exe) return {};
  return std::filesystem::path(exe).parent_path();
}

std::filesystem::path dataDirFor(const std::filesystem::path& programDir) {
  if (programDir.empty()) return "data";
  // The build bundle keeps its data beside the launcher; an installed tree keeps it under
  // <prefix>/share/vantrel with the launcher in <prefix>/bin.
  if (isDirectory(programDir / "data")) return programDir / "data";
  if (auto installed = programDir.parent_path() / "share" / "vantrel"; isDirectory(installed)) {
    return installed;
  }
  return programDir / "data";
}

std::filesystem::path appLibraryFor(const std::filesystem::path& programDir) {
  if (programDir.empty()) return "lib/libvantrel_app.so";
  if (auto bundled = programDir / "lib" / "libvantrel_app.so"; isFile(bundled)) return bundled;
  if (auto installed = programDir.parent_path() / "lib" / "vantrel" / "libvantrel_app.so";
      isFile(installed)) {
    return installed;
  }
  return programDir / "lib" / "libvantrel_app.so";
}

std::filesystem::path bundleDataDir() {
  // An empty variable counts as unset, so an empty VANTREL_DATA_DIR falls back to the layouts.
  if (const char* dir = g_getenv("VANTREL_DATA_DIR"); dir && *dir) return dir;
  return dataDirFor(programDir());
}

std::filesystem::path assetPath(const std::string& key) {
  return bundleDataDir() / key;
}

std::filesystem::path appLibraryPath() {
  return appLibraryFor(programDir());
}

}  // namespace engine
