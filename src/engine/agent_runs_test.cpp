/*
 * Checks how an agent panel request becomes agent runs, from its JSON body to what the agent
 * program is handed. The plain helpers (decoding, copy and slot arithmetic, frames, components,
 * the tool-server entry) are called directly on small inputs. Whole runs go through an
 * AgentEngine, whose claude and codex backends record a Spec per start, so a test reads the model,
 * effort, prompt and environment from there. Tests that need an engine build their own, so no
 * sessions or files carry over between them.
 */
#include "engine/agent_runs.h"

#include <unistd.h>

#include <climits>
#include <filesystem>

#include <gtest/gtest.h>

#include "agent/errors.h"
#include "agent/prompt.h"
#include "engine/agent_testing.h"
#include "engine/engine.h"
#include "fsx/dirs.h"

namespace vantle::engine {
namespace {

using testing::AgentEngine;
using testing::B64;
using testing::JSON;

// A body that fails to decode marks the test failed but does not stop it: the caller gets a
// default request, so the remaining rows of a table still run. The error text is only evaluated
// when the check fails, because gtest skips the streamed part on success.
AgentRequest Decode(std::string_view body) {
  auto r = AgentRequest::FromJSON(JSON(body));
  EXPECT_TRUE(r) << body << ": " << r.error().Text();
  return r.value_or(AgentRequest{});
}

// Success becomes the text "(started)", so a request that should have been refused shows up as a
// plain text mismatch in the comparison.
std::string ErrorOf(const base::Result<std::shared_ptr<agent::Session>>& r) {
  return r ? "(started)" : r.error().Text();
}

TEST(AgentRequestTest, ParallelCountsCopiesAndHelpers) {
  struct Case {
    const char* body;
    int copies;
    int helpers;
  };
  // Nine agents clamp to 6, which gives 6 copies, or with "Split Work" one lead and 6 - 1 = 5
  // helpers. With both counts given, 4 variants win over 2 agents, and 40 variants clamp to 6. A
  // list counts by its length, whatever its entries name.
  const Case cases[] = {
      {R"({})", 1, 0},
      {R"({"agents": 3})", 3, 0},
      {R"({"agents": 3, "strategy": "Split Work"})", 1, 2},
      {R"({"agents": 3, "strategy": "Side by Side"})", 3, 0},
      {R"({"agents": 9})", 6, 0},
      {R"({"agents": 9, "strategy": "Split Work"})", 1, 5},
      {R"({"agents": 2, "variants": 4})", 4, 0},
      {R"({"variants": 40})", 6, 0},
      {R"({"agents": [{}, {"backend": "codex"}]})", 2, 0},
  };
  for (const Case& c : cases) {
    auto [copies, helpers] = Decode(c.body).parallel();
    EXPECT_EQ(copies, c.copies) << c.body;
    EXPECT_EQ(helpers, c.helpers) << c.body;
  }
}

// Slot 0 is the lead, so the table starts at 1. The list has indexes 0 to 4, which makes 5 and 9
// slots past its end that must yield the request's own backend and model.
TEST(AgentRequestTest, SlotsFallBackToTheRequestsBackendAndModel) {
  const AgentRequest r = Decode(R"({"backend": "claude", "model": "opus", "agents": [
      {}, {"model": "haiku"}, {"backend": "claude"}, {"backend": "codex", "model": "o3"},
      {"backend": "codex"}]})");
  struct Case {
    int i;
    std::string backend;
    std::string model;
  };
  // Slot 4 names codex without a model and gets an empty one: "opus" was chosen for claude and
  // must not leak to another backend. Slot 2 names the request's own backend, so there "opus" does
  // carry over.
  const Case cases[] = {{1, "claude", "haiku"}, {2, "claude", "opus"}, {3, "codex", "o3"},
                        {4, "codex", ""},        {5, "claude", "opus"}, {9, "claude", "opus"}};
  for (const Case& c : cases) {
    const agent::Slot s = r.slot(c.i);
    EXPECT_EQ(s.backend, c.backend) << c.i;
    EXPECT_EQ(s.model, c.model) << c.i;
  }
}

