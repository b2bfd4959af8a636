/*
 * Saves files through ReplaceFile in throwaway folders and checks what is then on disk: the
 * content, the permission bits, links that are still links, and the exact set of names in the
 * folder. Comparing the whole set is what would reveal a temporary left behind. Some tests change
 * state that belongs to the whole process, such as the file-size limit and the handling of a
 * signal, and restore it before they judge the save.
 */
#include "desktop/dialogs/replace_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace vantle::desktop::dialogs {
namespace {

namespace fs = std::filesystem;

class ReplaceFolder {
 public:
  ReplaceFolder() {
    // mkdtemp writes the final name over the X's, so it gets the string's own buffer; path_ then
    // copies the finished name.
    std::string tmpl = (fs::temp_directory_path() / "vantle-replace-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~ReplaceFolder() {
    // With ec a failed removal is reported and not thrown; an exception leaving a destructor would
    // end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string At(const std::string& name) const { return path_ + "/" + name; }
  std::string Read(const std::string& name) const {
    std::ifstream in(At(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The mode is set by chmod once the temporary stream has closed the file, so the mask takes no
  // bits off it and a read-only mode such as 0444 does not hinder the writing.
  void Write(const std::string& name, const std::string& text, mode_t mode = 0644) const {
    std::ofstream(At(name), std::ios::binary) << text;
    ::chmod(At(name).c_str(), mode);
  }
  // Names that begin with a dot are listed too, so a hidden temporary would show up here.
  std::set<std::string> Entries() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.insert(e.path().filename().string());
    return out;
  }
  mode_t Mode(const std::string& name) const {
    struct stat st {};
    ::stat(At(name).c_str(), &st);
    // A file that cannot be examined gives 0, because st starts zeroed.
    return st.st_mode & 07777;
  }

 private:
  std::string path_;
};

TEST(ReplaceFileTest, CreatesAndReplacesWholeFiles) {
  ReplaceFolder f;
  ASSERT_TRUE(ReplaceFile(f.At("new.svg"), "<svg/>"));
  EXPECT_EQ(f.Read("new.svg"), "<svg/>");
  // A new file gets the default permissions less the file-creation mask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a mask of 022 this expects 0644. The mask can only be read by setting it, hence the two
  // calls above.
  EXPECT_EQ(f.Mode("new.svg"), 0666 & ~mask);

  // The old text is longer than the new one, so a leftover tail would show, and 0600 differs from
  // the 0644 a new file would get under a mask of 022.
  f.Write("kept.txt", "a much longer old content", 0600);
  ASSERT_TRUE(ReplaceFile(f.At("kept.txt"), "short"));
  EXPECT_EQ(f.Read("kept.txt"), "short");
  EXPECT_EQ(f.Mode("kept.txt"), 0600u);
  EXPECT_EQ(f.Entries(), (std::set<std::string>{"new.svg", "kept.txt"}));
}

TEST(ReplaceFileTest, FollowsSymbolicLinks) {
  ReplaceFolder f;
  ::mkdir(f.At("real").c_str(), 0755);
  f.Write("real/target.png", "old");
  // A relative link, and a link to that link.
  fs::create_symlink("real/target.png", f.At("link.png"));
  // This link holds an absolute path and the inner one a relative path, so both ways of following
  // are taken. The relative target is joined to the folder that link.png lies in.
  fs::create_symlink(f.At("link.png"), f.At("outer.png"));
  ASSERT_TRUE(ReplaceFile(f.At("outer.png"), "new"));
  EXPECT_EQ(f.Read("real/target.png"), "new");
  EXPECT_TRUE(fs::is_symlink(f.At("link.png")));
  EXPECT_TRUE(fs::is_symlink(f.At("outer.png")));
  // The temporary lived beside the target, and is gone.
  EXPECT_EQ(f.Entries(), (std::set<std::string>{"real", "link.png", "outer.png"}));

  // A link to a file not there yet creates that file.
  fs::create_symlink("real/later.png", f.At("dangling.png"));
  ASSERT_TRUE(ReplaceFile(f.At("dangling.png"), "made"));
  EXPECT_EQ(f.Read("real/later.png"), "made");
  EXPECT_TRUE(fs::is_symlink(f.At("dangling.png")));
}

TEST(ReplaceFileTest, FailuresLeaveTheOldFileAndNoTemporary) {
  ReplaceFolder f;
  ::mkdir(f.At("dir").c_str(), 0755);
  // A link can be made before its target exists. Following this pair goes back and forth until the
  // hop limit gives ELOOP.
  fs::create_symlink("loop-b", f.At("loop-a"));
  fs::create_symlink("loop-a", f.At("loop-b"));
  struct Case {
    std::string path, want;
  };
  // The three fail at different points: when the replacement is begun, at the check for a
  // directory, and while links are still being followed.
  const Case cases[] = {
      {f.At("missing/x.png"), "no such file or directory"},
      {f.At("dir"), "is a directory"},
      {f.At("loop-a"), "too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    auto st = ReplaceFile(c.path, "bytes");
    ASSERT_FALSE(st) << c.path;
    EXPECT_EQ(st.error().Text(), c.want) << c.path;
  }
  EXPECT_EQ(f.Entries(), (std::set<std::string>{"dir", "loop-a", "loop-b"}));
  EXPECT_TRUE(fs::is_empty(f.At("dir")));
}

TEST(ReplaceFileTest, AWriteCutShortKeepsTheOldContent) {
  ReplaceFolder f;
  f.Write("photo.png", "the picture the user kept");
  // The file-size limit makes the write fail part way (EFBIG instead of the signal).
  struct sigaction ignore {}, old_action {};
  // The default action of SIGXFSZ ends the process, which would take the whole test program down.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Only the soft limit is lowered, since an unprivileged process could not raise a lowered hard
  // limit again.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto st = ReplaceFile(f.At("photo.png"), std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);

  // Checked only after the limit and the signal are restored: a failing ASSERT returns from the
  // test, and the small limit would then stay in force for later tests.
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "file too large");
  EXPECT_EQ(f.Read("photo.png"), "the picture the user kept");
  EXPECT_EQ(f.Entries(), std::set<std::string>{"photo.png"});
}

TEST(ReplaceFileTest, PermissionsDecideAsWritingInPlaceWould) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write every file";
  ReplaceFolder f;
  // A file the user may not write is not replaced, though its folder would allow the rename.
  f.Write("locked.txt", "old", 0444);
  auto st = ReplaceFile(f.At("locked.txt"), "new");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "permission denied");
  EXPECT_EQ(f.Read("locked.txt"), "old");
  // A writable file in a folder that takes no new file is written in place.
  ::mkdir(f.At("shut").c_str(), 0755);
  f.Write("shut/open.txt", "old", 0644);
  ::chmod(f.At("shut").c_str(), 0555);
  // The folder's 0555 allows no temporary, so the save falls back to truncating the file itself,
  // which needs write permission on the file alone.
  EXPECT_TRUE(ReplaceFile(f.At("shut/open.txt"), "new"));
  EXPECT_EQ(f.Read("shut/open.txt"), "new");
  // No file exists here to overwrite, so the fallback does not apply. The folder's bits are put
  // back afterwards because the cleanup could not delete entries from a folder without write
  // permission.
  EXPECT_FALSE(ReplaceFile(f.At("shut/other.txt"), "new"));
  ::chmod(f.At("shut").c_str(), 0755);
}

}  // namespace
}  // namespace vantle::desktop::dialogs
