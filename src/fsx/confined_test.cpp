/*
 * Puts one table of names through a real directory tree twice, once letting Root use openat2 and
 * once forcing the component walk, so both resolvers are held to the same results. A readable file
 * lies beside the root, so a lookup that got out would return its contents instead of an error.
 * Opening the root folder itself is tested apart, since the choice of resolver plays no part
 * there.
 */
#include "fsx/confined.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "fsx/dirs.h"
#include "fsx/oserror.h"
#include "fsx/testdir.h"

namespace vantle::fsx {
namespace {

// A root folder "root" with files, folders and links of every kind, beside a secret outside it.
struct Tree {
  // Must stay declared before root, whose initializer uses it: members are initialized in
  // declaration order.
  TestDir dir;
  std::string root = dir / "root";
  Tree() {
    EXPECT_TRUE(MkdirAll(root + "/sub/deep", 0755));
    TestDir::Write(dir / "secret.txt", "outside");
    TestDir::Write(root + "/top.md", "top");
    TestDir::Write(root + "/sub/doc.md", "doc");
    TestDir::Write(root + "/sub/deep/leaf.md", "leaf");
    link("sub/doc.md", root + "/inside-link.md");            // relative, stays inside
    link("../doc.md", root + "/sub/deep/up.md");             // climbs, still inside
    link("sub", root + "/dir-link");                         // a folder link inside
    link("../secret.txt", root + "/escape.md");              // relative, leads out
    link(dir / "secret.txt", root + "/absolute.md");         // absolute, even to a file inside
    link(root + "/top.md", root + "/absolute-inside.md");    // absolute to a file inside
    link("../../secret.txt", root + "/sub/escape2.md");      // out from a sub-folder
    // Each link leads to the other, so the walk keeps splicing in a new name until its link count
    // passes kMaxLinks and it gives up with ELOOP.
    link("loop-b", root + "/loop-a");
    link("loop-a", root + "/loop-b");
    // For "sub/parent/top.md" the walk opens sub, reads this link and has "..", "top.md" left;
    // ".." drops sub, which leaves the root as the current folder. That is no escape, because a
    // folder was still on the stack.
    link("..", root + "/sub/parent");                        // the root itself, via a link
    // Nobody ever opens this pipe for writing, so a blocking open for reading would hang the test.
    EXPECT_EQ(::mkfifo((root + "/fifo.md").c_str(), 0644), 0);
  }
  static void link(const std::string& target, const std::string& at) {
    EXPECT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
  }
};

enum class Want { kRead, kEscape, kMissing, kNotRegular, kOtherError };

struct Case {
  const char* name;
  Want want;
  // Compared only for kRead; the other outcomes leave it at the default.
  const char* content = "";
};

// Escapes are judged by the route, not by where it ends: "absolute-inside.md" is refused although
// its target lies in the root. In "sub/../../secret.txt" the first ".." returns to the root and
// the second has nothing left to drop.
const Case kCases[] = {
    {"top.md", Want::kRead, "top"},
    {"sub/doc.md", Want::kRead, "doc"},
    {"sub/deep/leaf.md", Want::kRead, "leaf"},
    {"./sub//doc.md", Want::kRead, "doc"},
    {"sub/deep/../doc.md", Want::kRead, "doc"},
    {"inside-link.md", Want::kRead, "doc"},
    {"sub/deep/up.md", Want::kRead, "doc"},
    {"dir-link/deep/leaf.md", Want::kRead, "leaf"},
    {"sub/parent/top.md", Want::kRead, "top"},
    {"../secret.txt", Want::kEscape},
    {"sub/../../secret.txt", Want::kEscape},
    {"/etc/hostname", Want::kEscape},
    {"escape.md", Want::kEscape},
    {"sub/escape2.md", Want::kEscape},
    {"absolute.md", Want::kEscape},
    {"absolute-inside.md", Want::kEscape},
    {"missing.md", Want::kMissing},
    {"sub/missing/x.md", Want::kMissing},
    {"fifo.md", Want::kNotRegular},
    {"sub", Want::kNotRegular},
    {"top.md/x", Want::kOtherError},  // a file used as a folder
    {"loop-a", Want::kOtherError},
};

// The parameter becomes RootOptions::walk.
class RootTest : public ::testing::TestWithParam<bool> {};

TEST_P(RootTest, ReadsInsideAndRefusesEveryWayOut) {
  Tree t;
  auto root = Root::Open(t.root, {.walk = GetParam()});
  ASSERT_TRUE(root) << root.error().Text();
  EXPECT_EQ(root->Path(), t.root);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto got = root->ReadFile(c.name);
    switch (c.want) {
      case Want::kRead:
        ASSERT_TRUE(got) << got.error().Text();
        EXPECT_EQ(*got, c.content);
        break;
      case Want::kEscape:
        ASSERT_FALSE(got);
        EXPECT_TRUE(base::Is(got.error(), ErrEscapes)) << got.error().Text();
        // The message carries the name that was asked for, not the target of a link met on the
        // way.
        EXPECT_EQ(got.error().Text(), std::string("open ") + c.name + ": path escapes from parent");
        break;
      case Want::kMissing:
        ASSERT_FALSE(got);
        EXPECT_TRUE(IsNotExist(got.error())) << got.error().Text();
        break;
      case Want::kNotRegular:
        ASSERT_FALSE(got);
        EXPECT_TRUE(base::Is(got.error(), ErrNotRegular)) << got.error().Text();
        break;
      case Want::kOtherError:
        ASSERT_FALSE(got);
        EXPECT_FALSE(base::Is(got.error(), ErrEscapes)) << got.error().Text();
        // Still a system error with its number, such as ENOTDIR for "top.md/x" and ELOOP for the
        // link loop.
        EXPECT_NE(Errno(got.error()), 0) << got.error().Text();
        break;
    }
  }
}

TEST_P(RootTest, ReadFileStopsAtTheLimitAndOpenFileNamesThePath) {
  Tree t;
  auto root = Root::Open(t.root, {.walk = GetParam()});
  ASSERT_TRUE(root);
  // Reaching max is a success with shortened contents, not an error: "leaf" read with a limit of 2
  // gives "le".
  auto cut = root->ReadFile("sub/deep/leaf.md", 2);
  ASSERT_TRUE(cut);
  EXPECT_EQ(*cut, "le");
  auto f = root->OpenFile("sub/doc.md");
  ASSERT_TRUE(f) << f.error().Text();
  EXPECT_EQ(f->Path(), t.root + "/sub/doc.md");
}

// With false, Root still falls back to the walk where openat2 answers ENOSYS, so on such a system
// both runs take the same way.
INSTANTIATE_TEST_SUITE_P(KernelAndWalk, RootTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Walk" : "Openat2"; });

TEST(RootOpen, TheFolderItself) {
  Tree t;
  Tree::link(t.root, t.dir / "root-link");
  EXPECT_TRUE(Root::Open(t.dir / "root-link"));
  auto refused = Root::Open(t.dir / "root-link", {.no_follow = true});
  ASSERT_FALSE(refused);
  // O_NOFOLLOW keeps the open on the link itself, which O_DIRECTORY then rejects, hence ENOTDIR
  // and not ELOOP.
  EXPECT_EQ(Errno(refused.error()), ENOTDIR);
  auto file = Root::Open(t.root + "/top.md");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().Text(), "open " + t.root + "/top.md: not a directory");
  EXPECT_TRUE(IsNotExist(Root::Open(t.dir / "none").error()));
}

}  // namespace
}  // namespace vantle::fsx
