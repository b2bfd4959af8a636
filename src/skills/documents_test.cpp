/*
 * Exercises the agent-facing side of Manager: List for the skills, Get for one document and Docs
 * for the names Get can offer. Each test fills a temporary skills folder and builds a Manager on
 * it, and bundled results are compared with the compiled-in tree rather than with copied text. The
 * failure tests fix whole messages, which tie Get to the lists made by List and Docs.
 */
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fsx/dirs.h"
#include "json/write.h"
#include "skills/embedded.h"
#include "skills/manager.h"
#include "skills/skills_testing.h"

namespace vantle::skills {
namespace {

using testing::SkillsDir;

// The reference for Get's bundled results, read from the tree directly so that Get's name handling
// is not part of the expectation.
std::string bundledDocument(const std::string& rel) {
  return std::string(embeddedFiles().Read("bundled/vantle/" + rel).value());
}

TEST(SkillList, TheGuideAndUserSkills) {
  SkillsDir s;
  {
    const auto list = NewManager(s.dir).List();  // no skills folder at all
    // The guide is there even when the user has no skills.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(json::Write(list[0].ToJSON()).value(),
              R"({"name":"vantle","source":"bundled","path":"bundled/vantle"})");
  }
  s.skill("review");      // a built-in composer name: still an agent skill
  s.skill("Review");      // fails the name rule
  s.skill("brand");
  s.write("notes/README.md", "no SKILL.md");
  const auto list = NewManager(s.dir).List();
  // Three of the folders' and the guide's names remain: "Review" fails the rule, and "notes" has
  // no SKILL.md. Unlike the catalog, this list keeps a user skill named "review".
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "brand");
  EXPECT_EQ(list[0].source, "user");
  EXPECT_EQ(list[0].path, s.dir + "/brand/SKILL.md");
  EXPECT_EQ(list[1].name, "review");
  EXPECT_EQ(list[1].source, "user");
  EXPECT_EQ(list[2].name, "vantle");

  // A user folder of the guide's name replaces the compiled-in guide here.
  s.skill("vantle");
  const auto replaced = NewManager(s.dir).List();
  // Still three: the user's "vantle" takes the guide's place instead of standing beside it.
  ASSERT_EQ(replaced.size(), 3u);
  EXPECT_EQ(replaced[2].name, "vantle");
  EXPECT_EQ(replaced[2].source, "user");
  EXPECT_EQ(replaced[2].path, s.dir + "/vantle/SKILL.md");
  EXPECT_EQ(NewManager(s.dir).Get("vantle").value(), "---\n---\n# vantle\n");  // and in Get
}

