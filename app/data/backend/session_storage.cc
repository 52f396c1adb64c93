/*
 * Implements four session stores behind one asynchronous read/write/remove interface: an in-memory
 * map, one JSON object in a file, the Secret Service keyring through libsecret, and a store that
 * prefers the keyring and falls back to the file. File and keyring work runs inside
 * engine::runInBackground lambdas that capture the key, the value and any shared state by value.
 * Each file call rereads the whole object under one mutex, changes one key and replaces the file
 * atomically. The preferred store keeps one flag that turns false at the first keyring exception
 * and is never set back, so later calls go to the file only. makeDefaultSessionStorage sets that
 * flag's starting value from the environment.
 */
#include "app/data/backend/session_storage.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "engine/log.h"
#include "engine/timing.h"

namespace vantrel {

using nlohmann::json;
namespace fs = std::filesystem;

// ---- memory -----------------------------------------------------------------------------------

engine::Task<std::optional<std::string>> MemorySessionStorage::read(std::string key) {
  // A missing key reads as nullopt; write below overwrites any earlier value for the same key.
  auto it = values.find(key);
  if (it == values.end()) co_return std::nullopt;
  co_return it->second;
}

engine::Task<void> MemorySessionStorage::write(std::string key, std::string value) {
  values[key] = std::move(value);
  co_return;
}

engine::Task<void> MemorySessionStorage::remove(std::string key) {
  values.erase(key);
  co_return;
}

// ---- file -------------------------------------------------------------------------------------

struct FileSessionStorage::Shared {
  fs::path file;
  std::mutex mutex;  // worker threads may overlap; each read-modify-write runs alone
};

namespace {

// Reads errno only when it throws, so no call may run between the failing call and this one;
// writeObject saves and restores errno around close and unlink for that reason.
[[noreturn]] void failWith(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A missing or unreadable file counts as empty: a damaged store must not block signing in again.
json readObject(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return json::object();
  std::stringstream text;
  text << in.rdbuf();
  // Parsing with exceptions off turns invalid JSON into a discarded value; that value, and valid
  // JSON that is not an object (such as [1]), both fall back to an empty object.
  json parsed = json::parse(text.str(), nullptr, false);
  return parsed.is_object() ? parsed : json::object();
}

// A directory we create is ours alone; one that exists already (shared with the preference file)
// is left as it is: the file's own mode is what keeps the secret private.
void ensurePrivateDirectory(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  // Parents get the default mode; only the last component is made with mkdir at 0700. EEXIST is
  // accepted because the directory may appear between the check above and this call.
  fs::create_directories(dir.parent_path(), ec);
  if (ec) throw std::runtime_error("Cannot create " + dir.string() + ": " + ec.message());
  if (::mkdir(dir.c_str(), S_IRWXU) != 0 && errno != EEXIST)
    failWith("Cannot create " + dir.string());
}

void writeObject(const fs::path& file, const json& object) {
  // An empty object deletes the file instead of writing "{}". ENOENT counts as done, so removing
  // the last key when no file exists succeeds.
  if (object.empty()) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) failWith("Cannot delete the session file");
    return;
  }
  ensurePrivateDirectory(file.parent_path());
  // The temporary file sits in the target's own directory, so the rename below stays on one
  // filesystem and replaces the file atomically.
  std::string tmpl = (file.parent_path() / ".session.json.XXXXXX").string();
  // mkstemp creates the file with mode 0600 itself, so the secret is never readable by others.
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) failWith("Cannot create a temporary session file");
  const std::string text = object.dump();
  // From here on, ok chains every step: once one fails, the later ones are skipped and the error
  // path below runs.
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
  size_t done = 0;
  // Loops over partial writes; EINTR retries, and a return of 0 counts as failure so the loop
  // cannot spin forever.
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // fsync before rename, so the name never points at a file whose contents are not yet on disk.
  ok = ok && ::fsync(fd) == 0;
  // close may overwrite errno, so the write or fsync error is kept for the message.
  int savedErrno = errno;
  ::close(fd);
  if (!ok || ::rename(tmpl.c_str(), file.c_str()) != 0) {
    // With ok still true the failure came from rename, so its errno is the one reported; the
    // temporary file is unlinked either way.
    if (ok) savedErrno = errno;
    ::unlink(tmpl.c_str());
    errno = savedErrno;
    failWith("Cannot write the session file");
  }
}

}  // namespace

// Shared sits behind a shared_ptr so the background lambdas, which copy it, keep the path and
// mutex alive until they finish.
FileSessionStorage::FileSessionStorage(fs::path file) : shared_(std::make_shared<Shared>()) {
  shared_->file = std::move(file);
}

fs::path FileSessionStorage::defaultPath() {
  // An empty variable counts as unset. Example: XDG_DATA_HOME=/x gives /x/vantrel/session.json;
  // unset with HOME=/home/u gives /home/u/.local/share/vantrel/session.json; neither gives
  // /tmp/.local/share/vantrel/session.json.
  const char* data = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (data && *data) {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = fs::path(home && *home ? home : "/tmp") / ".local" / "share";
  }
  return base / "vantrel" / "session.json";
}

const fs::path& FileSessionStorage::path() const {
  return shared_->file;
}

engine::Task<std::optional<std::string>> FileSessionStorage::read(std::string key) {
  auto shared = shared_;
  co_return co_await engine::runInBackground([shared, key]() -> std::optional<std::string> {
    std::lock_guard lock(shared->mutex);
    json object = readObject(shared->file);
    auto it = object.find(key);
    // A value stored under the key that is not a JSON string reads as absent.
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  });
}