TEST(AgentRequestTest, DecodingAgentsAndVisible) {
  EXPECT_TRUE(Decode(R"({"agents": null})").Agents.Zero());
  const AgentRequest list = Decode(R"({"agents": [{"backend": "codex"}]})");
  EXPECT_EQ(list.Agents.N, 1);
  ASSERT_TRUE(list.Agents.Slots);
  // Writing gives back the list and not its length, and a member the slot never named is left out,
  // so the value survives a round trip.
  EXPECT_EQ(testing::Text(list.Agents.ToJSON()), R"([{"backend":"codex"}])");
  EXPECT_EQ(testing::Text(Decode(R"({"agents": 2})").Agents.ToJSON()), "2");
  // A string, a fraction and a list holding something other than objects all end in the same
  // message, so a client sees one rule whichever way it broke it.
  for (const char* bad : {R"({"agents": "three"})", R"({"agents": 2.5})", R"({"agents": [3]})"}) {
    auto r = AgentRequest::FromJSON(JSON(bad));
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Text(), "agents is a number or a list of {backend, model}");
  }
  EXPECT_FALSE(AgentRequest::FromJSON(JSON(R"({"prompt": 3})")));
  // Absent and empty must stay distinct through decoding: no list means visibility is unknown, an
  // empty list means that nothing is in view.
  EXPECT_FALSE(Decode(R"({})").Visible.has_value());
  ASSERT_TRUE(Decode(R"({"visible": []})").Visible.has_value());
  EXPECT_TRUE(Decode(R"({"visible": []})").Visible->empty());
}

TEST(AgentRunTest, RefusalsComeBeforeAnythingStarts) {
  AgentEngine t;
  // One attachment object. The case below joins it five times, one more than maxAttachments
  // allows.
  const std::string four = R"({"name": "a.txt", "mimeType": "text/plain", "data": ""})";
  struct Case {
    std::string body;
    std::string err;
  };
  // Seven agents are refused here even though parallel() would clamp them to 6, so the request
  // check has to come before the clamping. An unknown backend in a later slot is also reported up
  // front: with the "sub-agent:" prefix under "Split Work", and unprefixed when the slots are
  // copies.
  const Case cases[] = {
      {R"({"command": "forget"})", R"(unknown command "forget")"},
      {R"({"backend": "claude", "prompt": "  \n "})", "prompt is empty"},
      {R"({"backend": "claude", "prompt": "x", "attachments": [)" + four + "," + four + "," +
           four + "," + four + "," + four + "]}",
       "attach at most 4 files"},
      {R"({"backend": "claude", "prompt": "x", "agents": [{}, {}, {}, {}, {}, {}, {}]})",
       "give at most 6 agents"},
      {R"({"backend": "claude", "prompt": "x", "style": "No Such Style"})",
       R"(unknown style "No Such Style")"},
      {R"({"backend": "claude", "prompt": "x", "sessionId": "0123456789abcdef"})",
       "agent session not found"},
      {R"({"backend": "claude", "prompt": "x", "agents": [{}, {"backend": "nope"}],
           "strategy": "Split Work"})",
       R"(sub-agent: unknown agent backend: "nope")"},
      {R"({"backend": "claude", "prompt": "x", "skills": ["a", "b", "c", "d", "e"]})",
       "invoke at most 4 skills"},
      {R"({"backend": "claude", "prompt": "x", "skills": ["vantle:none"]})",
       R"(unknown skill "vantle:none")"},
      {R"({"backend": "nope", "prompt": "x"})", R"(unknown agent backend: "nope")"},
      // Variants reserve their places before anything is made.
      {R"({"backend": "claude", "prompt": "x", "agents": [{}, {"backend": "nope"}]})",
       R"(unknown agent backend: "nope")"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(t.Run(c.body)), c.err) << c.body;
  // The one engine served every case above, so empty lists here prove that no refusal left a
  // session behind or reached the claude program.
  EXPECT_TRUE(t.agents().List(t.d->ID()).empty());
  EXPECT_TRUE(t.claude->Specs().empty());
  // Nor was a variant frame made.
  EXPECT_EQ(t.d->Tree()->Canvas("p1").Size(), 2u);
}

TEST(AgentRunTest, SplitWorkRunsOneLeadWithHelpers) {
  AgentEngine t;
  auto s = t.Run(R"({"backend": "claude", "prompt": "two screens", "agents": [{}, {"backend": "codex", "model": "o3"}, {}],
                     "strategy": "Split Work"})");
  ASSERT_TRUE(s) << s.error().Text();
  // Three slots under "Split Work" make one copy and two helpers, so only the lead starts. The
  // size is asserted first because the lines below index the first Spec.
  ASSERT_EQ(t.claude->Specs().size(), 1u);
  EXPECT_EQ(t.agents().List(t.d->ID()).size(), 1u);
  // The lead may start two sub-agents: the tool server learns it from its environment.
  EXPECT_EQ(t.claude->Specs()[0].mcp.env.at("VANTLE_SPAWN"), "2");
  EXPECT_TRUE(t.agents().CanSpawn((*s)->Info().id));
}

