#include "engine/preferences.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/completer.h"
#include "engine/log.h"
#include "engine/timing.h"

namespace engine {

namespace fs = std::filesystem;
using Values = std::map<std::string, PreferenceValue>;

namespace {

// ---- file helpers (these run on worker threads and touch nothing but their arguments) --------

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(int err, std::string_view what, const fs::path& p) {
  throw FileError(fmt::format("{} {}: {}", what, p.string(), std::generic_category().message(err)));
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  // Closes now and reports the result: on some filesystems a failed write-back shows up only here.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_;
};

// Creates `dir` and its missing ancestors. The store holds the user's choices, so the folders we
// create are private to the user; folders that already exist keep their permissions.
void ensureDirectory(const fs::path& dir) {
  if (dir.empty()) return;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return;
    fail(ENOTDIR, "cannot create directory", dir);
  }
  if (errno != ENOENT) fail(errno, "cannot create directory", dir);
  if (auto parent = dir.parent_path(); parent != dir) ensureDirectory(parent);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    fail(errno, "cannot create directory", dir);
}

fs::path directoryOf(const fs::path& file) {
  auto dir = file.parent_path();
  return dir.empty() ? fs::path(".") : dir;
}

// ENOENT when there is no file; other errno values for files we cannot read.
int readWholeFile(const fs::path& path, std::string& out) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno;
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

void writeAll(int fd, const std::string& text, const fs::path& path) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "cannot write", path);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

std::string randomSuffix() {
  thread_local std::mt19937_64 rng{(static_cast<uint64_t>(std::random_device{}()) << 32) ^
                                   std::random_device{}()};
  return fmt::format("{:016x}", rng());
}

void syncDirectory(const fs::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) fail(errno, "cannot open directory", dir);
  // EINVAL: the filesystem cannot sync directories; the rename is as durable as it gets there.
  if (::fsync(fd.get()) != 0 && errno != EINVAL) fail(errno, "cannot sync directory", dir);
}

// Replaces `target` with `text` so that, whenever the process or the machine stops, the file holds
// either the old or the new text in full: write a private temp file next to it, flush it to disk,
// rename it over the target (atomic within one directory), then flush the directory entry.
void replaceFileAtomically(const fs::path& target, const std::string& text) {
  const fs::path dir = directoryOf(target);
  ensureDirectory(target.parent_path());

  fs::path temp;
  Fd fd;
  for (int attempt = 0;; ++attempt) {
    temp = dir / fmt::format("{}.tmp-{}", target.filename().string(), randomSuffix());
    fd = Fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.get() >= 0) break;
    if (errno != EEXIST || attempt >= 8) fail(errno, "cannot create", temp);
  }
  try {
    // Exactly 0600 whatever the umask: the file is the user's alone, and still writable by them.
    if (::fchmod(fd.get(), 0600) != 0) fail(errno, "cannot set the mode of", temp);
    writeAll(fd.get(), text, temp);
    if (::fsync(fd.get()) != 0) fail(errno, "cannot sync", temp);
    if (fd.close() != 0) fail(errno, "cannot close", temp);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      fail(errno, fmt::format("cannot rename {} to", temp.string()), target);
    }
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  syncDirectory(dir);
}

// Renames a file we could not read aside (never over an earlier one), so the user or support can
// still look at it while the store starts over.
fs::path moveAside(const fs::path& file, const std::string& stamp) {
  for (int n = 0; n < 1000; ++n) {
    fs::path to = file;
    to += ".corrupt-" + stamp + (n == 0 ? std::string() : fmt::format("-{}", n));
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return to;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) fail(errno, "cannot move aside", file);
    // A filesystem without no-replace renames: check first and accept the small race.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) continue;
    if (::rename(file.c_str(), to.c_str()) == 0) return to;
    fail(errno, "cannot move aside", file);
  }
  throw FileError(fmt::format("no free name to move {} aside", file.string()));
}

// ---- the file format -----------------------------------------------------------------------

std::string toJson(const Values& values) {
  auto doc = nlohmann::json::object();
  for (const auto& [key, value] : values) {
    std::visit([&](const auto& v) { doc[key] = v; }, value);
  }
  // Texts come from anywhere (feeds, user input); a stray invalid UTF-8 byte must not make every
  // later write fail, so it is replaced rather than thrown on.
  return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Fills `out` from the text of the file; returns why the text is not a preference file, if it
// is not. Entries of a type the store does not hold are dropped one by one: a value some other
// version wrote must not cost the user every other preference.
std::optional<std::string> fromJson(const std::string& text, Values& out) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return e.what();
  }
  if (!doc.is_object()) return fmt::format("expected a JSON object, found {}", doc.type_name());
  for (const auto& item : doc.items()) {
    const auto& v = item.value();
    if (v.is_boolean()) {
      out.insert_or_assign(item.key(), v.get<bool>());
    } else if (v.is_number()) {
      out.insert_or_assign(item.key(), v.get<double>());
    } else if (v.is_string()) {
      out.insert_or_assign(item.key(), v.get<std::string>());
    } else if (v.is_array()) {
      std::vector<std::string> list;
      list.reserve(v.size());
      for (const auto& element : v) {
        if (!element.is_string()) break;
        list.push_back(element.get<std::string>());
      }
      if (list.size() == v.size()) out.insert_or_assign(item.key(), std::move(list));
    }
  }
  return std::nullopt;
}