engine::Task<void> FileSessionStorage::write(std::string key, std::string value) {
  auto shared = shared_;
  co_await engine::runInBackground([shared, key, value] {
    // The whole read-modify-write holds the mutex, so two writes of different keys cannot each
    // drop the other's change.
    std::lock_guard lock(shared->mutex);
    json object = readObject(shared->file);
    object[key] = value;
    writeObject(shared->file, object);
  });
}

engine::Task<void> FileSessionStorage::remove(std::string key) {
  auto shared = shared_;
  co_await engine::runInBackground([shared, key] {
    std::lock_guard lock(shared->mutex);
    json object = readObject(shared->file);
    // An absent key leaves the file untouched, with no rewrite.
    if (!object.contains(key)) return;
    object.erase(key);
    writeObject(shared->file, object);
  });
}

// ---- keyring ----------------------------------------------------------------------------------

namespace {

const SecretSchema* sessionSchema() {
  // Static, so the pointer returned stays valid for every libsecret call; the attribute list ends
  // with a nullptr name.
  static const SecretSchema schema = {
      "com.vantrelhq.vantrel.Session",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
  };
  return &schema;
}

// Frees the GError before throwing; PreferredSessionStorage catches the runtime_error and switches
// to the file.
[[noreturn]] void keyringFailure(GError* error) {
  std::string why = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  throw std::runtime_error("Keyring unavailable: " + why);
}

}  // namespace

engine::Task<std::optional<std::string>> KeyringSessionStorage::read(std::string key) {
  co_return co_await engine::runInBackground([key]() -> std::optional<std::string> {
    GError* error = nullptr;
    gchar* secret =
        secret_password_lookup_sync(sessionSchema(), nullptr, &error, "key", key.c_str(), nullptr);
    // An error throws; no error with a null result means no item matches the key.
    if (error) keyringFailure(error);
    if (!secret) return std::nullopt;
    // The text is copied out before secret_password_free releases libsecret's buffer.
    std::string value = secret;
    secret_password_free(secret);
    return value;
  });
}

engine::Task<void> KeyringSessionStorage::write(std::string key, std::string value) {
  co_await engine::runInBackground([key, value] {
    GError* error = nullptr;
    // The key goes into the "key" attribute that read and remove match on, in the default
    // collection.
    secret_password_store_sync(sessionSchema(), SECRET_COLLECTION_DEFAULT, "Vantrel sign-in",
                               value.c_str(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) keyringFailure(error);
  });
}

engine::Task<void> KeyringSessionStorage::remove(std::string key) {
  co_await engine::runInBackground([key] {
    GError* error = nullptr;
    secret_password_clear_sync(sessionSchema(), nullptr, &error, "key", key.c_str(), nullptr);
    if (error) keyringFailure(error);
  });
}

// ---- keyring, else file -----------------------------------------------------------------------

PreferredSessionStorage::PreferredSessionStorage(std::shared_ptr<SessionStorage> keyring,
                                                 std::shared_ptr<SessionStorage> file,
                                                 bool keyringReachable)
    : keyring_(std::move(keyring)),
      file_(std::move(file)),
      useKeyring_(std::make_shared<bool>(keyringReachable)) {}

namespace {
void noteFallback(const std::exception& e) {
  engine::log(std::string("[Supabase] Keyring not available, keeping the session in a private "
                          "file: ") +
              e.what());
}
}  // namespace

engine::Task<std::optional<std::string>> PreferredSessionStorage::read(std::string key) {
  // Copies of the flag and both stores live in the coroutine frame, so they stay alive across the
  // co_awaits without going through this object.
  auto flag = useKeyring_;
  auto keyring = keyring_;
  auto file = file_;
  if (*flag) {
    std::optional<std::string> value;
    bool answered = false;
    try {
      value = co_await keyring->read(key);
      answered = true;
    } catch (const std::exception& e) {
      *flag = false;
      noteFallback(e);
    }
    // A run without a keyring may have left the value in the file; it is moved over on the next
    // write.
    if (answered && value) co_return value;
  }
  co_return co_await file->read(key);
}

engine::Task<void> PreferredSessionStorage::write(std::string key, std::string value) {
  auto flag = useKeyring_;
  auto keyring = keyring_;
  auto file = file_;
  if (*flag) {
    bool stored = false;
    try {
      co_await keyring->write(key, value);
      stored = true;
    } catch (const std::exception& e) {
      *flag = false;
      noteFallback(e);
    }
    // Once the keyring holds the value, the file copy is removed; a keyring failure instead writes
    // the value to the file.
    if (stored) {
      co_await file->remove(key);  // no stale copy stays behind in the file
      co_return;
    }
  }
  co_await file->write(key, value);
}

engine::Task<void> PreferredSessionStorage::remove(std::string key) {
  auto flag = useKeyring_;
  auto keyring = keyring_;
  auto file = file_;
  if (*flag) {
    try {
      // A keyring failure here only flips the flag; the file removal below runs in every case.
      co_await keyring->remove(key);
    } catch (const std::exception& e) {
      *flag = false;
      noteFallback(e);
    }
  }
  // Also from the file: a value may be left there from a run without a keyring.
  co_await file->remove(key);
}

std::shared_ptr<SessionStorage> makeDefaultSessionStorage() {
  // Without a session bus libsecret would try to autolaunch one; go straight to the file then.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Example: a non-empty DBUS_SESSION_BUS_ADDRESS gives true; otherwise a runtime directory R with
  // R/bus present gives true; otherwise false, and the preferred store starts on the file.
  bool reachable = (bus && *bus) || (runtime && *runtime && fs::exists(fs::path(runtime) / "bus"));
  return std::make_shared<PreferredSessionStorage>(
      std::make_shared<KeyringSessionStorage>(),
      std::make_shared<FileSessionStorage>(FileSessionStorage::defaultPath()), reachable);
}

}  // namespace vantrel