TEST(AgentRunTest, TheLeadSlotChoosesTheBackendAndModel) {
  AgentEngine t;
  // Another backend in the first slot takes over with its model and without the effort.
  auto s = t.Run(R"({"backend": "claude", "model": "opus", "effort": "high", "prompt": "x",
                     "agents": [{"backend": "codex", "model": "o3"}]})");
  ASSERT_TRUE(s) << s.error().Text();
  EXPECT_EQ((*s)->Info().backend, "codex");
  // The size check guards the indexing below it. The effort is dropped along with the model
  // because both were chosen for the backend that was replaced.
  ASSERT_EQ(t.codex->Specs().size(), 1u);
  EXPECT_EQ(t.codex->Specs()[0].model, "o3");
  EXPECT_EQ(t.codex->Specs()[0].effort, "");
  // A first slot of the same backend only names the model; the effort stays.
  auto same = t.Run(R"({"backend": "claude", "model": "opus", "effort": "high", "prompt": "x",
                        "agents": [{"model": "haiku"}]})");
  ASSERT_TRUE(same) << same.error().Text();
  ASSERT_EQ(t.claude->Specs().size(), 1u);
  EXPECT_EQ(t.claude->Specs()[0].model, "haiku");
  EXPECT_EQ(t.claude->Specs()[0].effort, "high");
}

TEST(AgentRunTest, AContinuedSessionKeepsItsBackendModelAndDropsTheEffort) {
  AgentEngine t;
  auto first = t.Run(R"({"backend": "codex", "model": "o3", "prompt": "start"})");
  ASSERT_TRUE(first) << first.error().Text();
  const std::string id = (*first)->Info().id;
  // The second request asks for claude, opus and high effort, but the session id decides: the run
  // goes to codex with o3 again, and the effort meant for claude is not passed on.
  auto again = t.Run(R"({"sessionId": ")" + id +
                     R"(", "backend": "claude", "model": "opus", "effort": "high", "prompt": "more"})");
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_EQ((*again)->Info().id, id);
  EXPECT_TRUE(t.claude->Specs().empty());
  ASSERT_EQ(t.codex->Specs().size(), 2u);
  EXPECT_EQ(t.codex->Specs()[1].model, "o3");
  EXPECT_EQ(t.codex->Specs()[1].effort, "");
}

TEST(AgentRunTest, TheDesignSkillIsSentOnceAndAgainAfterCompact) {
  AgentEngine t;
  // The program reports its conversation id, so later prompts continue it.
  t.claude->script = {agent::Event{.type = "started", .threadID = "thread-1"}};
  auto skill = t.e->Skills().Get("vantle");
  ASSERT_TRUE(skill) << skill.error().Text();
  // The session stores this sum of the skill it was last sent. Comparing it with the catalog's
  // current sum decides whether the next prompt must carry the text again.
  const std::string sum = agent::SkillSum(*skill);
  auto s = t.Run(R"({"backend": "claude", "prompt": "first"})");
  ASSERT_TRUE(s) << s.error().Text();
  const std::string id = (*s)->Info().id;
  EXPECT_EQ((*s)->Skill(), sum);
  // Continues the same session and returns the prompt the program received for it. EXPECT is used
  // because gtest's ASSERT returns without a value, which a lambda returning a string cannot do.
  auto next = [&] {
    EXPECT_TRUE(t.Run(R"({"sessionId": ")" + id + R"(", "backend": "claude", "prompt": "more"})"));
    return t.claude->Specs().back().prompt;
  };
  const std::string tag = "<skill name=\"vantle\">";
  EXPECT_NE(t.claude->Specs()[0].prompt.find(tag), std::string::npos);
  EXPECT_EQ(next().find(tag), std::string::npos) << "an unchanged skill is not sent again";

  auto compacted = t.Run(R"({"sessionId": ")" + id + R"(", "command": "compact"})");
  ASSERT_TRUE(compacted) << compacted.error().Text();
  EXPECT_EQ(t.claude->Specs().back().prompt, "/compact");
  // Compacting clears the stored sum, so the next prompt no longer matches the catalog and carries
  // the skill once more.
  EXPECT_EQ((*compacted)->Skill(), "");
  EXPECT_NE(next().find(tag), std::string::npos) << "after compact the skill goes again";
}

