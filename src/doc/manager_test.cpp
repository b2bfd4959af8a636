#include "doc/manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "doc/doc_testing.h"
#include "doc/names.h"
#include "schema/fills.h"

namespace vantle::doc {
namespace {

using testing::Exists;
using testing::Home;
using testing::JSON;
using testing::Text;

// Runs a test body in another working folder and goes back afterwards.
class InFolder {
 public:
  explicit InFolder(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST(Manager, RelativePathGainsExtensionAndIsCreated) {
  Home home;
  auto recents = std::make_unique<MemoryRecents>();
  MemoryRecents* seen = recents.get();
  Manager m(home.cfg, {.recents = std::move(recents)});
  InFolder cwd(home.dir.Path());
  const std::string real = std::filesystem::canonical(home.dir.Path()).string();

  auto d = m.Open("notes");
  ASSERT_TRUE(d) << d.error().Text();
  EXPECT_EQ((*d)->Path(), real + "/notes.vnt");
  EXPECT_EQ((*d)->ID(), IDForPath(real + "/notes.vnt"));
  ASSERT_TRUE(Exists(real + "/notes.vnt"));
  const json::Value root = JSON(testing::TreeText(**d));
  EXPECT_EQ(root.Get("format").AsString(), "vantle");
  EXPECT_EQ(root.Get("version").AsString(), "1.1");
  EXPECT_EQ(root.Get("fileToken").AsString().size(), 10u);

  // A document extension in capitals is kept; opening again gives the same open document.
  auto caps = m.Open("Plan.VNT");
  ASSERT_TRUE(caps);
  EXPECT_EQ((*caps)->Path(), real + "/Plan.VNT");
  auto again = m.Open(real + "/./notes.vnt");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get(), d->get());
  EXPECT_EQ(m.Get((*d)->ID()).get(), d->get());
  EXPECT_EQ(seen->Paths(), (std::vector<std::string>{real + "/Plan.VNT", real + "/notes.vnt"}));

  const DocInfo info = (*d)->Info();
  EXPECT_EQ(info.Name, "notes");
  EXPECT_EQ(info.Revision, 0);
  EXPECT_FALSE(info.Dirty);
  EXPECT_EQ(Text(info.ToJSON()),
            R"({"id":")" + info.ID + R"(","path":")" + info.Path +
                R"(","name":"notes","revision":0,"dirty":false})");
}

TEST(Manager, OpenInAMissingFolderFailsAndReleasesTheLock) {
  Home home;
  auto locks = std::make_unique<ProcessLocks>();
  ProcessLocks* held = locks.get();
  Manager m(home.cfg, {.locks = std::move(locks)});
  const std::string path = home.dir / "nowhere/x.vnt";
  auto d = m.Open(path);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error().Text(),
            "create document " + path + ": open " + path + ".tmp: no such file or directory");
  EXPECT_TRUE(held->Held().empty());
}

TEST(Manager, FilesThatAreNoObjectAreRefused) {
  Home home;
  auto locks = std::make_unique<ProcessLocks>();
  ProcessLocks* held = locks.get();
  Manager m(home.cfg, {.locks = std::move(locks)});
  for (const char* content : {"null", "[1,2]", "{"}) {
    const std::string path = home.dir / "bad.vnt";
    fsx::TestDir::Write(path, content);
    auto d = m.Open(path);
    ASSERT_FALSE(d) << content;
    EXPECT_TRUE(d.error().Text().starts_with("parse " + path + ": ")) << d.error().Text();
    EXPECT_EQ(fsx::TestDir::Read(path), content);
  }
  EXPECT_TRUE(held->Held().empty());
}

