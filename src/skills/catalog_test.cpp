/*
 * Checks the catalog from outside, through Manager::Catalog, Find and Entry::Text, against a
 * temporary skills folder filled by each test. The listing tests fix which folders become entries,
 * under which names and in which order. The text tests then read entries after the listing, where
 * the file may be too long, gone or replaced by a link.
 */
#include "skills/catalog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/write.h"
#include "skills/manager.h"
#include "skills/skills_testing.h"

namespace vantle::skills {
namespace {

using testing::SkillsDir;

std::string text(const json::Value& v) { return json::Write(v).value(); }

// Comparing ids rather than names shows the order and the source of each entry, even where two
// share a name.
std::vector<std::string> ids(const std::vector<Entry>& list) {
  std::vector<std::string> out;
  for (const Entry& e : list) out.push_back(e.id);
  return out;
}

TEST(Catalog, BuiltInsWithoutASkillsFolder) {
  SkillsDir s;
  const auto list = NewManager(s.dir).Catalog();
  EXPECT_EQ(ids(list),
            (std::vector<std::string>{"builtin:copy", "builtin:responsive", "builtin:review"}));
  for (const Entry& e : list) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(e.source, "builtin");
    EXPECT_EQ(e.dir, "");
    EXPECT_FALSE(e.description.empty());
    auto text = e.Text();
    ASSERT_TRUE(text) << text.error().Text();
    // Ties the listed name to the text itself: the entry "copy" must begin with "---\nname:
    // copy\n".
    EXPECT_TRUE(text->starts_with("---\nname: " + e.name + "\n")) << *text;
  }
  EXPECT_EQ(builtinEntries().size(), 3u);
}

// One folder for each rule of the installed listing, so a change to the name rule, the taken names
// or the sort shows up in the expected ids.
TEST(Catalog, InstalledSkillsBesideTheBuiltIns) {
  SkillsDir s;
  s.skill("brand", "", "Brand voice.");             // no frontmatter name: the folder
  s.skill("deck", "Deck-Tools", "Slides.");         // lower-case form passes: kept as written
  s.skill("bad-name", "My Skill");                  // fails the rule: the folder
  s.skill("alias", "copy");                         // shares a built-in's name: both stay
  s.write("plain/SKILL.md", "# no frontmatter\n");  // folder name, no description
  s.skill("Review");                                // folder fails the name rule
  s.skill("review");                                // a built-in's name
  s.skill("vantle");                                // the guide's name
  s.skill(".install-x1");                           // a staging leftover
  s.write("empty/notes.md", "no SKILL.md");
  s.write("stray.md", "a file, not a folder");

  const auto list = NewManager(s.dir).Catalog();
  // Names sort by byte, so "Deck-Tools" comes before "bad-name", as capitals precede small
  // letters. Both "copy" entries are equal to the sort, and the installed one keeps its place
  // ahead of the built-in.
  EXPECT_EQ(ids(list), (std::vector<std::string>{"vantle:deck", "vantle:bad-name", "vantle:brand",
                                                 "vantle:alias", "builtin:copy", "vantle:plain",
                                                 "builtin:responsive", "builtin:review"}));
  const Entry deck = *Find(list, "vantle:deck");
  EXPECT_EQ(deck.name, "Deck-Tools");
  EXPECT_EQ(deck.description, "Slides.");
  EXPECT_EQ(deck.source, "vantle");
  EXPECT_EQ(deck.dir, s.dir + "/deck");
  EXPECT_EQ(Find(list, "vantle:bad-name")->name, "bad-name");
  EXPECT_EQ(Find(list, "vantle:alias")->name, "copy");
  // Find matches ids exactly and gives nothing here, since the folder "review" was left out for
  // sharing a built-in's name.
  EXPECT_FALSE(Find(list, "vantle:review"));
  EXPECT_FALSE(Find(list, "nope"));

  // Entry JSON: members in order, "description" only when there is one, "dir" always.
  EXPECT_EQ(text(Find(list, "vantle:plain")->ToJSON()),
            R"({"id":"vantle:plain","name":"plain","source":"vantle","dir":")" + s.dir +
                R"(/plain"})");
  // The description's wording is left open: only what stands before and after it is compared, so
  // the skill text can be edited without touching this test.
  const std::string copy = text(Find(list, "builtin:copy")->ToJSON());
  EXPECT_TRUE(copy.starts_with(R"({"id":"builtin:copy","name":"copy","description":")")) << copy;
  EXPECT_TRUE(copy.ends_with(R"(","source":"builtin","dir":""})")) << copy;
}

