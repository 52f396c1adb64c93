/*
 * Covers the preference store end to end: typed values written through asynchronous setters and
 * read back after a reopen, damaged files moved aside under a stamped name with one log line,
 * entries of unknown types skipped, changes batched while a write is in flight, failed writes,
 * file and folder modes, the shared process-wide store and whole files under SIGKILL. Tasks run on
 * the fixture's FakeLoop, or on a local HeldWorkerLoop when a test must stop a read or write
 * between its worker job and its completion. Each test gets its own folder from mkdtemp, and
 * TearDown removes it after cancelling detached tasks and resetting the shared store.
 */
#include "engine/preferences.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "engine/task.h"
#include "engine/testing/fake_loop.h"
#include "engine/testing/log_capture.h"
#include "tests/support/task_outcome.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::FakeLoop;
using ::testing::IsEmpty;
using testing::LogCapture;
using vantrel_test::start;

// ---- running tasks from a test -----------------------------------------------------------------

// Runs the task to the end on a FakeLoop (whose worker jobs run inline) and returns its result.
template <class T>
T run(FakeLoop& loop, Task<T> task) {
  // Used where a test needs a setter's bool or an opened store directly; tests that must look at
  // the in-between states use start() instead and drive the loop by hand.
  return vantrel_test::runOn(loop, std::move(task)).get();
}

// A loop that keeps worker jobs until the test lets them run, to look at the store while a read or
// a write is in flight. Everything else goes to a FakeLoop.
class HeldWorkerLoop final : public Loop {
 public:
  // Members are built before this body runs, so inner_ already exists here; from now on code that
  // asks for the current loop reaches this one, and its worker jobs land in held_.
  HeldWorkerLoop() { Loop::setCurrent(this); }
  ~HeldWorkerLoop() override {
    Loop::setCurrent(&inner_);  // inner_ puts back whatever was current before
    // Held jobs that were never finished are dropped without their work or done callbacks ever
    // running.
    held_.clear();
  }

  WallTime now() const override { return inner_.now(); }
  MonoTime monotonicNow() const override { return inner_.monotonicNow(); }
  Timer schedule(Millis delay, std::function<void()> fn) override {
    return inner_.schedule(delay, std::move(fn));
  }
  void post(std::function<void()> fn) override { inner_.post(std::move(fn)); }
  void postFromThread(std::function<void()> fn) override { inner_.postFromThread(std::move(fn)); }
  // Only worker jobs are held back; timers and posts go straight to inner_, so everything apart
  // from the jobs keeps running as it would on a FakeLoop.
  void runOnWorker(std::function<void()> work, std::function<void()> done) override {
    held_.push_back({std::move(work), std::move(done)});
    ++jobsStarted_;
  }

  void runUntilIdle() { inner_.runUntilIdle(); }
  // Runs the oldest held job, then everything its result sets off.
  void finishOneJob() {
    // Calling this with nothing held is a test bug, so it throws rather than doing nothing.
    if (held_.empty()) throw std::logic_error("no worker job is waiting");
    auto [work, done] = std::move(held_.front());
    held_.pop_front();
    work();
    // done is posted rather than called, so it runs as a loop turn like any completion, and the
    // runUntilIdle after it runs whatever that completion wakes, including a next write it may
    // start.
    inner_.post(std::move(done));
    inner_.runUntilIdle();
  }
  size_t heldJobs() const { return held_.size(); }
  int jobsStarted() const { return jobsStarted_; }

 private:
  FakeLoop inner_;
  // A FIFO, so jobs finish in the order they were started.
  std::deque<std::pair<std::function<void()>, std::function<void()>>> held_;
  int jobsStarted_ = 0;
};

// ---- files -------------------------------------------------------------------------------------

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The file as JSON, or `discarded` when it does not parse.
nlohmann::json readJson(const fs::path& p) {
  return nlohmann::json::parse(readFile(p), nullptr, /*allow_exceptions=*/false);
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The mask keeps the permission bits together with setuid, setgid and sticky; a path that cannot
// be stat'ed gives 0, which fails any mode check below.
unsigned modeOf(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// The FakeLoop starts at 2025-03-07T10:00:00Z.
constexpr const char* kStamp = "20250307T100000Z";

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the X's in place, so the template has to be a writable array and not a
    // string literal.
    char name[] = "/tmp/vantrel-prefs-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    // Detached tasks go first so no pending write still runs against the folder about to be
    // removed; resetting the instance keeps the next test from reusing a store bound to that
    // folder.
    cancelDetachedTasks();
    PreferenceStore::resetInstance();
    fs::remove_all(dir_);
  }

  fs::path file() const { return dir_ / "preferences.json"; }
  std::shared_ptr<PreferenceStore> openAt(const fs::path& p) {
    return run(loop_, PreferenceStore::open(p));
  }

  FakeLoop loop_;
  LogCapture logs_;
  fs::path dir_;
};

