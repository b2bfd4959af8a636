#include "skills/names.h"

#include <string>

#include <gtest/gtest.h>

namespace vantle::skills {
namespace {

TEST(SkillNames, PortableComponent) {
  const struct {
    std::string name;
    bool want;
  } cases[] = {
      {"notes.md", true},     {"brand-voice", true},  {"Ünïcode", true},   {"a b", true},
      {"", false},            {".", false},           {"..", false},       {"trailing.", false},
      {"trailing ", false},   {"tab\there", false},   {"a<b", false},      {"a>b", false},
      {"a:b", false},         {"a\"b", false},        {"a/b", false},      {"a\\b", false},
      {"a|b", false},         {"a?b", false},         {"a*b", false},      {"con.md", false},
      {"CON", false},         {"Aux.txt", false},     {"nul", false},      {"prn .x", false},
      {"conin$", false},      {"CONOUT$.log", false}, {"lpt3", false},     {"com1.txt", false},
      {"com²", false},        {"LPT¹", false},        {"com0", true},      {"com10", true},
      {"lpt", true},          {"console", true},      {"auxiliary", true}, {"nul-x", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(portableComponent(c.name), c.want) << c.name;
  }
}

TEST(SkillNames, CanonicalSkillName) {
  const struct {
    std::string name;
    bool want;
  } cases[] = {
      {"review", true},
      {"deck-tools", true},
      {"a", true},
      {"9lives", true},
      {"v1.2_beta", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {"Review", false},
      {".hidden", false},
      {"-dash", false},
      {"_under", false},
      {"my skill", false},
      {"ends.", false},
      {"aux", false},
      {"com3", false},
      {"émoji", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(canonicalSkillName(c.name), c.want) << c.name;
  }
}

TEST(SkillNames, CleanPath) {
  const struct {
    std::string path;
    std::string want;
  } cases[] = {
      {"SKILL.md", "SKILL.md"},
      {"guide/slides.md", "guide/slides.md"},
      {"guide\\slides.md", "guide/slides.md"},
      {"/etc/passwd", ""},
      {"\\etc\\passwd", ""},
      {"../up.md", ""},
      {"a/../b.md", ""},
      {"./a.md", ""},
      {"a//b.md", ""},
      {"a/", ""},
      {"", ""},
      {"docs/aux.txt", ""},
      {"x/con.md", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cleanPath(c.path), c.want) << c.path;
  }
}

TEST(SkillNames, ReservedAreTheGuideAndTheBuiltIns) {
  for (const char* name : {"vantle", "copy", "responsive", "review"}) {
    EXPECT_TRUE(reserved(name)) << name;
  }
  for (const char* name : {"brand", "Review", "vantle2", ""}) {
    EXPECT_FALSE(reserved(name)) << name;
  }
}

}  // namespace
}  // namespace vantle::skills
