#pragma once
// Where the signed-in session and the PKCE verifier are kept between runs: the desktop keyring
// (Secret Service, through libsecret) or, where no keyring answers, one file readable by the user
// alone. Values are opaque texts under keys; every operation is asynchronous because both stores
// block (D-Bus round trips, fsync) and run on a worker thread.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/task.h"

namespace vantrel {

class SessionStorage {
 public:
  virtual ~SessionStorage() = default;
  virtual engine::Task<std::optional<std::string>> read(std::string key) = 0;
  virtual engine::Task<void> write(std::string key, std::string value) = 0;
  // Removing a key that is not there is not an error.
  virtual engine::Task<void> remove(std::string key) = 0;
};

// For tests and for runs that must not persist anything.
class MemorySessionStorage final : public SessionStorage {
 public:
  engine::Task<std::optional<std::string>> read(std::string key) override;
  engine::Task<void> write(std::string key, std::string value) override;
  engine::Task<void> remove(std::string key) override;

  std::map<std::string, std::string> values;
};

// One JSON object of key → value in a file of mode 0600 (a directory it has to create gets 0700).
// It is created with that mode (never readable by others, not even for a moment), replaced
// atomically (temporary file, fsync, rename) and deleted when its last key goes.
class FileSessionStorage final : public SessionStorage {
 public:
  explicit FileSessionStorage(std::filesystem::path file);
  // $XDG_DATA_HOME/vantrel/session.json
  static std::filesystem::path defaultPath();

  engine::Task<std::optional<std::string>> read(std::string key) override;
  engine::Task<void> write(std::string key, std::string value) override;
  engine::Task<void> remove(std::string key) override;

  const std::filesystem::path& path() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

// The Secret Service under the schema "com.vantrelhq.vantrel.Session" (attribute "key").
class KeyringSessionStorage final : public SessionStorage {
 public:
  engine::Task<std::optional<std::string>> read(std::string key) override;
  engine::Task<void> write(std::string key, std::string value) override;
  engine::Task<void> remove(std::string key) override;
};

// The keyring while it answers; from its first failure on (no session bus, no Secret Service) the
// file. Without any session bus the keyring is not even tried.
class PreferredSessionStorage final : public SessionStorage {
 public:
  PreferredSessionStorage(std::shared_ptr<SessionStorage> keyring,
                          std::shared_ptr<SessionStorage> file, bool keyringReachable);

  engine::Task<std::optional<std::string>> read(std::string key) override;
  engine::Task<void> write(std::string key, std::string value) override;
  engine::Task<void> remove(std::string key) override;

  bool usingKeyring() const { return *useKeyring_; }

 private:
  std::shared_ptr<SessionStorage> keyring_;
  std::shared_ptr<SessionStorage> file_;
  std::shared_ptr<bool> useKeyring_;
};

// The store the app uses: keyring first, session.json as the fallback.
std::shared_ptr<SessionStorage> makeDefaultSessionStorage();

}  // namespace vantrel