// ---- values
// --------------------------------------------------------------------------------------

TEST_F(PreferencesTest, EveryTypeSurvivesAReopen) {
  // Non-ASCII text, a quote, a backslash, a newline and a tab, all of which need escaping in JSON
  // and have to come back unchanged.
  const std::string text = "Grüße, 日本 \"quoted\" \\ \n\ttab";
  // An empty element and an element containing a comma check that the list is not stored as one
  // joined string.
  const std::vector<std::string> topics = {"world", "", "tech, science", "ünïcode"};
  {
    auto store = openAt(file());
    EXPECT_TRUE(run(loop_, store->setBool("autoplay", true)));
    EXPECT_TRUE(run(loop_, store->setBool("muted", false)));
    // 0.1 has no exact binary form, so the exact comparison on reread only holds if the file keeps
    // enough digits to round-trip the double.
    EXPECT_TRUE(run(loop_, store->setDouble("speed", 0.1)));
    EXPECT_TRUE(run(loop_, store->setDouble("huge", -1.5e300)));
    // Stored through setDouble, so it reads back as 42.0 even if the file writes it without a
    // fraction.
    EXPECT_TRUE(run(loop_, store->setDouble("whole", 42)));
    EXPECT_TRUE(run(loop_, store->setString("name", text)));
    EXPECT_TRUE(run(loop_, store->setString("empty", "")));
    EXPECT_TRUE(run(loop_, store->setStringList("topics", topics)));
    EXPECT_TRUE(run(loop_, store->setStringList("none", {})));
  }
  auto store = openAt(file());
  EXPECT_EQ(store->getBool("autoplay"), true);
  EXPECT_EQ(store->getBool("muted"), false);
  EXPECT_EQ(store->getDouble("speed"), 0.1);  // exactly: no digits lost on the way
  EXPECT_EQ(store->getDouble("huge"), -1.5e300);
  EXPECT_EQ(store->getDouble("whole"), 42.0);
  EXPECT_EQ(store->getString("name"), text);
  EXPECT_EQ(store->getString("empty"), "");
  EXPECT_EQ(store->getStringList("topics"), topics);
  EXPECT_EQ(store->getStringList("none"), std::vector<std::string>{});
  // The order expected here is sorted, not the order the keys were set in.
  EXPECT_THAT(store->keys(), ElementsAre("autoplay", "empty", "huge", "muted", "name", "none",
                                         "speed", "topics", "whole"));
  EXPECT_EQ(store->path(), file());
}

TEST_F(PreferencesTest, AValueOfAnotherTypeReadsAsAbsent) {
  auto written = openAt(file());
  (void)written->setBool("b", true);
  (void)written->setDouble("d", 1.0);
  (void)written->setString("s", "true");
  (void)written->setStringList("l", {"x"});
  // The four setters are dropped unawaited; running the loop lets their write finish before the
  // file is opened again.
  loop_.runUntilIdle();
  auto reread = openAt(file());

  struct Row {
    const char* key;
    bool isBool, isDouble, isString, isList;
  };
  // A string holding "true" stays a string: getBool gives nothing for "s", so values are never
  // converted between types.
  const Row rows[] = {
      {"b", true, false, false, false},        {"d", false, true, false, false},
      {"s", false, false, true, false},        {"l", false, false, false, true},
      {"missing", false, false, false, false},
  };
  // The same answers from memory as written and from the file as read back.
  for (const auto* store : {written.get(), reread.get()}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(::testing::Message() << row.key << (store == reread.get() ? " (reread)" : ""));
      EXPECT_EQ(store->getBool(row.key).has_value(), row.isBool);
      EXPECT_EQ(store->getDouble(row.key).has_value(), row.isDouble);
      EXPECT_EQ(store->getString(row.key).has_value(), row.isString);
      EXPECT_EQ(store->getStringList(row.key).has_value(), row.isList);
      EXPECT_EQ(store->containsKey(row.key), std::string(row.key) != "missing");
    }
  }
}