TEST(SkillGet, BundledDocuments) {
  SkillsDir s;
  const Manager m(s.dir);
  // Spellings of a name and the file each must reach: outer slashes are dropped, a missing ".md"
  // is added, a bare skill name means SKILL.md, and a backslash counts as a slash.
  const struct {
    std::string name;
    std::string file;
  } cases[] = {
      {"vantle", "SKILL.md"},
      {"/vantle/", "SKILL.md"},
      {"vantle/SKILL.md", "SKILL.md"},
      {"vantle/execute", "execute.md"},
      {"vantle/format.md", "format.md"},
      {"vantle/guide/slides", "guide/slides.md"},
      {"vantle/guide\\slides.md", "guide/slides.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = m.Get(c.name);
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(*got, bundledDocument(c.file));
  }
}

TEST(SkillGet, Failures) {
  SkillsDir s;
  s.skill("brand");
  const Manager m(s.dir);
  std::string guideDocs;
  // Built from Docs, so the expected message follows the bundled documents when one is added.
  for (const std::string& d : m.Docs("vantle")) guideDocs += (guideDocs.empty() ? "" : ", ") + d;
  // The first four are refused by the document check, before a skill is looked up. In
  // "vantle//etc/passwd" only the first slash separates, which leaves "/etc/passwd.md" as the
  // document. An empty name gets that far with the document SKILL.md and fails at the lookup, and
  // "Vantle" fails there because case counts.
  const struct {
    std::string name;
    std::string error;
  } cases[] = {
      {"vantle/../secrets", R"(invalid skill document "vantle/../secrets")"},
      {"vantle/guide/../../x", R"(invalid skill document "vantle/guide/../../x")"},
      {"vantle//etc/passwd", R"(invalid skill document "vantle//etc/passwd")"},
      {"vantle/aux", R"(invalid skill document "vantle/aux")"},
      {"nope", R"(skill "nope" not found; available: brand, vantle)"},
      {"", R"(skill "" not found; available: brand, vantle)"},
      {"Vantle/execute", R"(skill "Vantle" not found; available: brand, vantle)"},
      {"vantle/missing", R"(skill document "vantle/missing" not found; available: )" + guideDocs},
      {"brand/extra", R"(skill document "brand/extra" not found; available: SKILL.md)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = m.Get(c.name);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), c.error);
  }
}

TEST(SkillGet, UserDocumentsStayInsideTheSkill) {
  SkillsDir s;
  s.skill("brand");
  s.write("brand/voice.md", "voice");
  s.write("brand/ref/colors.md", "colors");
  s.write("secret.md", "outside the skill, inside the skills folder");
  fsx::TestDir other;
  fsx::TestDir::Write(other / "passwd.md", "outside everything");
  // Link targets are resolved from the link's own folder, so this one stays within "brand", while
  // "../secret.md" leaves it for the skills folder.
  ASSERT_EQ(::symlink("ref/colors.md", (s.dir + "/brand/inside.md").c_str()), 0);
  ASSERT_EQ(::symlink("../secret.md", (s.dir + "/brand/up.md").c_str()), 0);
  ASSERT_EQ(::symlink((other / "passwd.md").c_str(), (s.dir + "/brand/abs.md").c_str()), 0);
  // Not a regular file, so Get must refuse it rather than wait for a writer.
  ASSERT_EQ(::mkfifo((s.dir + "/brand/pipe.md").c_str(), 0644), 0);

  const Manager m(s.dir);
  EXPECT_EQ(m.Get("brand").value(), "---\n---\n# brand\n");
  EXPECT_EQ(m.Get("brand/voice").value(), "voice");
  EXPECT_EQ(m.Get("brand/ref/colors.md").value(), "colors");
  // A link is followed as long as its target lies inside the skill.
  EXPECT_EQ(m.Get("brand/inside").value(), "colors");
  for (const char* refused : {"brand/up", "brand/abs", "brand/pipe"}) {
    SCOPED_TRACE(refused);
    auto got = m.Get(refused);
    ASSERT_FALSE(got);
    // The refused names still appear among the available ones, since Docs goes by file name and
    // does not open or resolve anything.
    EXPECT_EQ(got.error().Text(), std::string("skill document \"") + refused +
                                      "\" not found; available: SKILL.md, abs.md, inside.md, "
                                      "pipe.md, ref/colors.md, up.md, voice.md");
  }
}

TEST(SkillDocs, SortedMarkdownFiles) {
  SkillsDir s;
  s.skill("brand");
  s.write("brand/b.md", "");
  s.write("brand/a/z.md", "");
  s.write("brand/notes.txt", "");
  s.write("brand/.git/HEAD.md", "");
  // A folder whose name ends in ".md" must not be listed as a document; being empty, it adds
  // nothing.
  ASSERT_TRUE(fsx::MkdirAll(s.dir + "/brand/folder.md", 0755));
  const Manager m(s.dir);
  // Hidden folders are walked too, and "notes.txt" is left out. The order is by byte: "." before
  // "S" before small letters.
  EXPECT_EQ(m.Docs("brand"),
            (std::vector<std::string>{".git/HEAD.md", "SKILL.md", "a/z.md", "b.md"}));
  EXPECT_TRUE(m.Docs("unknown").empty());

  // The whole expected list, 22 documents, in the byte order Docs returns: "generate.md" sorts
  // before "guide/". A new guide has to be put at its sorted place here, as the comparison
  // includes the order.
  std::vector<std::string> guide = {"SKILL.md", "execute.md", "format.md", "generate.md"};
  for (const char* g : {"code", "components", "composition", "copywriting", "design-direction",
                        "design-system", "editorial", "illustration", "landing-page", "logo",
                        "mobile-app", "prototype", "responsive", "slides", "table", "tailwind",
                        "typography-and-color", "web-app"}) {
    guide.push_back(std::string("guide/") + g + ".md");
  }
  EXPECT_EQ(m.Docs("vantle"), guide);
}

}  // namespace
}  // namespace vantle::skills