std::string utcStamp(WallTime t) {
  std::time_t secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

struct Loaded {
  Values values;
  std::vector<std::string> logLines;  // logged on the loop thread, in order
};

Loaded load(const fs::path& path, const std::string& stamp) {
  Loaded out;
  std::string text;
  int err = readWholeFile(path, text);
  if (err == ENOENT) {
    // First run: have the folder ready so the first write only has to write.
    try {
      ensureDirectory(path.parent_path());
    } catch (const std::exception& e) {
      out.logLines.push_back(fmt::format("[Preferences] {}", e.what()));
    }
    return out;
  }
  if (err != 0) {
    out.logLines.push_back(fmt::format("[Preferences] Cannot read {}: {}; starting from defaults",
                                       path.string(), std::generic_category().message(err)));
    return out;
  }
  auto problem = fromJson(text, out.values);
  if (!problem) return out;
  out.values.clear();
  try {
    auto to = moveAside(path, stamp);
    out.logLines.push_back(fmt::format("[Preferences] Corrupt preference file moved to {}: {}",
                                       to.string(), *problem));
  } catch (const std::exception& e) {
    out.logLines.push_back(
        fmt::format("[Preferences] Corrupt preference file {} left in place ({}): {}",
                    path.string(), e.what(), *problem));
  }
  return out;
}

// ---- the process-wide store ----------------------------------------------------------------

struct InstanceSlot {
  std::optional<fs::path> path;
  std::shared_ptr<PreferenceStore> store;
  // While the first open runs: every caller waits for this one open.
  std::optional<Future<std::shared_ptr<PreferenceStore>>> opening;
  uint64_t generation = 0;
};

InstanceSlot& instanceSlot() {
  static auto* slot = new InstanceSlot();  // lives for the process, like the store it holds
  return *slot;
}

Task<void> openForInstance(fs::path path, Completer<std::shared_ptr<PreferenceStore>> done,
                           uint64_t generation) {
  try {
    auto store = co_await PreferenceStore::open(std::move(path));
    auto& slot = instanceSlot();
    // After resetInstance the late result still goes to those who asked, but is not kept.
    if (slot.generation == generation) slot.store = store;
    done.complete(std::move(store));
  } catch (...) {
    done.completeError(std::current_exception());
  }
}

}  // namespace

// ---- the store -----------------------------------------------------------------------------

struct PreferenceStore::Impl {
  // Everything a disk write needs. Queued and running writes hold it too, so a store dropped
  // while its last write is on a worker does not pull the memory from under that write, and
  // changes made just before the drop still reach the file.
  struct State {
    fs::path path;
    Values values;
    bool writing = false;      // a disk write is on a worker thread now
    bool startPosted = false;  // a write will start at the next turn of the loop
    // The callers whose changes are in memory but in no write started so far. They all ride on
    // the next write, which carries the whole map as it is when that write starts.
    std::shared_ptr<Completer<bool>> unwritten;
  };
  std::shared_ptr<State> state;

  // Queues a write of the whole map and returns what it will resolve with. Writes never overlap:
  // changes made while one is running are written together once it is done.
  static Future<bool> requestWrite(const std::shared_ptr<State>& s) {
    if (!s->unwritten) s->unwritten = std::make_shared<Completer<bool>>();
    auto written = s->unwritten->future();
    if (!s->writing && !s->startPosted) {
      // Start at the next turn rather than now, so a burst of changes in one turn (a form being
      // saved) costs one write.
      s->startPosted = true;
      Loop::current().post([s] {
        s->startPosted = false;
        startWrite(s);
      });
    }
    return written;
  }

  static void startWrite(const std::shared_ptr<State>& s) {
    if (s->writing || !s->unwritten) return;
    s->writing = true;
    auto batch = std::move(s->unwritten);
    s->unwritten.reset();
    auto error = std::make_shared<std::string>();
    Loop::current().runOnWorker(
        [path = s->path, snapshot = s->values, error] {
          try {
            replaceFileAtomically(path, toJson(snapshot));
          } catch (const std::exception& e) {
            *error = e.what();
            if (error->empty()) *error = "unknown error";
          } catch (...) {
            *error = "unknown error";
          }
        },
        [s, batch, error] {
          s->writing = false;
          const bool ok = error->empty();
          if (!ok) log(fmt::format("[Preferences] Write failed: {}", *error));
          batch->complete(ok);
          startWrite(s);  // the changes that came in meanwhile, if any
        });
  }

