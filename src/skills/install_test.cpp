/*
 * Runs installs and removals through Manager on a fresh skills folder, then compares the returned
 * entry or the whole error text with what is left on disk. In-memory file sets come first, with
 * naming, limits, replacement and failed renames; ZIP archives, source paths, the folder search
 * and removal follow. Since the exact list of names in the skills folder is compared, a staging or
 * backup folder left behind fails a test even when the call itself returned the right result.
 */
#include "skills/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fsx/dirs.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "fsx/testdir.h"
#include "platform/zip/zip_testing.h"
#include "skills/manager.h"
#include "skills/skills_testing.h"

namespace vantle::skills {
namespace {

using fsx::TestDir;
using testing::SkillsDir;
using zip::testing::MakeZip;

// Builds a SKILL.md whose frontmatter leaves out each key given as empty. md("") therefore has no
// name, which makes an install take it from the folder or from the fallback.
std::string md(std::string_view name, std::string_view desc = "") {
  std::string t = "---\n";
  if (!name.empty()) t += "name: " + std::string(name) + "\n";
  if (!desc.empty()) t += "description: " + std::string(desc) + "\n";
  return t + "---\n# Skill\n";
}

// The names in the user skills folder, the lock file left out.
std::vector<std::string> installed(const SkillsDir& s) {
  std::vector<std::string> out;
  for (const std::string& n : s.home.Names("skills")) {
    // Only this exact name is dropped, so a leftover folder starting with ".install-" still shows
    // up in the comparisons.
    if (n != ".install.lock") out.push_back(n);
  }
  return out;
}

using Names = std::vector<std::string>;

// The rows show where a name comes from: the frontmatter in lower case first, then the folder that
// holds SKILL.md, then the fallback without its extension. "Deck-Tools" inside brand/ installs as
// deck-tools, while the same folder without a name installs as brand.
TEST(InstallFiles, NamesChecksAndPublishes) {
  const struct {
    std::string label;
    // Checked in byte order, so "Notes.md" comes before "notes.md", and "a/b.md" (0x2F) before
    // "a\b.md" (0x5C). The later path of a pair is the one the error names, in the spelling it
    // arrived with.
    Files files;
    std::string fallback;
    std::string name;       // installed name; empty when the install fails
    // Top-level names only: refs/colors.md appears as refs.
    Names tree;             // files of the installed skill
    std::string err;        // the whole error text
  } cases[] = {
      {"root below a README",
       {{"README.md", "top"}, {"brand/SKILL.md", md("")}, {"brand/refs/colors.md", "c"}},
       "", "brand", {"SKILL.md", "refs"}, ""},
      {"frontmatter names it", {{"brand/SKILL.md", md("Deck-Tools", "Decks.")}}, "", "deck-tools",
       {"SKILL.md"}, ""},
      {"two skills",
       {{"b/SKILL.md", md("b")}, {"a/SKILL.md", md("a")}}, "", "", {},
       "invalid skill: 2 skills found (a, b); install one folder at a time"},
      {"the top one wins", {{"SKILL.md", md("top")}, {"x/SKILL.md", md("x")}}, "", "top",
       {"SKILL.md", "x"}, ""},
      {"duplicate by letter case", {{"SKILL.md", md("d")}, {"Notes.md", "1"}, {"notes.md", "2"}},
       "", "", {}, "invalid skill: duplicate path \"notes.md\""},
      {"duplicate once cleaned", {{"SKILL.md", md("d")}, {"a/b.md", "1"}, {"a\\b.md", "2"}},
       "", "", {}, "invalid skill: duplicate path \"a\\\\b.md\""},
      {"absolute path", {{"SKILL.md", md("u")}, {"/etc/x.md", "x"}}, "", "", {},
       "invalid skill: unsafe path \"/etc/x.md\""},
      {"climbing path", {{"SKILL.md", md("u")}, {"../x.md", "x"}}, "", "", {},
       "invalid skill: unsafe path \"../x.md\""},
      {"empty part", {{"SKILL.md", md("u")}, {"a//x.md", "x"}}, "", "", {},
       "invalid skill: unsafe path \"a//x.md\""},
      {"device name", {{"SKILL.md", md("u")}, {"docs/aux.txt", "x"}}, "", "", {},
       "invalid skill: unsafe path \"docs/aux.txt\""},
      {".git and node_modules left out",
       {{"SKILL.md", md("clean")}, {".git/config", "x"}, {"node_modules/a/index.js", "x"},
        {"__MACOSX/._SKILL.md", "x"}, {"docs/.DS_Store", "x"}, {"docs/a.md", "a"}},
       "", "clean", {"SKILL.md", "docs"}, ""},
      {"SKILL.md at the limit", {{"SKILL.md", md("big") + std::string(262144 - md("big").size(), 'x')}},
       "", "big", {"SKILL.md"}, ""},
      {"SKILL.md over the limit",
       {{"SKILL.md", md("big") + std::string(262145 - md("big").size(), 'x')}}, "", "", {},
       "invalid skill: SKILL.md is over 256 KB"},
      {"a zero byte", {{"SKILL.md", md("z") + std::string(1, '\0')}}, "", "", {},
       "invalid skill: SKILL.md must be a text (Markdown) file"},
      {"bad UTF-8", {{"SKILL.md", md("z") + "\xff"}}, "", "", {},
       "invalid skill: SKILL.md must be a text (Markdown) file"},
      {"My Skill", {{"SKILL.md", md("My Skill")}}, "", "", {},
       "invalid skill: name \"my skill\" needs a portable lowercase name without trailing dots or "
       "reserved device names"},
      {"vantle", {{"SKILL.md", md("vantle")}}, "", "", {},
       "invalid skill: \"vantle\" is Vantle's own skill; pick another name"},
      {"review", {{"SKILL.md", md("review")}}, "", "", {},
       "invalid skill: \"review\" is Vantle's own skill; pick another name"},
      {"fallback without extension", {{"SKILL.md", md("")}}, "brand-voice.md", "brand-voice",
       {"SKILL.md"}, ""},
      {"fallback SKILL.md is no name", {{"SKILL.md", md("")}}, "SKILL.md", "", {},
       "invalid skill: give the skill a name in its SKILL.md frontmatter (name: my-skill)"},
      {"no SKILL.md", {{"readme.md", "x"}}, "x", "", {}, "invalid skill: no SKILL.md found"},
  };
  // The two size rows pad SKILL.md so that frontmatter and filler together make exactly 262144
  // bytes, which installs, and 262145, which does not.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new skills folder for each row, so no row can meet a name that an earlier one installed.
    SkillsDir s;
    const Manager m(s.dir);
    auto e = m.InstallFiles(c.files, c.fallback, false);
    if (!c.err.empty()) {
      ASSERT_FALSE(e);
      EXPECT_EQ(e.error().Text(), c.err);
      EXPECT_TRUE(base::Is(e.error(), ErrSkillInvalid));
      // A refused install may not have created the skills folder; making it here gives the listing
      // something to read.
      if (fsx::MkdirAll(s.dir, 0755)) {
        EXPECT_EQ(installed(s), Names{});  // nothing staged is left
      }
      continue;
    }
    ASSERT_TRUE(e) << e.error().Text();
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->id, "vantle:" + c.name);
    EXPECT_EQ(e->source, "vantle");
    EXPECT_EQ(e->dir, s.dir + "/" + c.name);
    EXPECT_EQ(installed(s), Names{c.name});
    EXPECT_EQ(s.home.Names("skills/" + c.name), c.tree);
  }
}

