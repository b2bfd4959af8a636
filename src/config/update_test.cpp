/*
 * Checks that Update merges a patch into config.json, writes it readable by its owner only, and
 * leaves the old file alone when a step fails. The tests compare the exact text of the file, its
 * mode and the names left in the folder, so a forgotten temporary file is noticed. Failures of the
 * system are caused by passing Update a table of file operations in which one has been swapped.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/config.h"
#include "fsx/testdir.h"
#include "json/parse.h"

namespace vantle::config {
namespace {

using fsx::TestDir;
using ::testing::MatchesRegex;

json::Value Patch(std::string_view text) { return json::Parse(text).value(); }

// The folder being listed is itself open while it is read, so the count includes that descriptor.
// Only a comparison of two counts means anything.
size_t OpenDescriptors() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                       std::filesystem::directory_iterator{});
}

TEST(Update, MergesKeepsUnknownKeysAndWritesSortedOwnerOnly) {
  TestDir dir;
  // The members of zeta are out of order here and sorted in the result, so sorting reaches nested
  // objects too.
  TestDir::Write(dir / "config.json", R"({"zeta": {"b": 1, "a": 2}, "listen": "0.0.0.0:1",
    "unknown_key": [1, 2], "user_name": "old", "image_provider": "openai"})");
  ::chmod((dir / "config.json").c_str(), 0644);

  // listen is removed, user_name replaced, two keys added, and not_there shows that removing an
  // absent key is no error.
  ASSERT_TRUE(Update(dir.Path(), Patch(R"({"user_name": "new", "listen": null,
    "agent_models": ["a", "b"], "not_there": null, "builtin_agent": true})"))
                  .has_value());

  EXPECT_EQ(TestDir::Read(dir / "config.json"), R"({
  "agent_models": [
    "a",
    "b"
  ],
  "builtin_agent": true,
  "image_provider": "openai",
  "unknown_key": [
    1,
    2
  ],
  "user_name": "new",
  "zeta": {
    "a": 2,
    "b": 1
  }
}
)");
  // The old file was set to 0644, so its mode is not carried over to the new one.
  EXPECT_EQ(TestDir::Mode(dir / "config.json"), 0600);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"config.json"});

  // A fresh load sees the change; the removed key is back at its default.
  const Config c = LoadFrom(dir.Path(), [](std::string_view) { return std::string(); }).value();
  EXPECT_EQ(c.UserName, "new");
  EXPECT_EQ(c.Listen, "127.0.0.1:9373");
  EXPECT_EQ(c.ImageProvider, "openai");
  EXPECT_TRUE(c.BuiltinAgent);
  EXPECT_EQ(c.AgentModels, (std::vector<std::string>{"a", "b"}));
}

TEST(Update, MakesTheHomeAndTheFileWhenMissing) {
  TestDir dir;
  const std::string home = dir / "new/home";
  {
    // This mask would turn 0600 into 0400, so the check below passes only if the mode is set apart
    // from the mask.
    const mode_t mask = ::umask(0277);  // owner-only even when the mask would strip more
    ASSERT_TRUE(Update(home, Patch(R"({"listen": "127.0.0.1:1", "gone": null})")).has_value());
    ::umask(mask);
  }
  EXPECT_EQ(TestDir::Read(home + "/config.json"), "{\n  \"listen\": \"127.0.0.1:1\"\n}\n");
  EXPECT_EQ(TestDir::Mode(home + "/config.json"), 0600);
  EXPECT_EQ(dir.Names("new/home"), std::vector<std::string>{"config.json"});

  ASSERT_TRUE(Update(home, Patch(R"({"listen": null})")).has_value());
  // Removing the last key leaves an empty object, not an empty or missing file.
  EXPECT_EQ(TestDir::Read(home + "/config.json"), "{}\n");
}

TEST(Update, RefusesWhatItCannotReadOrWrite) {
  struct Case {
    const char* name;
    const char* file;  // nullptr: config.json is a folder
    json::Value patch;
    std::string want;
  };
  const Case cases[] = {
      {"not an object", "[1, 2]", Patch(R"({"a": 1})"),
       "parse config.json: json: cannot unmarshal a non-object into settings"},
      {"broken", "{\"a\": ", Patch(R"({"a": 1})"),
       "parse config.json: unexpected end of JSON input"},
      {"folder", nullptr, Patch(R"({"a": 1})"),
       "read config.json: read DIR/config.json: is a directory"},
      {"unencodable", "{\"a\": 1}", json::Value::Object({{"a", std::nan("")}}),
       "encode config.json: json: unsupported value: NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    if (c.file != nullptr) {
      TestDir::Write(dir / "config.json", c.file);
    } else {
      ASSERT_TRUE(std::filesystem::create_directory(dir / "config.json"));
    }
    const auto st = Update(dir.Path(), c.patch);
    ASSERT_FALSE(st.has_value());
    std::string want = c.want;
    // The folder is new for each case, so its path can only be filled in here.
    if (auto at = want.find("DIR"); at != std::string::npos) want.replace(at, 3, dir.Path());
    EXPECT_EQ(st.error().Text(), want);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"config.json"});
    if (c.file != nullptr) {
      // The old contents must still be there byte for byte, broken ones included.
      EXPECT_EQ(TestDir::Read(dir / "config.json"), c.file);
    }
  }
}

// Failures of the file system that a test running as root cannot cause for real.
TEST(Update, FileSystemFailuresLeaveTheOldFileAndNoTemporaryFile) {
  struct Case {
    const char* name;
    bool homeMissing;
    // Changes one operation in a copy of the system's table; the others still do real work, so
    // Update gets exactly as far as the step under test.
    void (*inject)(fsx::Ops&);
    std::string want;  // regular expression; DIR is the home folder
  };
  const Case cases[] = {
      {"mkdir", true,
       [](fsx::Ops& o) {
         o.mkdir = [](const char*, mode_t) {
           errno = EACCES;
           return -1;
         };
       },
       "create home DIR: mkdir DIR: permission denied"},
      {"open", false,
       [](fsx::Ops& o) {
         o.open = [](const char* p, int flags, mode_t mode) {
           // Only an opening that creates a file is refused. Update first opens config.json to
           // read it, and a failure there would end the test early with a "read config.json"
           // error.
           if (flags & O_CREAT) {
             errno = EACCES;
             return -1;
           }
           return ::open(p, flags, mode);
         };
       },
       "create temp config: open DIR/\\.config-[0-9]+\\.json: permission denied"},
      {"chmod", false,
       [](fsx::Ops& o) {
         o.fchmod = [](int, mode_t) {
           errno = EPERM;
           return -1;
         };
       },
       "create temp config: chmod DIR/\\.config-[0-9]+\\.json: operation not permitted"},
      {"write", false,
       [](fsx::Ops& o) {
         o.write = [](int, const void*, size_t) -> ssize_t {
           errno = ENOSPC;
           return -1;
         };
       },
       "write temp config: write DIR/\\.config-[0-9]+\\.json: no space left on device"},
      {"close", false,
       [](fsx::Ops& o) {
         // Really closes the descriptor before reporting the error; otherwise the count of open
         // descriptors below would be one too high.
         o.close = [](int fd) {
           ::close(fd);
           errno = EIO;
           return -1;
         };
       },
       "close temp config: close DIR/\\.config-[0-9]+\\.json: input/output error"},
      {"rename", false,
       [](fsx::Ops& o) {
         o.rename = [](const char*, const char*) {
           errno = EACCES;
           return -1;
         };
       },
       "replace config.json: rename DIR/\\.config-[0-9]+\\.json DIR/config\\.json: permission "
       "denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    // For the mkdir case the home must not exist yet. Reading config.json then finds nothing,
    // which is allowed, and the first failure is the creation of the folder.
    const std::string home = c.homeMissing ? dir / "home" : dir.Path();
    const std::string old = R"({"listen": "127.0.0.1:5"})";
    if (!c.homeMissing) TestDir::Write(dir / "config.json", old);

    fsx::Ops ops = fsx::SystemOps();
    c.inject(ops);
    const size_t fds = OpenDescriptors();
    const auto st = Update(home, Patch(R"({"listen": "127.0.0.1:6"})"), ops);
    // Checked before the error text, so a descriptor left open on a failed way out is reported for
    // every case.
    EXPECT_EQ(OpenDescriptors(), fds);
    ASSERT_FALSE(st.has_value());
    std::string want = c.want;
    // Repeats until no DIR is left, since the rename message names the folder twice.
    for (size_t at; (at = want.find("DIR")) != std::string::npos;) want.replace(at, 3, home);
    // The number in the temporary name is not known beforehand, so the text is matched against a
    // pattern.
    EXPECT_THAT(st.error().Text(), MatchesRegex(want));

    if (c.homeMissing) {
      EXPECT_TRUE(dir.Names().empty());
    } else {
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"config.json"});
      EXPECT_EQ(TestDir::Read(dir / "config.json"), old);
    }
  }
}

}  // namespace
}  // namespace vantle::config
