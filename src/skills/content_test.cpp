// The compiled-in skill texts against the system they describe.
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execute/engine.h"
#include "skills/embedded.h"
#include "skills/frontmatter.h"
#include "skills/manager.h"
#include "skills/skills_testing.h"

namespace vantle::skills {
namespace {

// The file must exist in the tree, since value() is taken without a check.
std::string bundled(const std::string& rel) {
  return std::string(embeddedFiles().Read("bundled/vantle/" + rel).value());
}

// True when text holds name as a whole word (not as part of a longer identifier).
bool mentions(const std::string& text, const std::string& name) {
  // "_" and "$" count as part of an identifier, so a name followed by either one is not a whole
  // word.
  const auto ident = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '$';
  };
  // Goes on one byte after a rejected hit: for "text" in "context text" the hit at 3 follows an
  // "n" and fails, the one at 8 succeeds.
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const bool before = at == 0 || !ident(text[at - 1]);
    const bool after = at + name.size() == text.size() || !ident(text[at + name.size()]);
    if (before && after) return true;
  }
  return false;
}

TEST(SkillContent, ExecuteDocumentsEveryDesignFunction) {
  const std::string doc = bundled("execute.md");
  // Globals of the language itself, which the document need not describe.
  const std::set<std::string> language = {"globalThis", "Infinity", "NaN", "undefined"};
  int checked = 0;
  for (const std::string& name : execute::Engine::builtins()) {
    if (language.contains(name)) continue;
    ++checked;
    EXPECT_TRUE(mentions(doc, name)) << name << " is not described in execute.md";
  }
  // The fixed count keeps the loop from passing with few or no names; it has to change along with
  // the engine's functions.
  EXPECT_EQ(checked, 30);
}

TEST(SkillContent, TheGuideNamesOnlyDocumentsThatExist) {
  testing::SkillsDir s;
  const Manager m(s.dir);
  const std::vector<std::string> docs = m.Docs("vantle");
  const std::set<std::string> exist(docs.begin(), docs.end());
  std::set<std::string> named;
  for (const std::string& file : docs) {
    const std::string text = bundled(file);
    // Every Markdown file a document points to, as `name.md` or `guide/name.md`.
    static const std::regex ref(R"(`((?:guide/)?[a-z0-9-]+\.md)`)");
    // The iterators point into text and ref, so both must outlive the loop. The pattern takes
    // small letters only, so a mention of `SKILL.md` is not followed.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), ref); it != std::sregex_iterator();
         ++it) {
      const std::string target = (*it)[1];
      EXPECT_TRUE(exist.contains(target)) << file << " names " << target << ", which does not exist";
      // Only links from SKILL.md are gathered, as the last loop demands that it name the others
      // directly.
      if (file == "SKILL.md") named.insert(target);
    }
  }
  // The quick reference leads to every other document.
  for (const std::string& file : docs) {
    if (file != "SKILL.md") {
      EXPECT_TRUE(named.contains(file)) << "SKILL.md does not name " << file;
    }
  }
}

TEST(SkillContent, EverySkillFileHasANameAndADescription) {
  const Frontmatter guide = parseFrontmatter(bundled("SKILL.md"));
  EXPECT_EQ(guide.name, "vantle");
  EXPECT_TRUE(mentions(guide.description, "vnt")) << guide.description;
  for (const char* b : {"copy", "responsive", "review"}) {
    SCOPED_TRACE(b);
    const auto text = embeddedFiles().Read(std::string("builtin/") + b + "/SKILL.md");
    ASSERT_TRUE(text);
    const Frontmatter fm = parseFrontmatter(*text);
    // Checked on the frontmatter itself, because the catalog would fall back to the folder name
    // and hide a wrong one.
    EXPECT_EQ(fm.name, b);
    EXPECT_GT(fm.description.size(), 40u);
  }
}

}  // namespace
}  // namespace vantle::skills
