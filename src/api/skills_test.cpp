/*
 * Tests the skill routes end to end: skills are written into the daemon's home folder or installed
 * over HTTP, then read back through the routes, the engine's manager or the disk. Most tests are
 * tables of cases run against a single daemon. In the install and remove tables the order matters,
 * because a case can depend on what an earlier one left behind. Errors are compared by their text,
 * so a reworded message in the manager has to be changed here too.
 */
#include "api/skills.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "api/daemon_testing.h"
#include "fsx/dirs.h"
#include "fsx/testdir.h"
#include "base/base64.h"
#include "json/parse.h"
#include "json/write.h"
#include "platform/zip/zip_testing.h"

namespace vantle::api {
namespace {

using testing::Daemon;
using testing::errorOf;

// A failed request or an unparsable body gives a default value, so the checks on its members fail
// instead of dereferencing an empty result.
json::Value bodyJSON(const httplib::Result& r) {
  if (!r) return {};
  auto v = json::Parse(r->body);
  return v ? *v : json::Value();
}

// The path must contain a slash: everything before the last one is created as folders, so
// "brand/a/b.md" makes brand/a first. A failed ASSERT leaves only this helper, and the calling
// test carries on.
void writeSkill(const Daemon& daemon, const std::string& rel, const std::string& text) {
  const std::string path = daemon.cfg().Home + "/skills/" + rel;
  ASSERT_TRUE(fsx::MkdirAll(path.substr(0, path.rfind('/')), 0755));
  fsx::TestDir::Write(path, text);
}

TEST(SkillRoutes, ListTheSkillsAgentsRead) {
  Daemon daemon;
  auto bare = daemon.Get("/api/skills");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 200);
  EXPECT_EQ(bare->body,
            "{\"skills\":[{\"name\":\"vantle\",\"source\":\"bundled\",\"path\":\"bundled/vantle\"}]}\n");

  // Written straight to disk while the daemon runs, so the next request must pick it up without a
  // restart.
  writeSkill(daemon, "brand/SKILL.md", "---\nname: brand\n---\n");
  const json::Value list = bodyJSON(daemon.Get("/api/skills")).Get("skills");
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(list.At(0).Get("name").AsString(), "brand");
  EXPECT_EQ(list.At(0).Get("source").AsString(), "user");
  EXPECT_EQ(list.At(0).Get("path").AsString(), daemon.cfg().Home + "/skills/brand/SKILL.md");
}

TEST(SkillRoutes, ReadOneDocument) {
  Daemon daemon;
  writeSkill(daemon, "brand/SKILL.md", "---\nname: brand\n---\n# Brand\n");
  writeSkill(daemon, "brand/a/b.md", "nested document");
  // A skill's name alone reads its SKILL.md; a longer path names a document without its .md
  // ending, so brand/a/b reads a/b.md.
  const struct {
    std::string path;
    int status;
    std::string name;     // on success
    std::string content;  // on success: a prefix of the text; else the error
  } cases[] = {
      {"/api/skills/vantle", 200, "vantle", "---\nname: vantle\n"},
      {"/api/skills/vantle/guide/slides", 200, "vantle/guide/slides", "#"},
      {"/api/skills/brand/a/b", 200, "brand/a/b", "nested document"},
      {"/api/skills/brand", 200, "brand", "---\nname: brand\n---\n# Brand\n"},
      {"/api/skills/nope", 404, "", "skill \"nope\" not found; available: brand, vantle"},
      {"/api/skills/brand/missing", 404, "",
       "skill document \"brand/missing\" not found; available: SKILL.md, a/b.md"},
      // Backslashes pass the clean-path redirect as ordinary characters; the document rule
      // still refuses the climb they spell.
      {"/api/skills/brand/..%5C..%5Cconfig.json", 404, "",
       R"(invalid skill document "brand/..\\..\\config.json")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = daemon.Get(c.path);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    if (c.status != 200) {
      // For failures the content column holds the whole message, which must match exactly,
      // including the list of available names.
      EXPECT_EQ(errorOf(r), c.content);
      continue;
    }
    const json::Value v = bodyJSON(r);
    EXPECT_EQ(v.Get("name").AsString(), c.name);
    EXPECT_TRUE(v.Get("content").AsString().starts_with(c.content)) << v.Get("content").AsString();
    // The table gives only a prefix, so the full text is compared with what the manager itself
    // returns for that name.
    EXPECT_EQ(v.Get("content").AsString(), daemon.eng().Skills().Get(c.name).value());
  }
}

TEST(SkillRoutes, TheComposerCatalog) {
  Daemon daemon;
  writeSkill(daemon, "deck/SKILL.md", "---\nname: deck\ndescription: Slide decks.\n---\n");
  writeSkill(daemon, "review/SKILL.md", "---\nname: review\n---\n");  // a built-in's name
  auto r = daemon.Get("/api/agent/skills");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  const json::Value list = bodyJSON(r).Get("skills");
  // The ids are joined in the order received, so one comparison checks both the set and the order:
  // by name, with user and built-in entries mixed. The user's review skill is absent, as the
  // built-in keeps that name.
  std::string ids;
  for (size_t i = 0; i < list.Size(); ++i) ids += list.At(i).Get("id").AsString() + " ";
  EXPECT_EQ(ids, "builtin:copy vantle:deck builtin:responsive builtin:review ");
  // Entries keep their member order on the wire.
  const std::string deck = R"({"id":"vantle:deck","name":"deck","description":"Slide decks.","source":"vantle","dir":")" +
                           daemon.cfg().Home + R"(/skills/deck"})";
  EXPECT_NE(r->body.find(deck), std::string::npos) << r->body;
}