TEST(Manager, CreateMakesFreeProjectFolders) {
  Home home;
  Manager m(home.cfg);
  struct Case {
    std::string name;
    std::string folder;
  } cases[] = {
      {"Hello: World?", "Hello World"},
      {"Hello World", "Hello World-2"},
      {"Hello World.vnt", "Hello World-3"},
      {" . .. ", "untitled"},
      {"untitled", "untitled-2"},
  };
  for (const Case& c : cases) {
    auto d = m.Create(c.name);
    ASSERT_TRUE(d) << c.name << ": " << d.error().Text();
    EXPECT_EQ((*d)->Path(), home.Docs() + "/" + c.folder + "/" + c.folder + ".vnt") << c.name;
  }
  // A legacy flat project still owns its name, though it has no folder.
  fsx::TestDir::Write(home.Docs() + "/Pad.vantle", "{}");
  auto pad = m.Create("Pad");
  ASSERT_TRUE(pad);
  EXPECT_EQ((*pad)->Path(), home.Docs() + "/Pad-2/Pad-2.vnt");
}

// On a full disk a new document is not made at all: no empty file is left to be listed and
// fail to open, its project folder goes again, and the name stays free for the next try.
TEST(Manager, NewDocumentThatCannotBeWrittenLeavesNothingBehind) {
  Home home;
  testing::FaultyOps ops;
  Manager m(home.cfg, {.ops = &ops.Ops()});
  ops.failWrite = true;
  auto created = m.Create("Zero");
  ASSERT_FALSE(created);
  const std::string path = home.Docs() + "/Zero/Zero.vnt";
  EXPECT_EQ(created.error().Text(), "write new document " + path + ": write " + path +
                                        ".tmp: no space left on device");
  EXPECT_TRUE(home.dir.Names("documents").empty());

  const std::string loose = home.dir / "loose.vnt";
  auto opened = m.Open(loose);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().Text().starts_with("write new document " + loose + ": ")) << opened.error().Text();
  EXPECT_FALSE(Exists(loose));
  EXPECT_FALSE(Exists(loose + ".tmp"));

  ops.failWrite = false;
  created = m.Create("Zero");
  ASSERT_TRUE(created) << created.error().Text();
  EXPECT_EQ((*created)->Path(), path);
  EXPECT_TRUE(m.Open(loose));
  EXPECT_EQ(home.dir.Names("documents/Zero"), std::vector<std::string>{"Zero.vnt"});
}

// A NUL would end the name early for the system: the file made would not be the one named.
TEST(Manager, PathWithANulIsRefused) {
  Home home;
  Manager m(home.cfg);
  const std::string path = home.dir / std::string("notes.txt\0", 10);
  auto d = m.Open(path);
  ASSERT_FALSE(d);
  EXPECT_TRUE(base::Is(d.error(), ErrNulInPath));
  EXPECT_TRUE(home.dir.Names().empty());
}

TEST(Manager, LoadNormalisesTheTreeAndDropsOrphanedPlaceholders) {
  Home home;
  Manager m(home.cfg);
  const std::string path = home.dir / "old.vnt";
  fsx::TestDir::Write(path, R"({"format":"vantle","version":"1.0","variables":null,"children":[
    {"id":"f","type":"frame","fills":[{"url":"vantle:pending-image-abc"},{"color":"#fff"}],
     "children":[{"id":"r","type":"rectangle","fill":{"url":"vantle:pending-image-abc"}}]}]})");
  auto d = m.Open(path);
  ASSERT_TRUE(d) << d.error().Text();
  EXPECT_EQ(testing::TreeText(**d),
            R"({"children":[{"children":[{"id":"r","type":"rectangle"}],"fills":[{"color":"#fff"}],)"
            R"("id":"f","layout":"none","type":"frame"}],"format":"vantle","themes":{},)"
            R"("variables":{},"version":"1.1"})");
}

TEST(Manager, PeekReadsWithoutLockingOrRegistering) {
  Home home;
  auto locks = std::make_unique<ProcessLocks>();
  ProcessLocks* held = locks.get();
  Manager m(home.cfg, {.locks = std::move(locks)});
  const std::string path = home.dir / "peek.vnt";
  fsx::TestDir::Write(path, R"({"format":"vantle","version":"1.1","children":[{"id":"a","type":"note"}]})");
  auto p = m.Peek(path);
  ASSERT_TRUE(p) << p.error().Text();
  EXPECT_EQ((*p)->ID(), IDForPath(path));
  EXPECT_EQ(JSON(testing::TreeText(**p)).Get("themes").Size(), 0u);
  EXPECT_TRUE(JSON(testing::TreeText(**p)).Get("themes").IsObject());
  EXPECT_TRUE(held->Held().empty());
  EXPECT_EQ(m.Get((*p)->ID()), nullptr);

  fsx::TestDir::Write(path, "[]");
  auto bad = m.Peek(path);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Text().starts_with("parse " + path + ": "));
  auto missing = m.Peek(home.dir / "none.vnt");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Text().starts_with("read " + home.dir / "none.vnt" + ": "));
}