// Each folder besides "real" breaks one condition: "linked" is itself a link, "pipe" holds a FIFO,
// "dirskill" has a folder named SKILL.md, and "filelink" holds a link to a regular file.
TEST(Catalog, LinksAndSpecialFilesDoNotCount) {
  SkillsDir s;
  s.skill("real");
  fsx::TestDir other;
  ASSERT_TRUE(fsx::MkdirAll(other / "linked", 0755));
  fsx::TestDir::Write(other / "linked/SKILL.md", "---\nname: linked\n---\n");
  ASSERT_EQ(::symlink((other / "linked").c_str(), (s.dir + "/linked").c_str()), 0);
  ASSERT_TRUE(fsx::MkdirAll(s.dir + "/pipe", 0755));
  ASSERT_EQ(::mkfifo((s.dir + "/pipe/SKILL.md").c_str(), 0644), 0);
  ASSERT_TRUE(fsx::MkdirAll(s.dir + "/dirskill/SKILL.md", 0755));
  ASSERT_TRUE(fsx::MkdirAll(s.dir + "/filelink", 0755));
  ASSERT_EQ(::symlink((other / "linked/SKILL.md").c_str(), (s.dir + "/filelink/SKILL.md").c_str()), 0);

  const Manager m(s.dir);
  EXPECT_EQ(ids(m.Catalog()), (std::vector<std::string>{"builtin:copy", "vantle:real",
                                                        "builtin:responsive", "builtin:review"}));
  // The agent list must apply the same filter: besides "real" it holds just the guide.
  const auto list = m.List();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "real");
  EXPECT_EQ(list[1].name, "vantle");
}

TEST(EntryText, CutsALongSkillAtTheByte) {
  SkillsDir s;
  std::string big = "---\nname: big\n---\n";
  while (big.size() < 200 * 1024) big += "ä";  // two bytes: the cut falls mid-character
  s.write("big/SKILL.md", big);
  const auto list = NewManager(s.dir).Catalog();
  auto text = Find(list, "vantle:big")->Text();
  ASSERT_TRUE(text) << text.error().Text();
  // 102400 bytes of the text plus the 35 bytes of the cut line.
  EXPECT_EQ(text->size(), 102435u);
  EXPECT_EQ(text->substr(0, MaxInvokedBytes), big.substr(0, MaxInvokedBytes));
  EXPECT_TRUE(text->ends_with("\n[… cut: the rest is in SKILL.md]"));

  // A text within the limit comes back unchanged, without the cut line. A new Manager lists the
  // folder again to pick up the added skill.
  s.write("small/SKILL.md", "short");
  EXPECT_EQ(*Find(NewManager(s.dir).Catalog(), "vantle:small")->Text(), "short");
}

TEST(EntryText, ReadFailuresNameTheSkill) {
  SkillsDir s;
  s.skill("gone", "gone");
  // The entry is a copy made while the file still existed. Text opens the folder anew at each
  // call, so what happens to the file afterwards decides the result.
  const Entry e = *Find(NewManager(s.dir).Catalog(), "vantle:gone");
  ASSERT_EQ(::unlink((s.dir + "/gone/SKILL.md").c_str()), 0);
  auto text = e.Text();
  ASSERT_FALSE(text);
  // The message names the skill and the file but not the full path of the skills folder.
  EXPECT_EQ(text.error().Text(), "read skill gone: open SKILL.md: no such file or directory");

  // A SKILL.md swapped for a link out of the folder after listing is not followed.
  fsx::TestDir other;
  fsx::TestDir::Write(other / "secret.md", "secret");
  ASSERT_EQ(::symlink((other / "secret.md").c_str(), (s.dir + "/gone/SKILL.md").c_str()), 0);
  auto linked = e.Text();
  ASSERT_FALSE(linked);
  // The folder is opened as a confined root, so the link's target outside it is refused and
  // "secret" is not returned.
  EXPECT_EQ(linked.error().Text(), "read skill gone: open SKILL.md: path escapes from parent");
}

}  // namespace
}  // namespace vantle::skills