TEST(CheckFiles, CleansAndLeavesOut) {
  // The backslash path comes back under its cleaned key, docs/a.md, and the node_modules file is
  // absent without an error.
  auto checked = CheckFiles({{"SKILL.md", "s"}, {"docs\\a.md", "a"}, {"node_modules/x.js", "x"}});
  ASSERT_TRUE(checked) << checked.error().Text();
  EXPECT_EQ(*checked, (Files{{"SKILL.md", "s"}, {"docs/a.md", "a"}}));
  // Resolved, this path would be b.md and stay inside the skill, yet it is refused: ".." is
  // rejected and not worked out.
  auto unsafe = CheckFiles({{"a/../b.md", "x"}});
  ASSERT_FALSE(unsafe);
  EXPECT_TRUE(base::Is(unsafe.error(), ErrSkillInvalid));
}

TEST(InstallFiles, CountsAndSizesEveryFile) {
  Files many{{"SKILL.md", md("many")}};
  // Together with SKILL.md this makes 501 files, one more than MaxSkillFiles.
  for (int i = 0; i < 500; ++i) many["f" + std::to_string(i) + ".md"] = "x";
  SkillsDir s;
  const Manager m(s.dir);
  auto e = m.InstallFiles(many, "", false);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().Text(), "invalid skill: more than 500 files");

  // Left-out files count towards the 20 MiB all the same.
  Files big{{"SKILL.md", md("big")}, {".git/pack", std::string(20 << 20, 'x')}};
  // The .git/pack entry is exactly 20 << 20 = 20971520 bytes, which is the limit itself; the few
  // bytes of SKILL.md carry the sum over it.
  e = m.InstallFiles(big, "", false);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().Text(), "invalid skill: over 20 MB");
}