// Three refusals in turn: no session id at all, an id that names no session, and an existing
// session whose backend is codex.
TEST(AgentRunTest, CompactNeedsAClaudeConversation) {
  AgentEngine t;
  EXPECT_EQ(ErrorOf(t.Run(R"({"command": "compact"})")), "/compact needs a conversation");
  EXPECT_EQ(ErrorOf(t.Run(R"({"command": "compact", "sessionId": "0123456789abcdef"})")),
            "agent session not found");
  auto s = t.Run(R"({"backend": "codex", "prompt": "x"})");
  ASSERT_TRUE(s);
  EXPECT_EQ(ErrorOf(t.Run(R"({"command": "compact", "sessionId": ")" + (*s)->Info().id + "\"}")),
            "/compact works with Claude Code conversations; start a new conversation (/clear) "
            "instead");
}

// A blank prompt is normally refused, but an invoked skill gives the run something to do. The
// session's log shows "/brand", while the program is also told in words to apply the skill and
// gets its text.
TEST(AgentRunTest, AnEmptyPromptWithAnInvokedSkillAppliesIt) {
  AgentEngine t;
  const std::string dir = t.home.dir / "skills/brand";
  ASSERT_TRUE(fsx::MkdirAll(dir, 0755));
  fsx::TestDir::Write(dir + "/SKILL.md",
                      "---\nname: brand\ndescription: Brand rules\n---\nUse the brand colours.\n");
  auto s = t.Run(R"({"backend": "claude", "prompt": "", "skills": ["vantle:brand"]})");
  ASSERT_TRUE(s) << s.error().Text();
  const std::vector<agent::Event> events = (*s)->Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].type, "prompt");
  EXPECT_EQ(events[0].text, "/brand");
  const agent::Spec spec = t.claude->Specs().at(0);
  EXPECT_NE(spec.prompt.find("Apply the invoked skill to the current design."), std::string::npos);
  EXPECT_NE(spec.prompt.find("Use the brand colours."), std::string::npos);
  // The skill's own folder is opened for reading, so the agent can reach files lying beside
  // SKILL.md.
  EXPECT_EQ(spec.readDirs, std::vector<std::string>{dir});
}

TEST(AgentRunTest, TheRunCarriesTheDocumentFolderAttachmentsAndToolServer) {
  AgentEngine t;
  const std::string body = R"({"backend": "claude", "prompt": "use these", "attachments": [
      {"name": "notes/a.md", "mimeType": "text/markdown", "data": ")" + B64("# Brief") + R"("},
      {"name": "shot.png", "mimeType": "image/png", "data": ")" + B64("png-bytes") + R"("}],
      "selection": {"id": "f1", "name": "A", "type": "frame"}})";
  auto s = t.Run(body);
  ASSERT_TRUE(s) << s.error().Text();
  const agent::Spec spec = t.claude->Specs().at(0);
  EXPECT_EQ(spec.workDir, t.home.dir.Path());
  ASSERT_EQ(spec.images.size(), 1u);
  // Numbers follow the position in the attachment list across both kinds, so the image in second
  // place is 2 although it is the only image.
  EXPECT_EQ(std::filesystem::path(spec.images[0]).filename(), "reference-2.png");
  EXPECT_NE(spec.prompt.find("# Brief"), std::string::npos);
  EXPECT_EQ(spec.mcp.args, (std::vector<std::string>{"mcp", "--require-daemon"}));
  const agent::Event prompt = (*s)->Events().at(0);
  // The prompt event lists the text document by its bare name, with the "notes/" part dropped. The
  // image is not listed here.
  EXPECT_EQ(prompt.files, std::vector<std::string>{"a.md"});
  ASSERT_TRUE(prompt.selection);
  EXPECT_EQ(prompt.selection->id, "f1");
}