// Each setter changes memory before it returns, and its write goes ahead even though the task it
// returns is destroyed unawaited; "bright" in the file shows the last of the three changes wins.
TEST_F(PreferencesTest, MemoryChangesAtTheCallAndTheFileFollowsEvenIfNobodyWaits) {
  auto store = openAt(file());
  {
    auto pending = store->setString("voice", "calm");  // never awaited
    EXPECT_EQ(store->getString("voice"), "calm");
    auto removal = store->remove("voice");
    EXPECT_FALSE(store->containsKey("voice"));
    auto again = store->setString("voice", "bright");
  }
  loop_.runUntilIdle();
  EXPECT_EQ(openAt(file())->getString("voice"), "bright");
}

TEST_F(PreferencesTest, RemoveAndClearReachTheFile) {
  auto store = openAt(file());
  (void)store->setBool("a", true);
  (void)store->setBool("b", true);
  (void)store->setBool("c", true);
  EXPECT_TRUE(run(loop_, store->remove("b")));
  // Removing a key that was never set still counts as success.
  EXPECT_TRUE(run(loop_, store->remove("never-set")));
  EXPECT_THAT(openAt(file())->keys(), ElementsAre("a", "c"));

  EXPECT_TRUE(run(loop_, store->clear()));
  EXPECT_THAT(store->keys(), IsEmpty());
  EXPECT_THAT(openAt(file())->keys(), IsEmpty());
  // clear() leaves an empty JSON object on disk, not a missing file.
  EXPECT_EQ(readJson(file()), nlohmann::json::object());
}

// ---- reading damaged files ---------------------------------------------------------------------

TEST_F(PreferencesTest, AFileThatIsNotAJsonObjectIsMovedAsideAndDefaultsApply) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"garbage",
       "\x7f"
       "ELF not preferences at all"},
      {"truncated", R"({"autoplay": true, "topics": ["world", "te)"},
      {"array", R"(["autoplay", true])"},
      {"empty", ""},
      {"whitespace", " \n\t "},
      {"bare string", R"("autoplay")"},
      {"number", "42"},
      {"invalid UTF-8", "{\"name\": \"\xff\xfe\"}"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake clock does not move, so every case would get the same aside name; a folder per case
    // keeps them from colliding.
    const fs::path folder = dir_ / std::to_string(n++);
    fs::create_directory(folder);
    const fs::path target = folder / "preferences.json";
    const fs::path aside = folder / (std::string("preferences.json.corrupt-") + kStamp);
    writeFile(target, c.bytes);
    logs_.clear();

    auto store = openAt(target);
    EXPECT_THAT(store->keys(), IsEmpty());
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(readFile(aside), c.bytes);
    const std::string prefix =
        "[Preferences] Corrupt preference file moved to " + aside.string() + ": ";
    auto lines = logs_.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    // The line must name the reason after the prefix, not stop at the colon.
    EXPECT_GT(lines[0].size(), prefix.size()) << "no reason given";

    // After the move the store writes a fresh file at the old path and leaves the moved-aside copy
    // alone.
    EXPECT_TRUE(run(loop_, store->setBool("fresh", true)));
    EXPECT_EQ(readJson(target), nlohmann::json({{"fresh", true}}));
    EXPECT_EQ(readFile(aside), c.bytes);
  }
}

// The stamped name is already taken, so the second bad file gets the same name with "-1" added
// instead of replacing the first.
TEST_F(PreferencesTest, AnEarlierCorruptFileIsNotOverwritten) {
  const fs::path first = dir_ / (std::string("preferences.json.corrupt-") + kStamp);
  const fs::path second = dir_ / (std::string("preferences.json.corrupt-") + kStamp + "-1");
  writeFile(first, "the first bad file");
  writeFile(file(), "the second bad file");

  auto store = openAt(file());
  EXPECT_EQ(readFile(first), "the first bad file");
  EXPECT_EQ(readFile(second), "the second bad file");
  EXPECT_TRUE(logs_.containsPrefix("[Preferences] Corrupt preference file moved to " +
                                   second.string() + ": "));
}