TEST(Manager, CloseClosesEveryDocumentAndReleasesLocks) {
  Home home;
  auto locks = std::make_unique<ProcessLocks>();
  ProcessLocks* held = locks.get();
  Manager m(home.cfg, {.locks = std::move(locks)});
  auto a = m.Create("A");
  auto b = m.Create("B");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(held->Held().size(), 2u);
  m.Close();
  EXPECT_TRUE(held->Held().empty());
  EXPECT_EQ(m.Get((*a)->ID()), nullptr);
  auto saved = (*a)->Save();
  ASSERT_FALSE(saved);
  EXPECT_TRUE(base::Is(saved.error(), ErrClosed));
  // The holder of a closed document can still read it.
  EXPECT_TRUE((*b)->Tree());
  // A later open loads the document afresh.
  auto again = m.Open((*a)->Path());
  ASSERT_TRUE(again);
  EXPECT_NE(again->get(), a->get());
}

// Pending records that say what the test wants, to see the manager ask them.
class FakePendings final : public PendingRecords {
 public:
  explicit FakePendings(bool generating) : generating_(generating) {}
  void DropOrphaned(json::Value) override {}
  bool Generating() override { return generating_; }

 private:
  bool generating_;
};

TEST(Manager, GeneratingAsksEveryOpenDocument) {
  Home home;
  int made = 0;
  Manager m(home.cfg, {.pendings = [&made] { return std::make_unique<FakePendings>(++made == 2); }});
  EXPECT_FALSE(m.Generating());
  ASSERT_TRUE(m.Create("one"));
  EXPECT_FALSE(m.Generating());
  ASSERT_TRUE(m.Create("two"));
  EXPECT_TRUE(m.Generating());
}

}  // namespace
}  // namespace vantle::doc

namespace vantle::doc {
namespace {

using testing::Home;

// Only regular files are read, and only up to the bound: whatever else a document path names
// is refused at once, with a message that says what it is, and leaves no lock and no recent
// file behind.
TEST(Manager, OpensOnlyRegularFilesOfBoundedSize) {
  Home home;
  auto locks = std::make_unique<ProcessLocks>();
  ProcessLocks* held = locks.get();
  auto recents = std::make_unique<MemoryRecents>();
  MemoryRecents* seen = recents.get();
  Manager m(home.cfg, {.locks = std::move(locks), .recents = std::move(recents)});

  const std::string fifo = home.dir / "fifo.vnt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string folder = home.dir / "x.vnt";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string zero = home.dir / "zero.vnt";
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  const std::string proc = home.dir / "status.vnt";
  ASSERT_EQ(::symlink("/proc/self/status", proc.c_str()), 0);
  // Sparse: it claims the size without taking the disk space.
  const std::string big = home.dir / "big.vnt";
  {
    const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(MaxDocumentBytes) + 1), 0);
    ::close(fd);
  }

  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {fifo, "read " + fifo + ": not a regular file (named pipe)"},
      {folder, "read " + folder + ": not a regular file (folder)"},
      {zero, "read " + zero + ": not a regular file (character device)"},
      {proc, "read " + proc + ": not a regular file (a file of /proc or /sys)"},
      {big, "read " + big + ": file is larger than 512 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto d = m.Open(c.path);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().Text(), c.error);
    // Peek, which the thumbnails use, refuses the same way.
    auto p = m.Peek(c.path);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().Text(), c.error);
  }
  EXPECT_TRUE(held->Held().empty());
  EXPECT_TRUE(seen->Paths().empty());
  EXPECT_TRUE(m.List().empty());
  // The big file was not touched, and the home screen lists none of them.
  EXPECT_EQ(std::filesystem::file_size(big), MaxDocumentBytes + 1);
  for (const std::string& path : {fifo, folder, zero}) seen->Record(path);
  for (const RecentFile& f : m.RecentFiles()) EXPECT_EQ(f.Path, big);
}

