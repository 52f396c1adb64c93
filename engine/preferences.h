#pragma once
// The preference store: typed values (booleans, reals, texts, lists of texts) under text keys, kept
// in memory and written through to one JSON file. Every write replaces the file atomically (temp
// file, fsync, rename) on a worker thread, so a crash leaves either the old or the new file. A file
// that cannot be read as a JSON object is moved aside and the store starts from defaults.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/task.h"

namespace engine {

using PreferenceValue = std::variant<bool, double, std::string, std::vector<std::string>>;

class PreferenceStore {
 public:
  // The process-wide store at defaultPath(), opened (read off the UI thread) on first use.
  static Task<std::shared_ptr<PreferenceStore>> instance();
  // $XDG_DATA_HOME/vantrel/preferences.json
  static std::filesystem::path defaultPath();
  // Tests: forget the process-wide store; the next instance() opens `path` (or defaultPath()).
  static void resetInstance(std::optional<std::filesystem::path> path = std::nullopt);

  // Opens a store at an explicit path (reading the file off the UI thread).
  static Task<std::shared_ptr<PreferenceStore>> open(std::filesystem::path path);

  // A value of another type than asked reads as absent.
  std::optional<bool> getBool(const std::string& key) const;
  std::optional<double> getDouble(const std::string& key) const;
  std::optional<std::string> getString(const std::string& key) const;
  std::optional<std::vector<std::string>> getStringList(const std::string& key) const;
  bool containsKey(const std::string& key) const;
  std::vector<std::string> keys() const;

  // Each write changes memory at once and resolves when the file holds it (false: the write
  // failed; the value stays in memory for this run). The file write is queued at the call, so a
  // caller that does not wait for the result still gets the change on disk.
  Task<bool> setBool(std::string key, bool value);
  Task<bool> setDouble(std::string key, double value);
  Task<bool> setString(std::string key, std::string value);
  Task<bool> setStringList(std::string key, std::vector<std::string> value);
  Task<bool> remove(std::string key);
  Task<bool> clear();

  const std::filesystem::path& path() const;

  ~PreferenceStore();
  struct Impl;

 private:
  explicit PreferenceStore(std::unique_ptr<Impl> impl);
  Task<bool> write(std::string key, std::optional<PreferenceValue> value);
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
