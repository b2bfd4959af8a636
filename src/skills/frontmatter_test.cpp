/*
 * Checks the frontmatter reader at two levels. The ParseFrontmatter tests feed text straight to
 * the parser, mostly from a table of input and expected fields. The FrontmatterFile tests write
 * real files into a temporary folder and cover what only reading from disk adds: the line and
 * length limits, and refusing whatever is not a regular file inside its folder.
 */
#include "skills/frontmatter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "fsx/dirs.h"
#include "fsx/testdir.h"

namespace vantle::skills {
namespace {

// Each row gives a text and both expected fields; an empty expectation means the key must not be
// picked up. Rows with a key after the closing fence, such as "name: late", show that the parser
// stops there, and the rows with odd quotes show that only a matching pair is removed.
TEST(ParseFrontmatter, Cases) {
  const struct {
    const char* label;
    std::string text;
    std::string name;
    std::string description;
  } cases[] = {
      {"no leading fence", "# Title\nname: x\ndescription: y\n", "", ""},
      {"fence not on the first line", "\n---\nname: x\n---\n", "", ""},
      {"plain", "---\nname: brand\ndescription: Brand voice rules.\n---\n# Body", "brand",
       "Brand voice rules."},
      {"fence with spaces around it", "  ---  \nname: a\n --- \nname: b\n", "a", ""},
      {"folded block joined by blanks",
       "---\nname: deck\ndescription: >\n  Makes slide decks\n  from an outline,\n\n  with notes.\n---\n",
       "deck", "Makes slide decks from an outline, with notes."},
      {"literal strip block stops at an unindented line",
       "---\ndescription: |-\n\tfirst\n  second\nname: after\n---\n", "after", "first second"},
      {"block stops at the closing fence", "---\ndescription: |\n  one\n---\nname: late\n", "",
       "one"},
      {"single-quoted name", "---\nname: 'deck-tools'\n---\n", "deck-tools", ""},
      {"double-quoted name, no escapes", "---\nname: \"a\\nb\"\n---\n", "a\\nb", ""},
      {"mismatched quotes stay", "---\nname: 'x\"\n---\n", "'x\"", ""},
      {"one quote stays", "---\nname: \"\n---\n", "\"", ""},
      {"later key replaces earlier", "---\nname: one\nname: two\n---\n", "two", ""},
      {"indented key does not count", "---\n name: x\nname : y\n---\n", "", ""},
      {"other keys and case ignored", "---\nName: X\ntitle: t\nname: ok\n---\n", "ok", ""},
      {"first colon splits", "---\ndescription: a: b\n---\n", "", "a: b"},
      {"CRLF lines", "---\r\nname: win\r\ndescription: >\r\n  two\r\n  words\r\n---\r\n",
       "win", "two words"},
      {"white space and controls collapse", "---\ndescription:  a\tb\x01 c\xC2\x85" "d  \n---\n",
       "", "a b c d"},
      {"name kept as found", "---\nname: My Skill\n---\n", "My Skill", ""},
      {"no closing fence reads to the end", "---\nname: open\n", "open", ""},
  };
  for (const auto& c : cases) {
    // Puts the row's label into any failure message, as all rows share the same two checks.
    SCOPED_TRACE(c.label);
    const Frontmatter fm = parseFrontmatter(c.text);
    EXPECT_EQ(fm.name, c.name);
    EXPECT_EQ(fm.description, c.description);
  }
}

// Mixes 2-byte and 1-byte characters so that a cut by bytes would show: 1000 "é" and 1000 "x" are
// 2000 characters in 3000 bytes, and the cut leaves all the "é" and 24 "x".
TEST(ParseFrontmatter, LongDescriptionIsCutByCharacters) {
  std::string desc;
  for (int i = 0; i < 1000; ++i) desc += "é";  // 2 bytes each
  desc += std::string(1000, 'x');
  const Frontmatter fm = parseFrontmatter("---\ndescription: " + desc + "\n---\n");
  // 1024 characters kept plus the one "…".
  EXPECT_EQ(base::utf8::Count(fm.description), 1025u);
  EXPECT_EQ(fm.description, std::string(base::utf8::CutChars(desc, 1024)) + "…");

  // Exactly at the limit nothing is cut and no "…" is added.
  const std::string exact(1024, 'y');
  EXPECT_EQ(parseFrontmatter("---\ndescription: " + exact + "\n---\n").description, exact);
}

class FrontmatterFile : public ::testing::Test {
 protected:
  fsx::TestDir dir;
  // Makes the folder but not the SKILL.md, so that each test can put a file, FIFO, link or folder
  // there.
  std::string path(const std::string& folder) {
    EXPECT_TRUE(fsx::MkdirAll(dir / folder, 0755));
    return dir / (folder + "/SKILL.md");
  }
};

TEST_F(FrontmatterFile, ReadsTheHead) {
  const std::string p = path("a");
  fsx::TestDir::Write(p, "---\nname: a-skill\ndescription: >\n  folded\n  text\n---\nbody\n");
  const Frontmatter fm = frontmatter(p);
  EXPECT_EQ(fm.name, "a-skill");
  EXPECT_EQ(fm.description, "folded text");
}

TEST_F(FrontmatterFile, OnlyTheFirst200Lines) {
  std::string text = "---\nname: early\n";
  for (int i = 3; i <= 200; ++i) text += "filler: " + std::to_string(i) + "\n";
  text += "description: too late\n---\n";  // lines 201 and 202
  const std::string p = path("long");
  fsx::TestDir::Write(p, text);
  const Frontmatter fm = frontmatter(p);
  EXPECT_EQ(fm.name, "early");
  EXPECT_EQ(fm.description, "");
  // The same text parsed whole does see the late key.
  EXPECT_EQ(parseFrontmatter(text).description, "too late");
}

// The later "name: y" would replace x if the reading ran on past the fence, since a later key
// wins.
TEST_F(FrontmatterFile, StopsAtTheClosingFence) {
  const std::string p = path("fence");
  fsx::TestDir::Write(p, "---\nname: x\n---\n---\nname: y\n");
  EXPECT_EQ(frontmatter(p).name, "x");
}

// The 70000 bytes exceed the 64 KiB line limit, so the name before that line survives and the
// description after it is not reached.
TEST_F(FrontmatterFile, AnOverlongLineEndsTheReading) {
  const std::string p = path("wide");
  fsx::TestDir::Write(p, "---\nname: kept\ntitle: " + std::string(70000, 'z') +
                             "\ndescription: lost\n---\n");
  const Frontmatter fm = frontmatter(p);
  EXPECT_EQ(fm.name, "kept");
  EXPECT_EQ(fm.description, "");
}

// Every case expects an empty name, the same answer as for a file without frontmatter.
TEST_F(FrontmatterFile, NothingFromWhatIsNotARegularFileInsideItsFolder) {
  const std::string fifo = path("fifo");
  // No process opens the other end, so a plain blocking open for reading would hang the test here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const Frontmatter fromFifo = frontmatter(fifo);  // must not block
  EXPECT_EQ(fromFifo.name, "");

  fsx::TestDir::Write(dir / "outside.md", "---\nname: outside\n---\n");
  const std::string link = path("link");
  // The link sits inside its folder but its target lies one level above, outside the confined
  // root.
  ASSERT_EQ(::symlink((dir / "outside.md").c_str(), link.c_str()), 0);
  EXPECT_EQ(frontmatter(link).name, "");

  // Neither the folder nor the file exists here.
  EXPECT_EQ(frontmatter(dir / "missing/SKILL.md").name, "");
  ASSERT_TRUE(fsx::MkdirAll(path("folder") , 0755));  // SKILL.md is itself a folder
  EXPECT_EQ(frontmatter(path("folder")).name, "");
}

}  // namespace
}  // namespace vantle::skills