// A file name made of the extension alone would be a document without a name.
TEST(Manager, PathWithOnlyTheExtensionIsRefused) {
  Home home;
  Manager m(home.cfg);
  for (const std::string& path : {home.dir / ".vnt", home.dir / ".VANTLE", home.dir / "sub/.vnt/"}) {
    SCOPED_TRACE(path);
    auto d = m.Open(path);
    ASSERT_FALSE(d);
    EXPECT_TRUE(d.error().Text().ends_with(" has no name before its extension"))
        << d.error().Text();
  }
  EXPECT_TRUE(home.dir.Names().empty());
}

// System calls whose reads of one file stop until the test lets them go, as on a slow or hung
// network disk.
class HeldRead {
 public:
  explicit HeldRead(std::string path) : path_(std::move(path)), ops_(fsx::SystemOps()) {
    const fsx::Ops real = fsx::SystemOps();
    ops_.open = [this, real](const char* p, int flags, mode_t mode) {
      const int fd = real.open(p, flags, mode);
      if (fd >= 0 && p == path_) heldFd_ = fd;
      return fd;
    };
    ops_.read = [this, real](int fd, void* buf, size_t n) -> ssize_t {
      if (fd == heldFd_) {
        std::unique_lock lock(mu_);
        reading_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return released_; });
      }
      return real.read(fd, buf, n);
    };
  }
  // Lets every read go on; also on the way out of a failed test, so nothing stays blocked.
  ~HeldRead() { Release(); }

  const fsx::Ops& Ops() const { return ops_; }
  // Waits (bounded) until a read of the file has begun.
  bool WaitReading() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return reading_; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  const std::string path_;
  fsx::Ops ops_;
  std::atomic<int> heldFd_{-1};
  std::mutex mu_;
  std::condition_variable cv_;
  bool reading_ = false;
  bool released_ = false;
};

// Lets the held reads go when a test leaves, before the threads that wait on them are joined.
struct ReleaseOnExit {
  HeldRead& held;
  ~ReleaseOnExit() { held.Release(); }
};

// The files are read without the manager's lock: while one document is being read, the others
// are listed, looked up and opened; a second open of the document being read waits for it and
// gets the same document.
TEST(Manager, ReadingOneDocumentHoldsUpNoOther) {
  Home home;
  const std::string slow = home.dir / "slow.vnt";
  fsx::TestDir::Write(slow, R"({"format":"vantle","version":"1.1","children":[]})");
  HeldRead held(slow);
  Manager m(home.cfg, {.ops = &held.Ops()});
  auto ready = m.Open(home.dir / "ready.vnt");
  ASSERT_TRUE(ready) << ready.error().Text();

  std::promise<std::shared_ptr<Document>> first, second;
  std::jthread opener([&] {
    auto d = m.Open(slow);
    first.set_value(d ? *d : nullptr);
  });
  ReleaseOnExit releaseFirst{held};
  ASSERT_TRUE(held.WaitReading());
  std::jthread again([&] {
    auto d = m.Open(slow);
    second.set_value(d ? *d : nullptr);
  });

  auto others = std::async(std::launch::async, [&] {
    auto other = m.Open(home.dir / "other.vnt");
    return other.has_value() && m.List().size() == 2 && m.Get((*ready)->ID()) != nullptr &&
           m.Get(IDForPath(slow)) == nullptr;
  });
  ReleaseOnExit releaseOthers{held};
  ASSERT_EQ(others.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "the manager did not answer while a file was read";
  EXPECT_TRUE(others.get());

  held.Release();
  auto a = first.get_future().get();
  auto b = second.get_future().get();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(m.Get(IDForPath(slow)), a);
  EXPECT_EQ(m.List().size(), 3u);
}

}  // namespace
}  // namespace vantle::doc