TEST(InstallFiles, ModesAndDescription) {
  SkillsDir s;
  const Manager m(s.dir);
  // The folders a and a/b are not entries of the set; the install has to create them for c.md.
  auto e = m.InstallFiles({{"SKILL.md", md("deck", "Slide decks.")}, {"a/b/c.md", "c"}}, "", false);
  ASSERT_TRUE(e) << e.error().Text();
  EXPECT_EQ(e->description, "Slide decks.");
  EXPECT_EQ(TestDir::Mode(s.dir + "/deck"), 0755);
  EXPECT_EQ(TestDir::Mode(s.dir + "/deck/a/b"), 0755);
  // Only the owner's read and write bits are compared; the bits for group and others are left
  // open.
  EXPECT_EQ(TestDir::Mode(s.dir + "/deck/SKILL.md") & 0600, 0600);
  EXPECT_EQ(TestDir::Read(s.dir + "/deck/a/b/c.md"), "c");
  EXPECT_EQ(TestDir::Mode(s.dir + "/.install.lock"), 0600);
  // The catalog sees the new skill at once.
  EXPECT_TRUE(Find(m.Catalog(), "vantle:deck"));
}

TEST(InstallFiles, ReplaceSwapsAndDropsTheBackup) {
  SkillsDir s;
  const Manager m(s.dir);
  ASSERT_TRUE(m.InstallFiles({{"SKILL.md", md("x")}, {"old.md", "old"}}, "", false));
  auto again = m.InstallFiles({{"SKILL.md", md("x")}, {"new.md", "new"}}, "", false);
  ASSERT_FALSE(again);
  EXPECT_TRUE(base::Is(again.error(), ErrSkillExists));
  EXPECT_EQ(again.error().Text(), "a skill with this name already exists: x");
  // The refused install left the first version as it was, without new.md.
  EXPECT_EQ(s.home.Names("skills/x"), (Names{"SKILL.md", "old.md"}));

  ASSERT_TRUE(m.InstallFiles({{"SKILL.md", md("x")}, {"new.md", "new"}}, "", true));
  // A replacement swaps the whole folder and does not merge: old.md of the first version is gone.
  EXPECT_EQ(s.home.Names("skills/x"), (Names{"SKILL.md", "new.md"}));
  EXPECT_EQ(installed(s), Names{"x"});  // no ".old", no staging
}