std::string body(const json::Value& v) { return json::Write(v).value(); }

// Builds an array of entries rather than an object keyed by path, so that a test can send the same
// path twice.
json::Value files(std::vector<std::pair<std::string, std::string>> list) {
  json::Value out = json::Value::Array();
  for (auto& [path, data] : list) {
    out.Push(json::Value::Record({{"path", path}, {"data", base::EncodeBase64(data)}}));
  }
  return out;
}

TEST(SkillRoutes, Install) {
  Daemon daemon;
  fsx::TestDir src;
  const std::string folder = src / "brand";
  ASSERT_TRUE(fsx::MkdirAll(folder, 0755));
  fsx::TestDir::Write(folder + "/SKILL.md", "---\nname: brand\ndescription: Brand rules.\n---\n");
  // The front matter names no skill, so the installed name has to come from the request:
  // "zipped.zip" becomes "zipped".
  const std::string zip = zip::testing::MakeZip({{.name = "SKILL.md", .data = "---\n---\n# z\n"}});
  const std::string home = daemon.cfg().Home;

  // The cases share one daemon and build on each other: the first installs brand, the second finds
  // the name taken, and the third replaces it. The case with all three sources has a relative path
  // beside a usable zip and files, so the path error proves that the path was chosen. An entry
  // without a description leaves that member out of its JSON.
  const struct {
    std::string label;
    std::string body;
    int status;
    std::string answer;  // the error, or the installed entry's JSON
  } cases[] = {
      {"a folder", body(json::Value::Record({{"path", folder}})), 201,
       R"({"id":"vantle:brand","name":"brand","description":"Brand rules.","source":"vantle","dir":")" +
           home + R"(/skills/brand"})"},
      {"taken without replace", body(json::Value::Record({{"path", folder}})), 409,
       "a skill with this name already exists: brand"},
      {"taken with replace", body(json::Value::Record({{"path", folder}, {"replace", true}})), 201,
       R"({"id":"vantle:brand","name":"brand","description":"Brand rules.","source":"vantle","dir":")" +
           home + R"(/skills/brand"})"},
      {"path wins over zip and files",
       body(json::Value::Record({{"path", "skills/x"},
                                 {"zip", base::EncodeBase64(zip)},
                                 {"files", files({{"SKILL.md", "---\nname: f\n---\n"}})}})),
       400, "path must be absolute"},
      {"a zip under a name",
       body(json::Value::Record({{"zip", base::EncodeBase64(zip)}, {"name", "zipped.zip"}})), 201,
       R"({"id":"vantle:zipped","name":"zipped","source":"vantle","dir":")" + home + R"(/skills/zipped"})"},
      {"uploaded files, the later path winning",
       body(json::Value::Record({{"files", files({{"up/SKILL.md", "---\nname: nope\n---\n"},
                                                  {"up/SKILL.md", "---\nname: up\n---\n"},
                                                  {"up/a.md", "a"}})}})),
       201, R"({"id":"vantle:up","name":"up","source":"vantle","dir":")" + home + R"(/skills/up"})"},
      {"unsafe uploaded files",
       body(json::Value::Record({{"files", files({{"SKILL.md", "---\nname: u\n---\n"}, {"../x", "x"}})}})),
       400, "invalid skill: unsafe path \"../x\""},
      {"nothing to install", "{}", 400, "invalid skill: no SKILL.md found"},
      {"not JSON", "{", 400, "invalid json body, or the skill is over 20 MB"},
      {"zip not base64", R"({"zip":"***"})", 400, "invalid json body, or the skill is over 20 MB"},
      {"files of the wrong type", R"({"files":{"a":"b"}})", 400,
       "invalid json body, or the skill is over 20 MB"},
      {"a device is refused at once", R"({"path":"/dev/zero"})", 400,
       "invalid skill: zero is not a SKILL.md, a .zip or a folder"},
  };
  // Keep the table's order; moving the replace case before the plain ones would change their
  // answers.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = daemon.Post("/api/agent/skills", c.body);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    if (c.status == 201) {
      // The table leaves out the newline that ends each JSON answer.
      EXPECT_EQ(r->body, c.answer + "\n");
    } else {
      EXPECT_EQ(errorOf(r), c.answer);
    }
  }
  // The uploaded "up/a.md" lands directly in the skill's folder, not in a second "up" inside it,
  // and files other than SKILL.md are installed too.
  EXPECT_EQ(fsx::TestDir::Read(home + "/skills/up/a.md"), "a");
}