TEST_F(PreferencesTest, EntriesOfUnknownTypesAreSkippedAndTheRestKept) {
  writeFile(file(), R"({
    "autoplay": false,
    "volume": 3,
    "ratio": -0.25,
    "big": 18446744073709551615,
    "name": "Ana",
    "topics": ["a", "b"],
    "empty": [],
    "mixed": ["a", 1],
    "nested": [["a"]],
    "nothing": null,
    "object": {"k": "v"}
  })");
  // None of these entries counts as damage: the file stays in place and nothing is logged, while
  // null, object, mixed and nested-list entries are simply left out of keys().
  auto store = openAt(file());
  EXPECT_THAT(logs_.lines(), IsEmpty());
  EXPECT_TRUE(fs::exists(file()));
  EXPECT_THAT(store->keys(),
              ElementsAre("autoplay", "big", "empty", "name", "ratio", "topics", "volume"));
  EXPECT_EQ(store->getBool("autoplay"), false);
  EXPECT_EQ(store->getDouble("volume"), 3.0);  // a whole number is a real like any other
  EXPECT_EQ(store->getDouble("ratio"), -0.25);
  // 18446744073709551615 is 2^64 - 1, which has no exact double; both the parsed value and this
  // literal round to 2^64, so the comparison holds.
  EXPECT_EQ(store->getDouble("big"), 18446744073709551615.0);
  EXPECT_EQ(store->getString("name"), "Ana");
  EXPECT_EQ(store->getStringList("topics"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(store->getStringList("empty"), std::vector<std::string>{});
}

// ---- writing -----------------------------------------------------------------------------------

TEST_F(PreferencesTest, ChangesDuringAWriteGoOutTogetherInTheNextOne) {
  // Declared inside the test, this loop takes over from the fixture's loop_ as the current loop
  // until the test ends.
  HeldWorkerLoop loop;
  auto opening = start(PreferenceStore::open(file()));
  // The only job so far is reading the file that open() started.
  loop.finishOneJob();
  auto store = opening->get();

  // Two changes in one turn: one write.
  auto a = start(store->setString("k", "1"));
  auto a2 = start(store->setBool("early", true));
  loop.runUntilIdle();
  // Both setters landed in the same turn, so only one write job exists.
  ASSERT_EQ(loop.heldJobs(), 1u);

  // Changes while that write runs wait for it, and then share one write.
  auto b = start(store->setString("k", "2"));
  loop.runUntilIdle();
  auto c = start(store->setBool("late", true));
  loop.runUntilIdle();
  // Changes made while a write is held do not start a second job; they wait for the running one.
  EXPECT_EQ(loop.heldJobs(), 1u);
  EXPECT_FALSE(a->finished());

  // Finishing the first write resolves only the setters whose changes it carried, then starts one
  // write holding both b and c, which shows up as the one held job below.
  loop.finishOneJob();
  EXPECT_EQ(readJson(file()), nlohmann::json({{"k", "1"}, {"early", true}}));
  EXPECT_EQ(a->value, true);
  EXPECT_EQ(a2->value, true);
  EXPECT_FALSE(b->finished()) << "resolved by a write that did not hold its change";
  EXPECT_FALSE(c->finished());
  ASSERT_EQ(loop.heldJobs(), 1u);

  loop.finishOneJob();
  EXPECT_EQ(readJson(file()), nlohmann::json({{"k", "2"}, {"early", true}, {"late", true}}));
  EXPECT_EQ(b->value, true);
  EXPECT_EQ(c->value, true);
  EXPECT_EQ(loop.heldJobs(), 0u);
  // One read plus two writes, although four setters were called.
  EXPECT_EQ(loop.jobsStarted(), 3);  // the read and two writes
}

TEST_F(PreferencesTest, AStoreDroppedDuringAWriteStillGetsItsChangesOut) {
  HeldWorkerLoop loop;
  auto opening = start(PreferenceStore::open(file()));
  loop.finishOneJob();
  auto store = opening->get();

  auto first = start(store->setString("k", "running"));
  loop.runUntilIdle();
  auto second = start(store->setString("k", "queued"));
  loop.runUntilIdle();
  ASSERT_EQ(loop.heldJobs(), 1u);
  store.reset();
  // opening still holds a pointer to the store too, so both have to go before the store itself is
  // gone.
  opening.reset();

  // The held write, then the queued one it starts, both run with no store left, and both setters
  // still resolve true.
  loop.finishOneJob();
  loop.finishOneJob();
  EXPECT_EQ(first->value, true);
  EXPECT_EQ(second->value, true);
  EXPECT_EQ(readJson(file()), nlohmann::json({{"k", "queued"}}));
}

// Both setters share one write, so one failure gives one log line and both resolve false;
// comparing folder listings before and after shows no temp file was left next to the target.
TEST_F(PreferencesTest, AFailedWriteResolvesFalseLogsOnceAndLeavesNoTempFile) {
  struct Case {
    const char* name;
    // Makes writing to the returned path impossible (tests run as root, so no permission tricks);
    // `undo` takes the obstacle away again.
    std::function<fs::path(const fs::path& folder)> block;
    std::function<void(const fs::path& folder)> undo;
  };
  const Case cases[] = {
      {"the target is a folder",
       [](const fs::path& folder) {
         // A folder sitting at the file's own path.
         fs::create_directories(folder / "preferences.json" / "inside");
         return folder / "preferences.json";
       },
       [](const fs::path& folder) { fs::remove_all(folder / "preferences.json"); }},
      {"the parent is a file",
       [](const fs::path& folder) {
         writeFile(folder / "config", "a file, not a folder");
         // A plain file where the parent folder has to be.
         return folder / "config" / "preferences.json";
       },
       [](const fs::path& folder) { fs::remove(folder / "config"); }},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir_ / std::to_string(n++);
    fs::create_directory(folder);
    const fs::path target = c.block(folder);
    // Taken before the store is opened, so anything the store leaves in the folder shows up in the
    // comparison below.
    const auto before = entries(folder);

    auto store = openAt(target);
    // Opening still succeeds with no values even though the target cannot be read as a file.
    EXPECT_THAT(store->keys(), IsEmpty());
    logs_.clear();
    auto a = start(store->setString("k", "v"));
    auto b = start(store->setBool("other", true));
    loop_.runUntilIdle();
    EXPECT_EQ(a->value, false);
    EXPECT_EQ(b->value, false);
    EXPECT_EQ(store->getString("k"), "v") << "the value stays in memory for this run";
    auto lines = logs_.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[Preferences] Write failed: ", 0), 0u) << lines[0];
    EXPECT_EQ(entries(folder), before) << "a temp file was left behind";

    // Once the way is clear the next write carries everything.
    c.undo(folder);
    // Memory still holds k and other from the failed write, so this single write puts all three
    // keys in the file, with n stored as 2.0.
    EXPECT_TRUE(run(loop_, store->setDouble("n", 2)));
    EXPECT_EQ(readJson(target), nlohmann::json({{"k", "v"}, {"other", true}, {"n", 2.0}}));
  }
}

TEST_F(PreferencesTest, TheFileAndTheFoldersItNeedsArePrivate) {
  const fs::path target = dir_ / "data" / "vantrel" / "preferences.json";
  // Both missing folders on the way to the target are created by open(), each with mode 0700.
  auto store = openAt(target);
  EXPECT_EQ(modeOf(dir_ / "data"), 0700u);
  EXPECT_EQ(modeOf(dir_ / "data" / "vantrel"), 0700u);

  EXPECT_TRUE(run(loop_, store->setString("account", "ana@example.org")));
  EXPECT_EQ(modeOf(target), 0600u);
  // After a write only the file is left in its folder, so no temp file remained.
  EXPECT_THAT(entries(target.parent_path()), ElementsAre("preferences.json"));
}

// ---- the process-wide store --------------------------------------------------------------------

TEST_F(PreferencesTest, CallersWaitingForTheFirstOpenShareOneStore) {
  HeldWorkerLoop loop;
  PreferenceStore::resetInstance(file());
  auto first = start(PreferenceStore::instance());
  auto second = start(PreferenceStore::instance());
  loop.runUntilIdle();
  // Two callers before the first read finishes share one open: one read job, not two.
  EXPECT_EQ(loop.heldJobs(), 1u) << "the file should be read once";

  loop.finishOneJob();
  ASSERT_TRUE(first->value && *first->value);
  // The optionals hold shared_ptrs, so equality here means the same store object.
  EXPECT_EQ(*first->value, second->value);
  EXPECT_EQ((*first->value)->path(), file());

  auto later = start(PreferenceStore::instance());
  loop.runUntilIdle();
  EXPECT_EQ(later->value, first->value);
  // A call after the open finished reuses the store and starts no new job.
  EXPECT_EQ(loop.jobsStarted(), 1);

  const fs::path other = dir_ / "other.json";
  // A new path drops the kept store, so the next instance() reads the other file.
  PreferenceStore::resetInstance(other);
  auto fresh = start(PreferenceStore::instance());
  loop.finishOneJob();
  ASSERT_TRUE(fresh->value && *fresh->value);
  EXPECT_NE(*fresh->value, *first->value);
  EXPECT_EQ((*fresh->value)->path(), other);
}

// Outside the fixture: the check runs in a fresh process (GLib reads XDG_DATA_HOME once and keeps
// it), which exits before any TearDown could clean up after it.
TEST(PreferencesDefaultPathTest, TheDefaultFileLivesInTheUserDataFolder) {
  // The threadsafe style re-executes the test binary for the child, so the environment variable is
  // set only in that fresh process; _Exit skips destructors and atexit handlers, and the path
  // written to stderr is matched against the regex.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("XDG_DATA_HOME", "/srv/xdg-data", 1);
        std::fputs(PreferenceStore::defaultPath().c_str(), stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^/srv/xdg-data/vantrel/preferences\\.json$");
}

// ---- crash safety ------------------------------------------------------------------------------

// The child side: writes `a` and `b` in turn until killed.
[[noreturn]] void writeUntilKilled(const fs::path& target, const std::string& a,
                                   const std::string& b, int readyFd) {
  ::alarm(10);  // should the parent never come back for us
  // Any exception leaves through _Exit(5); the distinct exit codes 3, 4 and 5 all make the
  // parent's killed-by-signal check fail.
  try {
    FakeLoop loop;
    auto store = run(loop, PreferenceStore::open(target));
    // Readiness is signalled only after the open, so the parent's kill falls during writes and not
    // during the initial read.
    if (::write(readyFd, "r", 1) != 1) std::_Exit(3);
    for (int i = 0;; ++i) {
      // Alternates b and a, so each write replaces the whole 256 KiB value with the other one.
      if (!run(loop, store->setString("big", i % 2 == 0 ? b : a))) std::_Exit(4);
    }
  } catch (...) {
    std::_Exit(5);
  }
}

TEST_F(PreferencesTest, AWriterKilledAtAnyMomentLeavesAWholeFile) {
  // Values this large make each write take long enough to be interrupted partway.
  const size_t kSize = 256 * 1024;
  const std::string a(kSize, 'A');
  const std::string b(kSize, 'B');
  // The file already holds a whole a before any child starts, so a kill before its first write
  // still leaves a valid file.
  ASSERT_TRUE(run(loop_, openAt(file())->setString("big", a)));

  // A fixed seed gives the same pauses on every run, so a failing round can be repeated.
  std::mt19937 rng(20250307);
  // Each kill comes after a pause between 0 and 25 ms.
  std::uniform_int_distribution<int> pauseUs(0, 25000);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child never returns from writeUntilKilled, so it cannot fall through into the parent's
    // code.
    if (child == 0) {
      ::close(ready[0]);
      writeUntilKilled(file(), a, b, ready[1]);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    // Without a start there is nothing to interrupt, so the child is killed at once and the
    // assertion after waitpid reports it.
    if (started) std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    // The child is reaped before any assertion can return, so no round leaves a zombie process
    // behind.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started) << "the writer did not start";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer stopped by itself, status " << status;

    const std::string text = readFile(file());
    auto doc = nlohmann::json::parse(text, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << text.size() << " bytes that are not a JSON object";
    ASSERT_TRUE(doc.contains("big") && doc["big"].is_string());
    const auto value = doc["big"].get<std::string>();
    // Either of the two full values is acceptable; anything else means a kill left a partial write
    // visible.
    EXPECT_TRUE(value == a || value == b) << "a value of " << value.size() << " bytes";
  }
  logs_.clear();
  // Reopening after all rounds reads the full value and logs nothing, so the file was never taken
  // for corrupt.
  EXPECT_EQ(openAt(file())->getString("big")->size(), kSize);
  EXPECT_THAT(logs_.lines(), IsEmpty());
}

}  // namespace
}  // namespace engine