TEST(InstallFiles, AFailedPublishRestoresTheOldSkill) {
  SkillsDir s;
  // Installed with the default rename, so the counters below see only the renames of the
  // replacement.
  ASSERT_TRUE(Manager(s.dir).InstallFiles({{"SKILL.md", md("x")}, {"old.md", "old"}}, "", false));
  // A fixed error text, so the expected messages do not depend on the temporary folder names.
  const base::Error refused = fsx::PathError("rename", "staging", EIO);

  // The second rename (staging → final) fails: the backup goes back.
  int calls = 0;
  // A replacement renames in a fixed order: the old skill to its backup, staging to the final path
  // and, when that fails, the backup to the final path again. Refusing call 2 alone lets the third
  // run for real, which is why calls ends at 3.
  const Manager one(s.dir, {.rename = [&](std::string_view from, std::string_view to) -> base::Status {
                              ++calls;
                              if (calls == 2) return base::Fail(refused);
                              return ::rename(std::string(from).c_str(), std::string(to).c_str()) == 0
                                         ? base::Ok()
                                         : base::Status(base::Fail(fsx::PathError("rename", from, errno)));
                            }});
  auto e = one.InstallFiles({{"SKILL.md", md("x")}, {"new.md", "new"}}, "", true);
  ASSERT_FALSE(e);
  // The error tells of the failed publish alone; a restore that worked is not mentioned.
  EXPECT_EQ(e.error().Text(), "install x: rename staging: input/output error");
  EXPECT_EQ(calls, 3);
  // The old version is back under its own name, with nothing of the new one mixed in.
  EXPECT_EQ(s.home.Names("skills/x"), (Names{"SKILL.md", "old.md"}));
  EXPECT_EQ(installed(s), Names{"x"});

  // Both the publish and the restore fail: the error names the backup, which stays.
  calls = 0;
  std::string backup;
  // Call 1 really moves the old skill aside; each later call is refused, so the publish and the
  // restore both fail.
  const Manager two(s.dir, {.rename = [&](std::string_view from, std::string_view to) -> base::Status {
                              if (++calls == 1) {
                                // The install picks the backup's name itself, so it is noted here
                                // to build the expected error text.
                                backup = std::string(to);
                                ::rename(std::string(from).c_str(), backup.c_str());
                                return base::Ok();
                              }
                              return base::Fail(refused);
                            }});
  e = two.InstallFiles({{"SKILL.md", md("x")}, {"new.md", "new"}}, "", true);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().Text(), "install x: rename staging: input/output error\nrestore failed; "
                              "previous skill preserved at " + backup + ": rename staging: input/output error");
  EXPECT_TRUE(backup.starts_with(s.dir + "/.install-") && backup.ends_with(".old")) << backup;
  // The backup is the only copy of the old skill at this point, so its content is checked as well
  // as its name.
  EXPECT_EQ(TestDir::Read(backup + "/old.md"), "old");
  EXPECT_EQ(installed(s), Names{fsx::Base(backup)});  // staging gone, backup kept
}