TEST(SkillRoutes, InstallBodyOverTheLimit) {
  Daemon daemon;
  // The filler alone is exactly the limit, 31457280 bytes; the 10 characters of JSON around it
  // take the body over.
  const std::string big = R"({"zip":")" + std::string(31457280, 'A') + R"("})";
  auto r = daemon.Post("/api/agent/skills", big);
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(errorOf(r), "request body is larger than 31457280 bytes");
}

TEST(SkillRoutes, Remove) {
  Daemon daemon;
  writeSkill(daemon, "deck/SKILL.md", "---\nname: deck\n---\n");
  // The same name appears twice on purpose: the first request deletes deck, so the second must
  // find nothing. The review skill is only a built-in here, and removal reports it as not found.
  const struct {
    std::string name;
    int status;
    std::string err;
  } cases[] = {
      {"deck", 204, ""},
      {"deck", 404, "skill not found: deck"},
      {"review", 404, "skill not found: review"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = daemon.Client().Delete("/api/agent/skills/" + c.name, daemon.Auth());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    if (c.status == 204) {
      // A 204 answer carries no content, so there is no JSON to parse.
      EXPECT_EQ(r->body, "");
    } else {
      EXPECT_EQ(errorOf(r), c.err);
    }
  }
  // A failure other than a missing skill: the lock file cannot be opened.
  writeSkill(daemon, "deck/SKILL.md", "---\nname: deck\n---\n");
  // The skill exists again, so a 404 is ruled out and the error must come from the lock. The
  // removals above left the lock file behind; a directory in its place cannot be opened as that
  // file.
  const std::string lock = daemon.cfg().Home + "/skills/.install.lock";
  ASSERT_EQ(::unlink(lock.c_str()), 0);
  ASSERT_TRUE(fsx::MkdirAll(lock, 0755));
  auto r = daemon.Client().Delete("/api/agent/skills/deck", daemon.Auth());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  // Only the prefix is compared, since the system's own error text follows it.
  EXPECT_TRUE(errorOf(r).starts_with("open installed skills lock: ")) << errorOf(r);
}

}  // namespace
}  // namespace vantle::api