  static Task<bool> waitFor(Future<bool> written) { co_return co_await written; }
};

PreferenceStore::PreferenceStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PreferenceStore::~PreferenceStore() = default;

fs::path PreferenceStore::defaultPath() {
  return fs::path(g_get_user_data_dir()) / "vantrel" / "preferences.json";
}

void PreferenceStore::resetInstance(std::optional<fs::path> path) {
  auto& slot = instanceSlot();
  slot.path = std::move(path);
  slot.store.reset();
  slot.opening.reset();
  ++slot.generation;
}

Task<std::shared_ptr<PreferenceStore>> PreferenceStore::instance() {
  auto& slot = instanceSlot();
  if (slot.store) co_return slot.store;
  // A finished open that left no store behind failed (or was cancelled): try again.
  if (!slot.opening || slot.opening->isCompleted()) {
    Completer<std::shared_ptr<PreferenceStore>> done;
    slot.opening = done.future();
    auto path = slot.path ? *slot.path : defaultPath();
    spawn(openForInstance(std::move(path), std::move(done), slot.generation));
  }
  auto opening = *slot.opening;
  co_return co_await opening;
}

Task<std::shared_ptr<PreferenceStore>> PreferenceStore::open(fs::path path) {
  // Stamp with the loop's clock, taken here on the loop thread.
  const std::string stamp = utcStamp(engine::now());
  // Named rather than awaited as a temporary: GCC 12 destroys a capturing lambda that is a
  // temporary inside a co_await expression twice.
  auto reading = runInBackground([path, stamp] { return load(path, stamp); });
  Loaded loaded = co_await reading;
  for (const auto& line : loaded.logLines) log(line);

  auto impl = std::make_unique<Impl>();
  impl->state = std::make_shared<Impl::State>();
  impl->state->path = std::move(path);
  impl->state->values = std::move(loaded.values);
  co_return std::shared_ptr<PreferenceStore>(new PreferenceStore(std::move(impl)));
}

namespace {
template <class T>
std::optional<T> lookup(const Values& values, const std::string& key) {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  if (const auto* v = std::get_if<T>(&it->second)) return *v;
  return std::nullopt;
}
}  // namespace

std::optional<bool> PreferenceStore::getBool(const std::string& key) const {
  return lookup<bool>(impl_->state->values, key);
}

std::optional<double> PreferenceStore::getDouble(const std::string& key) const {
  return lookup<double>(impl_->state->values, key);
}

std::optional<std::string> PreferenceStore::getString(const std::string& key) const {
  return lookup<std::string>(impl_->state->values, key);
}

std::optional<std::vector<std::string>> PreferenceStore::getStringList(
    const std::string& key) const {
  return lookup<std::vector<std::string>>(impl_->state->values, key);
}

bool PreferenceStore::containsKey(const std::string& key) const {
  return impl_->state->values.count(key) != 0;
}

std::vector<std::string> PreferenceStore::keys() const {
  std::vector<std::string> out;
  out.reserve(impl_->state->values.size());
  for (const auto& entry : impl_->state->values) out.push_back(entry.first);  // map order: sorted
  return out;
}

// The setters are plain functions, not coroutines: a Task does not run until awaited, and memory
// must change at the call. The write is queued at the call as well, so a caller that drops the
// task still gets its change on disk.
Task<bool> PreferenceStore::setBool(std::string key, bool value) {
  return write(std::move(key), PreferenceValue(value));
}

Task<bool> PreferenceStore::setDouble(std::string key, double value) {
  return write(std::move(key), PreferenceValue(value));
}

Task<bool> PreferenceStore::setString(std::string key, std::string value) {
  return write(std::move(key), PreferenceValue(std::move(value)));
}

Task<bool> PreferenceStore::setStringList(std::string key, std::vector<std::string> value) {
  return write(std::move(key), PreferenceValue(std::move(value)));
}

Task<bool> PreferenceStore::remove(std::string key) {
  return write(std::move(key), std::nullopt);
}

Task<bool> PreferenceStore::clear() {
  impl_->state->values.clear();
  return Impl::waitFor(Impl::requestWrite(impl_->state));
}

Task<bool> PreferenceStore::write(std::string key, std::optional<PreferenceValue> value) {
  auto& values = impl_->state->values;
  if (value) {
    values.insert_or_assign(std::move(key), std::move(*value));
  } else {
    values.erase(key);
  }
  return Impl::waitFor(Impl::requestWrite(impl_->state));
}

const fs::path& PreferenceStore::path() const {
  return impl_->state->path;
}

}  // namespace engine