// Readers look at the published folder while installs replace it: a folder they find at the
// skill's path is always whole. (Between the two renames of a replacement it may be absent.)
TEST(InstallFiles, ReadersNeverSeeAHalfWrittenSkill) {
  SkillsDir s;
  const Manager m(s.dir);
  constexpr int kFiles = 20;
  // Each version writes the same text, such as "v7", into all 20 documents. A reader that finds
  // two different texts, an empty one or a missing file has therefore met a folder that is not
  // whole.
  const auto version = [](int v) {
    Files f{{"SKILL.md", md("live", "v" + std::to_string(v))}};
    for (int i = 0; i < kFiles; ++i) f["doc" + std::to_string(i) + ".md"] = "v" + std::to_string(v);
    return f;
  };
  ASSERT_TRUE(m.InstallFiles(version(0), "", false));
  const std::string final = s.dir + "/live";
  std::atomic<bool> done{false};
  int torn = 0, whole = 0;
  std::thread reader([&] {
    auto look = [&] {
      // The open descriptor pins one folder: the openat calls below keep reading that same folder
      // even when a rename moves it away, so two versions cannot be mixed by the path changing its
      // meaning.
      const int dfd = ::open(final.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      // Absent between the two renames of a replacement, which is allowed and counts as neither
      // whole nor torn.
      if (dfd < 0) return;
      std::string seen;
      bool complete = true;
      for (int i = 0; i < kFiles && complete; ++i) {
        const int fd = ::openat(dfd, ("doc" + std::to_string(i) + ".md").c_str(), O_RDONLY);
        if (fd < 0) {
          complete = false;
          break;
        }
        char buf[32];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        const std::string text(buf, n > 0 ? static_cast<size_t>(n) : 0);
        // The first document sets the version that the other 19 must match.
        if (seen.empty()) seen = text;
        complete = !text.empty() && text == seen;
      }
      struct stat a{}, b{};
      // An incomplete look counts against the install only when the path still leads to the inode
      // that was opened. A replaced folder loses its files while its backup is deleted, and a
      // reader still holding it may rightly see that.
      const bool stillThere = ::fstat(dfd, &a) == 0 && ::stat(final.c_str(), &b) == 0 &&
                              a.st_ino == b.st_ino;
      ::close(dfd);
      if (complete) ++whole;
      else if (stillThere) ++torn;  // a partial folder that is still the published one
    };
    while (!done) look();
    // One more look once the last install is finished, so whole is above zero even when the thread
    // started late.
    look();
  });
  for (int v = 1; v <= 30; ++v) ASSERT_TRUE(m.InstallFiles(version(v), "", true));
  done = true;
  // torn and whole are plain integers written by the reader thread, so they may be read only after
  // the join.
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_GT(whole, 0);
}

TEST(InstallZip, TakesRegularEntriesOnly) {
  SkillsDir s;
  const Manager m(s.dir);
  // The modes are Unix file modes in octal: 040755 is a folder, 0120777 a symbolic link and 010644
  // a FIFO. The link and the FIFO are left out without failing the install.
  const std::string ok = MakeZip({
      {.name = "pack/", .data = "", .mode = 040755},
      {.name = "pack/SKILL.md", .data = md("")},
      {.name = "pack/docs/a.md", .data = "a", .deflate = false},
      {.name = "pack/link.md", .data = "/etc/passwd", .mode = 0120777},
      {.name = "pack/fifo", .data = "", .mode = 010644},
  });
  auto e = m.InstallZip(ok, "upload.zip", false);
  ASSERT_TRUE(e) << e.error().Text();
  // SKILL.md has no name here, so its folder inside the archive decides, ahead of the upload's
  // file name.
  EXPECT_EQ(e->name, "pack");
  EXPECT_EQ(s.home.Names("skills/pack"), (Names{"SKILL.md", "docs"}));

  // A symbolic link named SKILL.md is dropped like other links, which leaves no SKILL.md at all.
  // The entry that declares 1024 bytes but holds 30 MB is still caught, so the limit does not rest
  // on the declared size. The name with a NUL is built with its length, 8, because a plain C
  // string would end at "a.md".
  const struct {
    std::string label;
    std::string bytes;
    std::string err;
  } cases[] = {
      {"not a zip", "PK but not really", "invalid skill: not a zip archive: Not a zip archive"},
      {"a climbing entry", MakeZip({{.name = "SKILL.md", .data = md("z")}, {.name = "../x.md", .data = "x"}}),
       "invalid skill: unsafe path \"../x.md\""},
      {"SKILL.md as a symbolic link",
       MakeZip({{.name = "SKILL.md", .data = "/etc/passwd", .mode = 0120777}, {.name = "a.md", .data = "a"}}),
       "invalid skill: no SKILL.md found"},
      {"declares 1 KB, holds 30 MB",
       MakeZip({{.name = "SKILL.md", .data = md("z")},
                {.name = "bomb.md", .data = std::string(30 << 20, 'x'), .declared = 1024}}),
       "invalid skill: over 20 MB"},
      {"encrypted", MakeZip({{.name = "SKILL.md", .data = md("z"), .encrypted = true}}),
       "read SKILL.md: No password provided"},
      {"a NUL in a name",
       MakeZip({{.name = "SKILL.md", .data = md("z")}, {.name = std::string("a.md\0.sh", 8), .data = "x"}}),
       R"(read entry 1: entry "a.md\x00.sh": name contains a NUL byte)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = m.InstallZip(c.bytes, "z.zip", false);
    ASSERT_FALSE(r);
    // Only the text is compared: the encrypted entry and the NUL name fail while the archive is
    // read, and their errors do not start with "invalid skill".
    EXPECT_EQ(r.error().Text(), c.err);
  }
  // All rows share one skills folder, so this shows that none of the refused archives left
  // anything next to pack.
  EXPECT_EQ(installed(s), Names{"pack"});
}

// A source folder: a skill inside, links in and out of it, and --path.
struct Source {
  TestDir tmp;
  // One level below tmp, so a link to tmp leads out of the source.
  std::string dir = tmp / "src";
  void write(const std::string& rel, std::string_view text) {
    const std::string path = dir + "/" + rel;
    // Creates the parent folders first: for "one/brand/SKILL.md" that is everything up to the last
    // slash.
    EXPECT_TRUE(fsx::MkdirAll(path.substr(0, path.rfind('/')), 0755));
    TestDir::Write(path, text);
  }
};

TEST(InstallPath, Folders) {
  Source src;
  src.write("one/brand/SKILL.md", md(""));
  src.write("one/brand/docs/a.md", "a");
  src.write("two/a/SKILL.md", md("a"));
  src.write("two/b/SKILL.md", md("b"));
  // Must not be counted: the search in two has to report 2 skills, a and b, not 3.
  src.write("two/.git/SKILL.md", md("hidden"));
  src.write("flat/SKILL.md", md("flat"));
  src.write("flat/.git/config", "x");
  src.write("secret.md", "outside");
  // The target lies inside src but outside flat; the last check of this test expects the link to
  // be missing from the installed skill.
  ASSERT_EQ(::symlink((src.dir + "/secret.md").c_str(), (src.dir + "/flat/linked.md").c_str()), 0);
  // Its name looks like an ordinary folder of the source, so "--path out" can be refused only by
  // resolving the link, not by reading the text of the path.
  ASSERT_EQ(::symlink(src.tmp.Path().c_str(), (src.dir + "/out").c_str()), 0);

  // The path in sub is taken relative to the source. A folder without its own SKILL.md is searched
  // downwards, and a single hit is installed, as with one. The search does not go up:
  // one/brand/docs fails although its parent holds a SKILL.md.
  const struct {
    std::string sub;
    std::string source;  // below src.dir, "" for itself
    std::string name;
    std::string err;
  } cases[] = {
      {"", "flat", "flat", ""},
      {"flat", "", "flat", ""},
      {"one", "", "brand", ""},  // the one skill folder inside
      {"", "two", "",
       "the source holds 2 skills; pick one of these folders (--path on the command line):\n  a\n  b"},
      {"two/b", "", "b", ""},
      {"../x", "flat", "", "--path \"../x\" leaves the source"},
      {"/etc", "", "", "--path \"/etc\" leaves the source"},
      {"out", "", "", "--path \"out\" leaves the source"},
      {"nothing", "", "", "--path \"nothing\": lstat " + src.dir + "/nothing: no such file or directory"},
      {"", "one/brand/docs", "", "no SKILL.md in the source"},
      {"one/brand/docs", "", "", "no SKILL.md in one/brand/docs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " --path " + c.sub);
    SkillsDir s;
    const Manager m(s.dir);
    auto e = m.InstallPath(c.source.empty() ? src.dir : src.dir + "/" + c.source, c.sub, false);
    if (!c.err.empty()) {
      ASSERT_FALSE(e);
      EXPECT_EQ(e.error().Text(), c.err);
      continue;
    }
    ASSERT_TRUE(e) << e.error().Text();
    EXPECT_EQ(e->name, c.name);
  }
  // A link inside the source is passed over, never followed; .git is not entered.
  SkillsDir s;
  ASSERT_TRUE(Manager(s.dir).InstallPath(src.dir + "/flat", "", false));
  // Neither linked.md nor .git reached the installed folder, and neither made the install fail.
  EXPECT_EQ(s.home.Names("skills/flat"), Names{"SKILL.md"});
}

TEST(InstallPath, Files) {
  Source src;
  src.write("brand-voice.md", md(""));
  // The content is a valid SKILL.md, so the refusal comes from the file's extension.
  src.write("notes.txt", md("n"));
  // The extension is matched without regard to letter case, and the archive's name without it
  // becomes the skill's name, pack.
  src.write("pack.ZIP", MakeZip({{.name = "SKILL.md", .data = md("")}}));
  // A link given as the source itself is followed, unlike one met inside a source folder. The
  // skill takes the link's name, alias, and not that of its target.
  ASSERT_EQ(::symlink((src.dir + "/brand-voice.md").c_str(), (src.dir + "/alias.md").c_str()), 0);
  // The name ends in .md, so only the file type can refuse it. Opening a FIFO for reading normally
  // blocks until a writer comes, which would hang the test.
  ASSERT_EQ(::mkfifo((src.dir + "/pipe.md").c_str(), 0644), 0);
  const struct {
    std::string source;
    std::string sub;
    std::string name;
    std::string err;
  } cases[] = {
      {"brand-voice.md", "", "brand-voice", ""},
      {"alias.md", "", "alias", ""},
      {"pack.ZIP", "", "pack", ""},
      {"brand-voice.md", "x", "", "--path needs a folder, not brand-voice.md"},
      {"notes.txt", "", "", "invalid skill: notes.txt is not a SKILL.md, a .zip or a folder"},
      {"pipe.md", "", "", "invalid skill: pipe.md is not a SKILL.md, a .zip or a folder"},
      {"missing.md", "", "", "stat " + src.dir + "/missing.md: no such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    SkillsDir s;
    auto e = Manager(s.dir).InstallPath(src.dir + "/" + c.source, c.sub, false);
    if (!c.err.empty()) {
      ASSERT_FALSE(e);
      EXPECT_EQ(e.error().Text(), c.err);
      continue;
    }
    ASSERT_TRUE(e) << e.error().Text();
    EXPECT_EQ(e->name, c.name);
  }
  // A device is refused before anything is opened (reading /dev/zero would never end).
  SkillsDir s;
  auto dev = Manager(s.dir).InstallPath("/dev/zero", "", false);
  ASSERT_FALSE(dev);
  EXPECT_EQ(dev.error().Text(), "invalid skill: zero is not a SKILL.md, a .zip or a folder");
}

TEST(SkillFolders, SortedAndSkipping) {
  Source src;
  src.write("b/SKILL.md", "x");
  src.write("a/deep/SKILL.md", "x");
  src.write("SKILL.md", "x");
  src.write("node_modules/m/SKILL.md", "x");
  src.write("a/.git/SKILL.md", "x");
  // "." stands for the source itself and sorts before the letters. The folder a is not listed,
  // since only its subfolder deep holds a SKILL.md.
  EXPECT_EQ(SkillFolders(src.dir).value(), (Names{".", "a/deep", "b"}));
  // A missing folder counts as an unreadable part: the result is an empty list, not an error.
  EXPECT_EQ(SkillFolders(src.dir + "/missing").value(), Names{});
}

// The search for the skills of a source folder stays near the source and gives up on a tree
// far larger than any collection of skills, instead of walking it all.
TEST(SkillFolders, BoundedInDepthAndSize) {
  Source src;
  src.write("a/b/c/d/e/f/SKILL.md", "x");    // six folders down: found
  src.write("a/b/c/d/e/f/g/SKILL.md", "x");  // seven: beyond the search
  EXPECT_EQ(SkillFolders(src.dir).value(), Names{"a/b/c/d/e/f"});

  Source huge;
  huge.write("skills/one/SKILL.md", md("one"));
  huge.write("skills/two/SKILL.md", md("two"));
  const std::string many = huge.dir + "/many";
  ASSERT_TRUE(fsx::MkdirAll(many, 0755));
  // These files alone equal the limit of 50000; the folders many and skills and what lies in
  // skills take the count past it. They stay empty because only their number matters.
  for (size_t i = 0; i < maxSkillSearchEntries; ++i) {
    const int fd = ::open((many + "/" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  const std::string tooLarge =
      "the source is too large to search for skills (more than 50000 files and folders); pick "
      "the skill's folder (--path on the command line)";
  auto found = SkillFolders(huge.dir);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().Text(), tooLarge);
  SkillsDir s;
  auto e = Manager(s.dir).InstallPath(huge.dir, "", false);
  ASSERT_FALSE(e);
  // InstallPath hands on the search's error unchanged, so the hint about --path reaches the user
  // without a prefix in front.
  EXPECT_EQ(e.error().Text(), tooLarge);
  // Named with --path, the skill's folder installs as ever.
  EXPECT_TRUE(Manager(s.dir).InstallPath(huge.dir, "skills/one", false));
}

TEST(Remove, DeletesOnlyInstalledUserSkills) {
  SkillsDir s;
  const Manager m(s.dir);
  s.skill("review", "review");  // a user folder with a built-in's name
  s.skill("deck", "deck");
  TestDir outside;
  TestDir::Write(outside / "keep.md", "keep");
  // A link inside the skill that leads to a folder outside it; deleting the skill must take away
  // the link and leave the target's files alone.
  ASSERT_EQ(::symlink(outside.Path().c_str(), (s.dir + "/deck/out").c_str()), 0);
  // A folder without a SKILL.md is not an installed skill, so Remove has to leave it in place.
  ASSERT_TRUE(fsx::MkdirAll(s.dir + "/empty", 0755));

  // The names miss in different ways: "review" and "vantle" belong to built-in skills, "nope" does
  // not exist, "empty" has no SKILL.md and ".install.lock" is a file. "Deck" could reach deck on a
  // file system that ignores letter case, and "../deck" is a path and not a name.
  for (std::string_view name : {"review", "vantle", "nope", "empty", "Deck", "../deck", ".install.lock"}) {
    SCOPED_TRACE(name);
    auto st = m.Remove(name);
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), ErrSkillNotFound));
    EXPECT_EQ(st.error().Text(), "skill not found: " + std::string(name));
  }
  // None of the refused calls deleted anything, not even the user's own review folder.
  EXPECT_EQ(installed(s), (Names{"deck", "empty", "review"}));

  ASSERT_TRUE(m.Remove("deck"));
  EXPECT_EQ(installed(s), (Names{"empty", "review"}));
  EXPECT_EQ(TestDir::Read(outside / "keep.md"), "keep");  // the link was removed, not followed
}

}  // namespace
}  // namespace vantle::skills