TEST(AgentRunTest, TheRequestsPageIsRecordedForTheSessionWhileItRuns) {
  AgentEngine t;
  // Holding the program keeps the run going while the page is checked. WaitStarted must come
  // before Specs is read, since the start happens on another thread.
  t.claude->hold = true;
  auto onKit = t.Run(R"({"backend": "claude", "prompt": "x", "page": "p2"})", false);
  ASSERT_TRUE(onKit) << onKit.error().Text();
  ASSERT_TRUE(t.claude->WaitStarted(1));
  EXPECT_EQ(t.d->PageFor((*onKit)->Info().id), "p2");
  // The prompt describes that page: the component there is listed without a page name.
  const std::string prompt = t.claude->Specs().at(0).prompt;
  EXPECT_NE(prompt.find("Buttons / Primary"), std::string::npos);
  EXPECT_EQ(prompt.find("(on page"), std::string::npos);
}

TEST(SaveAttachmentsTest, TextDocumentsImagesAndRefusals) {
  AgentEngine t;
  struct Case {
    std::string name;
    std::string mime;
    std::string data;
    std::string err;
  };
  // For text the extension decides, in any letter case and whatever the media type says; for
  // images the media type decides, so a GIF named .png is refused. Limits are inclusive: 204800
  // bytes pass and 204801 fail, and 10485761 is one byte over 10 MiB.
  const Case cases[] = {
      {"Notes.MD", "image/png", "# notes", ""},
      {"data.JSON", "", "{}", ""},
      {"logo.png", "image/gif", "GIF89a",
       R"(attachment "logo.png": attach PNG, JPEG or WebP images, or .md, .txt, .csv, .json or .svg files)"},
      {"big.txt", "text/plain", std::string(204801, 'a'),
       R"(attachment "big.txt" is larger than 200 KB; attach the part the design needs)"},
      {"edge.txt", "text/plain", std::string(204800, 'a'), ""},
      {"bad.txt", "text/plain", "\xff\xfe", R"(attachment "bad.txt" is not UTF-8 text)"},
      {"huge.webp", "image/webp", std::string(10485761, 'x'), R"(attachment "huge.webp" is larger than 10 MB)"},
  };
  for (const Case& c : cases) {
    // The limits apply to the decoded bytes: the 204800-byte edge case is 273068 characters long
    // as base64 and still passes.
    auto r = t.e->AgentRuns().saveAttachments(t.d->ID(), {{c.name, c.mime, B64(c.data)}});
    if (c.err.empty()) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().Text();
      ASSERT_EQ(r->Documents.size(), 1u) << c.name;
      EXPECT_EQ(r->Documents[0].text, c.data);
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().Text(), c.err);
    }
  }
  auto bad = t.e->AgentRuns().saveAttachments(t.d->ID(), {{"x.png", "image/png", "@@@"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Text(), R"(attachment "x.png": illegal base64 data)");

  // The image's extension comes from its media type, so "shot.PNG" is saved with a lower-case
  // ".png".
  auto two = t.e->AgentRuns().saveAttachments(
      t.d->ID(), {{"a.md", "text/markdown", B64("# A")}, {"shot.PNG", "image/png", B64("png")}});
  ASSERT_TRUE(two) << two.error().Text();
  ASSERT_EQ(two->Documents.size(), 1u);
  ASSERT_EQ(two->Images.size(), 1u);
  const std::filesystem::path doc = two->Documents[0].path;
  const std::filesystem::path image = two->Images[0];
  EXPECT_EQ(doc.filename(), "1-a.md");
  EXPECT_EQ(image.filename(), "reference-2.png");
  EXPECT_EQ(doc.parent_path(), image.parent_path());
  // Searching backwards from position 0 can only match at the start, which makes this a prefix
  // test. The rest of the folder name is random.
  EXPECT_EQ(doc.parent_path().filename().string().rfind("upload-", 0), 0u);
  EXPECT_EQ(doc.parent_path().parent_path(), t.home.dir / ("uploads/" + t.d->ID()));
  // Files and the document's upload folder are open to their owner only.
  EXPECT_EQ(fsx::TestDir::Mode(doc), 0600);
  EXPECT_EQ(fsx::TestDir::Mode(image), 0600);
  EXPECT_EQ(fsx::TestDir::Mode(t.home.dir / ("uploads/" + t.d->ID())), 0700);
  EXPECT_EQ(fsx::TestDir::Read(image), "png");
  // No attachments make no folder.
  auto none = t.e->AgentRuns().saveAttachments("other", {});
  ASSERT_TRUE(none);
  EXPECT_FALSE(std::filesystem::exists(t.home.dir / "uploads/other"));
}

TEST(PromptPartsTest, FramesKnowVisibilityOnlyWhenTold) {
  const json::Value overview = JSON(R"({"children": [
      {"id": "a", "name": "A", "type": "frame"}, {"id": "b", "name": "B", "type": "text"},
      {"id": "c", "name": "C", "type": "frame"}]})");
  const auto unknown = framesOf(overview, std::nullopt);
  ASSERT_EQ(unknown.size(), 3u);
  for (const agent::Frame& f : unknown) EXPECT_FALSE(f.visible.has_value()) << f.id;
  EXPECT_EQ(unknown[1].type, "text");

  const auto none = framesOf(overview, std::vector<std::string>{});
  ASSERT_EQ(none.size(), 3u);
  for (const agent::Frame& f : none) EXPECT_EQ(f.visible, false) << f.id;

  // The visible list is given as c, b, yet the result is b, c, a: visible layers move to the front
  // but keep the overview's order among themselves.
  const auto some = framesOf(overview, std::vector<std::string>{"c", "b"});
  std::vector<std::string> order;
  for (const agent::Frame& f : some) order.push_back(f.id);
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(some[0].visible, true);
  EXPECT_EQ(some[2].visible, false);
  EXPECT_TRUE(framesOf(JSON(R"({"children": null})"), std::nullopt).empty());
}

TEST(PromptPartsTest, ComponentsAreNamedByTheirSetAndPage) {
  const schema::Document tree(JSON(std::string(R"({"children": )") + testing::kTwoPages + "}"));
  // The only component lives on the page "Kit" (p2). Seen from p1 it carries that page name; seen
  // from p2 the name stays empty.
  const auto onHome = componentsOn(tree, JSON(R"({"page": "p1"})"));
  ASSERT_EQ(onHome.size(), 1u);
  EXPECT_EQ(onHome[0].id, "prim");
  EXPECT_EQ(onHome[0].name, "Buttons / Primary");
  EXPECT_EQ(onHome[0].page, "Kit");
  const auto onKit = componentsOn(tree, JSON(R"({"page": "p2"})"));
  ASSERT_EQ(onKit.size(), 1u);
  EXPECT_EQ(onKit[0].page, "");
  // Without a page the first one is here.
  EXPECT_EQ(componentsOn(tree, JSON("{}"))[0].page, "Kit");
}

TEST(PromptPartsTest, WithInvokedPutsTheSkillsFirst) {
  const std::vector<agent::InvokedSkill> two = {{.name = "brand"}, {.name = "grid"}};
  EXPECT_EQ(withInvoked("make it calm", two), "/brand /grid make it calm");
  // An empty prompt leaves "/brand " with a trailing space, which the trimming removes.
  EXPECT_EQ(withInvoked("", {{.name = "brand"}}), "/brand");
  EXPECT_EQ(withInvoked("plain", {}), "plain");
}

TEST(AgentMCPTest, TheEntryNamesTheDaemonAndTheTokenFileNeverTheToken) {
  config::Config cfg;
  cfg.Listen = "127.0.0.1:4567";
  cfg.Home = "/home/u/.vantle";
  cfg.Token = "secret-token";
  const agent::MCPServer bare = mcpEntry("", cfg);
  EXPECT_EQ(bare.command, "vantle-daemon");
  EXPECT_EQ(bare.args, (std::vector<std::string>{"mcp", "--require-daemon"}));
  // The whole map is compared, so without a token file there must be no VANTLE_TOKEN_FILE entry,
  // and a token slipping in under any name would fail here.
  EXPECT_EQ(bare.env, (std::map<std::string, std::string>{{"VANTLE_HOME", "/home/u/.vantle"},
                                                           {"VANTLE_LISTEN", "127.0.0.1:4567"}}));
  cfg.TokenFile = "/home/u/.vantle/run/token";
  const agent::MCPServer withFile = mcpEntry("/opt/vantle-daemon", cfg);
  EXPECT_EQ(withFile.command, "/opt/vantle-daemon");
  EXPECT_EQ(withFile.env.at("VANTLE_TOKEN_FILE"), "/home/u/.vantle/run/token");
  for (const auto& [k, v] : withFile.env) EXPECT_EQ(v.find("secret-token"), std::string::npos) << k;

  // The engine's entry is this very program.
  AgentEngine t;
  char buf[PATH_MAX];
  // readlink does not end its result with a zero byte, so the string below is built from the
  // returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(t.e->AgentRuns().AgentMCP().command, std::string(buf, static_cast<size_t>(n)));
}

}  // namespace
}  // namespace vantle::engine
