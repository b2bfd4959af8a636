/*
 * Checks which tools a backend is offered and in what order, how their JSON arguments are refused
 * or passed on, and how backend answers become tool results. Most tests go through call(), which
 * expects a result; callTool() and Call() are used directly where an error is wanted. The two
 * kinds of failure are kept apart: a missing argument or a failed run is a ToolResult with IsError
 * set, while a wrong type, an unknown tool or an unencodable value is an error in place of a
 * result. The backends record the calls they get, which shows whether a refused call went no
 * further.
 */
#include "mcp/tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/base64.h"
#include "json/parse.h"
#include "json/write.h"
#include "mcp/mcp_testing.h"
#include "skills/manager.h"
#include "skills/skills_testing.h"
#include "styles/styles.h"

namespace vantle::mcp {
namespace {

using testing::commentingBackend;
using testing::fullBackend;
using testing::recorder;
using ::testing::ElementsAre;

// Keeps the order of the definitions, so that ElementsAre on the result checks the offering order
// as well as the set.
std::vector<std::string> names(const std::vector<Tool>& tools) {
  std::vector<std::string> out;
  for (const Tool& t : tools) out.push_back(t.Name);
  return out;
}

// Runs a tool that must give a result, even if that result has IsError set. A protocol error fails
// the test without stopping it, and the empty ToolResult returned then lets the checks that follow
// run without touching a missing value.
ToolResult call(Backend& b, std::string_view name, std::string_view args) {
  auto r = Call(base::Background(), b, name, args);
  EXPECT_TRUE(r) << name << " " << args << ": " << (r ? "" : r.error().Text());
  return r ? *r : ToolResult{};
}

// Expects exactly one content item, so comparing the text also proves that no picture or second
// text came with it. With no items it returns an empty text instead of indexing into an empty
// list.
std::string onlyText(const ToolResult& r) {
  EXPECT_EQ(r.Contents.size(), 1u);
  return r.Contents.empty() ? "" : r.Contents[0].Text;
}

TEST(Tools, OfferedByCapability) {
  recorder plain;
  commentingBackend commenting;
  fullBackend full;
  fullBackend mute;
  // Having the methods is not enough to be offered the tools: these flags take ask_user,
  // spawn_agents and wait_agents away again, which leaves six of the nine.
  mute.ask = false;
  mute.spawn = false;
  EXPECT_THAT(names(Tools(plain)), ElementsAre("execute", "get_app_state", "get_style", "read_skill"));
  EXPECT_THAT(names(Tools(commenting)), ElementsAre("execute", "get_app_state", "get_style",
                                                    "read_skill", "get_comments", "reply_comment"));
  EXPECT_THAT(names(Tools(full)),
              ElementsAre("execute", "get_app_state", "get_style", "read_skill", "get_comments",
                          "reply_comment", "ask_user", "spawn_agents", "wait_agents"));
  EXPECT_EQ(names(Tools(mute)).size(), 6u);
  EXPECT_EQ(ToolNames(false).size(), 7u);
  EXPECT_THAT(ToolNames(true),
              ElementsAre("execute", "get_app_state", "get_style", "read_skill", "get_comments",
                          "reply_comment", "ask_user", "spawn_agents", "wait_agents"));
}

TEST(Tools, DefinitionsOnTheWire) {
  // Spot checks of the schema shapes the agents validate their calls against.
  auto tools = toolDefinitions(true, true, true);
  // The indexes in this test are offering positions with all three groups on: 0 is execute, 2
  // get_style, 6 ask_user and 7 spawn_agents. A tool added or moved before one of them shifts the
  // later indexes.
  auto text = json::Write(tools[0].ToJSON());
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->starts_with(R"({"name":"execute","description":"Modify a Vantle document)"));
  EXPECT_EQ(tools[0].InputSchema.Get("required").Size(), 1u);
  EXPECT_EQ(tools[0].InputSchema.Get("properties").Get("edits").Get("items").Get("required").Size(), 2u);
  // get_style has no required member, because a call without arguments is valid and answers with
  // the listing.
  EXPECT_FALSE(tools[2].InputSchema.Has("required"));
  EXPECT_EQ(tools[2].InputSchema.Get("properties").Get("params").Get("additionalProperties").Get("type").AsString(), "string");
  const json::Value agents = tools[7].InputSchema.Get("properties").Get("agents");
  // Must agree with maxSubTasks, the limit that the refusal text "takes 1 to 6 agents" also
  // states.
  EXPECT_EQ(agents.Get("maxItems").AsNumber(), 6);
  EXPECT_EQ(agents.Get("minItems").AsNumber(), 1);
  const json::Value q = tools[6].InputSchema.Get("properties").Get("questions");
  EXPECT_EQ(q.Get("items").Get("properties").Get("options").Get("maxItems").AsNumber(), 4);
  EXPECT_THAT(tools[6].Description, ::testing::HasSubstr(R"(one "question" = "answer" line)"));
}

// Missing or blank arguments are answered in a tool result with IsError set, not as a protocol
// error, so the texts are compared whole.
TEST(Tools, ArgumentTexts) {
  struct argCase {
    std::string tool, args, want;
  };
  // Empty arguments and a JSON null both count as no arguments. A body of only white space counts
  // as missing. The spawn_agents cases go from the file path to the number of agents, with none,
  // an absent list and seven (one over the limit) sharing a text, and then to the single entry,
  // named by its index from 0: a blank task in the second entry gives agents[1].
  const std::vector<argCase> cases = {
      {"execute", "", "execute requires filePath"},
      {"get_app_state", "null", "get_app_state requires filePath"},
      {"get_comments", R"({"page":"p"})", "get_comments requires filePath"},
      {"reply_comment", R"({"filePath":"/a.vnt","threadId":"t","body":"  \n "})",
       "reply_comment requires filePath, threadId and body"},
      {"reply_comment", R"({"filePath":"/a.vnt","body":"hi"})",
       "reply_comment requires filePath, threadId and body"},
      {"spawn_agents", R"({"agents":[{"nodeId":"n","task":"t"}]})", "spawn_agents requires filePath"},
      {"spawn_agents", R"({"filePath":"/a.vnt","agents":[]})",
       "spawn_agents takes 1 to 6 agents, each with nodeId and task"},
      {"spawn_agents", R"({"filePath":"/a.vnt"})",
       "spawn_agents takes 1 to 6 agents, each with nodeId and task"},
      {"spawn_agents",
       R"({"filePath":"/a.vnt","agents":[{"nodeId":"1","task":"t"},{"nodeId":"2","task":"t"},{"nodeId":"3","task":"t"},{"nodeId":"4","task":"t"},{"nodeId":"5","task":"t"},{"nodeId":"6","task":"t"},{"nodeId":"7","task":"t"}]})",
       "spawn_agents takes 1 to 6 agents, each with nodeId and task"},
      {"spawn_agents", R"({"filePath":"/a.vnt","agents":[{"nodeId":"1","task":"t"},{"nodeId":"2","task":" "}]})",
       "agents[1] needs nodeId and task"},
      {"ask_user", "{}", "ask_user needs questions, or the questionId of an ask still waiting"},
  };
  for (const argCase& c : cases) {
    // A new backend for each case, so that an empty call list speaks for this case alone. It has
    // all the capabilities, so no refusal here can come from a missing one.
    fullBackend backend;
    ToolResult r = call(backend, c.tool, c.args);
    EXPECT_TRUE(r.IsError) << c.tool << " " << c.args;
    EXPECT_EQ(onlyText(r), c.want) << c.tool << " " << c.args;
    EXPECT_TRUE(backend.calls.empty()) << c.tool << " " << c.args;
  }
}

// An argument of the wrong type is refused as the call's error, never read as absent: read as
// absent, read_skill {"path": 5} would answer SKILL.md and an execute with bad edits would run
// without them.
TEST(Tools, ArgumentsOfTheWrongTypeAreRefused) {
  struct typeCase {
    std::string tool, args, message;
  };
  // The message gives the path to the offending value, with members joined by dots and array
  // positions in brackets counted from 0: in {"ids":["a",2]} the first id is fine and the second
  // is reported as ids[1].
  const std::vector<typeCase> cases = {
      {"read_skill", R"({"path":5})", "invalid arguments: path must be a string"},
      {"execute", R"({"filePath":7})", "invalid arguments: filePath must be a string"},
      {"execute", R"({"filePath":"/d/a.vnt","editId":"e-1","edits":"a->b"})",
       "invalid arguments: edits must be an array"},
      {"execute", R"({"filePath":"/d/a.vnt","editId":"e-1","edits":[1,2]})",
       "invalid arguments: edits[0] must be an object"},
      {"execute", R"({"filePath":"/d/a.vnt","edits":[{"find":"a","replace":"b","all":"yes"}]})",
       "invalid arguments: edits[0].all must be a boolean"},
      {"get_comments", R"({"filePath":"/a.vnt","resolved":"true"})",
       "invalid arguments: resolved must be a boolean"},
      {"get_style", R"({"name":"Swiss Precision","params":{"palette":3}})",
       "invalid arguments: params.palette must be a string"},
      {"spawn_agents", R"({"filePath":"/a.vnt","agents":[{"nodeId":5,"task":"t"}]})",
       "invalid arguments: agents[0].nodeId must be a string"},
      {"wait_agents", R"({"ids":["a",2]})", "invalid arguments: ids[1] must be a string"},
      {"ask_user", R"({"questionId":3})", "invalid arguments: questionId must be a string"},
  };
  for (const typeCase& c : cases) {
    fullBackend backend;
    // Uses callTool directly, because call() would report the expected error as a test failure and
    // would hide its code.
    auto r = callTool(base::Background(), backend, c.tool, c.args);
    // Stops the test if a result came back, since error() may be read only when there is one.
    ASSERT_FALSE(r) << c.tool << " " << c.args;
    EXPECT_EQ(r.error().code, kInvalidParams) << c.tool << " " << c.args;
    EXPECT_EQ(r.error().message, c.message) << c.tool << " " << c.args;
    EXPECT_TRUE(backend.calls.empty()) << c.tool << " " << c.args;
  }
}

TEST(Tools, NotAvailableTexts) {
  struct naCase {
    std::string tool, want;
  };
  const std::vector<naCase> cases = {
      {"get_comments", "get_comments is not available here"},
      {"reply_comment", "reply_comment is not available here"},
      {"spawn_agents", "spawn_agents is not available: this agent was not given sub-agents"},
      {"wait_agents", "wait_agents is not available: this agent was not given sub-agents"},
      {"ask_user",
       "ask_user is not available: no user follows this agent here; No user is available here; "
       "decide yourself and report your assumptions."},
  };
  // One argument text that satisfies all five tools, so that a refusal can come only from the
  // missing capability and not from a missing argument.
  const std::string args = R"({"filePath":"/a.vnt","threadId":"t","body":"b","agents":[{"nodeId":"n","task":"t"}],"questionId":"q"})";
  recorder plain;
  fullBackend unable;  // has the capabilities, but may not use the two that can be refused
  unable.spawn = false;
  unable.ask = false;
  for (const naCase& c : cases) {
    ToolResult r = call(plain, c.tool, args);
    EXPECT_TRUE(r.IsError);
    EXPECT_EQ(onlyText(r), c.want);
    // The two comment tools are left out for this backend, because it does support comments: the
    // calls would succeed and be recorded, and the check below that nothing reached it would fail.
    if (c.tool == "spawn_agents" || c.tool == "wait_agents" || c.tool == "ask_user") {
      EXPECT_EQ(onlyText(call(unable, c.tool, args)), c.want);
    }
  }
  EXPECT_TRUE(plain.calls.empty());
  EXPECT_TRUE(unable.calls.empty());
}

TEST(Tools, ExecuteFailures) {
  recorder backend;
  // The run has a log and a picture, yet onlyText below accepts just one item: a failed run
  // answers with its error and the hint alone. The hint appears because editID is set.
  backend.execResult = execute::RunResult{.success = false, .logs = {"log"}, .images = {"AAAA"},
                                       .error = "ReferenceError: x is not defined", .editID = "e-1"};
  ToolResult r = call(backend, "execute", R"({"filePath":"/d/a.vnt","input":"x"})");
  EXPECT_TRUE(r.IsError);
  EXPECT_EQ(onlyText(r),
            "ReferenceError: x is not defined (retry with the same filePath, editId=\"e-1\" and "
            "edits=[{find, replace, all?}] instead of resending input: the edits patch the failed "
            "snippet, which then runs again whole; set all: true when find matches more than once)");

  // Without an editID there is nothing to patch, so the error stands without the hint.
  backend.execResult = execute::RunResult{.success = false, .error = "document is locked"};
  EXPECT_EQ(onlyText(call(backend, "execute", R"({"filePath":"/d/a.vnt","input":"x"})")),
            "document is locked");

  // Here the backend call itself fails, rather than the snippet it ran. This too becomes a result
  // with IsError set, so that the model can read the text.
  backend.execResult = base::Fail("daemon returned 409: busy");
  r = call(backend, "execute", R"({"filePath":"/d/a.vnt","input":"x"})");
  EXPECT_TRUE(r.IsError);
  EXPECT_EQ(onlyText(r), "daemon returned 409: busy");
}

TEST(Tools, ExecuteRequest) {
  struct reqCase {
    std::string args;
    std::string wantRequest;  // the request's JSON form
  };
  // The page argument does not show up in the request. A null member counts as absent: input
  // disappears, and so does the all of the first edit. A null entry in edits is not dropped but
  // becomes an edit with empty find and replace, so one edit and one null give two edits. The all
  // member is written only when it is true.
  const std::vector<reqCase> cases = {
      {R"({"filePath":"/d/a.vnt","input":"Print(1);","page":"p2"})", R"({"input":"Print(1);"})"},
      {R"({"filePath":"/d/a.vnt","input":null,"editId":"e-1","edits":[{"find":"a","replace":"b","all":null},null]})",
       R"({"edits":[{"find":"a","replace":"b"},{"find":"","replace":""}],"editId":"e-1"})"},
      {R"({"filePath":"/d/a.vnt","editId":"e-1","edits":[{"find":"a","replace":"b"},{"find":"c","replace":"d","all":true}]})",
       R"({"edits":[{"find":"a","replace":"b"},{"find":"c","replace":"d","all":true}],"editId":"e-1"})"},
  };
  for (const reqCase& c : cases) {
    recorder backend;
    ToolResult r = call(backend, "execute", c.args);
    EXPECT_FALSE(r.IsError) << c.args;
    ASSERT_EQ(backend.calls, std::vector<std::string>{"Execute /d/a.vnt"});
    EXPECT_EQ(json::Write(backend.lastRequest.ToJSON()).value_or(""), c.wantRequest) << c.args;
  }
}

TEST(Tools, ExecuteWithTwoScreenshots) {
  recorder backend;
  // Neither logs nor an error are set, and the expected text has no member for them. The pictures
  // are not in that text either: they follow it as items of their own, in the order the run gave
  // them.
  backend.execResult = execute::RunResult{.success = true,
                                       .names = {{"card", "n1"}},
                                       .images = {"iVBORw0KGgo=", "iVBORw0KGgp="}};
  ToolResult r = call(backend, "execute", R"({"filePath":"/d/a.vnt","input":"Print(1);"})");
  EXPECT_FALSE(r.IsError);
  ASSERT_EQ(r.Contents.size(), 3u);
  EXPECT_EQ(r.Contents[0].Type, "text");
  EXPECT_EQ(r.Contents[0].Text, "{\n  \"success\": true,\n  \"names\": {\n    \"card\": \"n1\"\n  }\n}");
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(r.Contents[i].Type, "image");
    EXPECT_EQ(r.Contents[i].MimeType, "image/png");
    EXPECT_TRUE(r.Contents[i].Text.empty());
  }
  EXPECT_EQ(r.Contents[1].Data, "iVBORw0KGgo=");
  EXPECT_EQ(r.Contents[2].Data, "iVBORw0KGgp=");
  // The wire form writes only the members that belong to each item's type, and has no error member
  // when the call succeeded.
  EXPECT_EQ(json::Write(r.ToJSON()).value_or(""),
            R"({"content":[{"type":"text","text":"{\n  \"success\": true,\n  \"names\": {\n    \"card\": \"n1\"\n  }\n}"},{"type":"image","data":"iVBORw0KGgo=","mimeType":"image/png"},{"type":"image","data":"iVBORw0KGgp=","mimeType":"image/png"}]})");
}

TEST(Tools, ReadSkillNames) {
  // The path is trimmed and loses a leading "./" and the ".md" ending. No path, SKILL, skill and
  // vantle all mean the main document. A bare name or one under guide/ gets vantle/ in front, so
  // "./guide/landing-page.md" becomes vantle/guide/landing-page, while another folder, as in
  // brand-kit/colors.md, is kept as the skill's own name. When skill is given too, it wins over
  // path.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{}", "vantle"},
      {R"({"path":"SKILL.md"})", "vantle"},
      {R"({"path":" skill "})", "vantle"},
      {R"({"path":"vantle"})", "vantle"},
      {R"({"path":"execute.md"})", "vantle/execute"},
      {R"({"path":"typography"})", "vantle/typography"},
      {R"({"path":"./guide/landing-page.md"})", "vantle/guide/landing-page"},
      {R"({"path":"guide/slides.md"})", "vantle/guide/slides"},
      {R"({"path":"brand-kit/colors.md"})", "brand-kit/colors"},
      {R"({"path":"execute.md","skill":"brand-kit/colors"})", "brand-kit/colors"},
  };
  for (const auto& [args, want] : cases) {
    recorder backend;
    ToolResult r = call(backend, "read_skill", args);
    EXPECT_FALSE(r.IsError);
    EXPECT_EQ(backend.calls, std::vector<std::string>{"Skill " + want}) << args;
  }
  recorder failing;
  failing.skillResult = base::Fail("skill \"nope\" not found; available: vantle");
  ToolResult r = call(failing, "read_skill", R"({"path":"nope/x.md"})");
  EXPECT_TRUE(r.IsError);
  EXPECT_EQ(onlyText(r), "skill \"nope\" not found; available: vantle");
}

// read_skill against the skills manager itself: the names it makes are names the catalog serves.
class managerBackend : public recorder {
 public:
  explicit managerBackend(std::string dir) : skills(std::move(dir)) {}
  // Answers from the manager's documents instead of the fixed skillResult, so a name that
  // read_skill builds wrongly shows up as a failed lookup.
  base::Result<std::string> Skill(const base::Context&, const std::string& name) override {
    return skills.Get(name);
  }
  skills::Manager skills;
};

TEST(Tools, ReadSkillThroughTheSkillsManager) {
  skills::testing::SkillsDir dir;
  dir.skill("brand-kit", "brand-kit", "Brand colours");
  dir.write("brand-kit/colors.md", "# Colours of the brand\n");
  managerBackend backend(dir.dir);
  // The expected texts come from separate managers over the same directory, so the test holds
  // whatever the guide says.
  auto guide = skills::Manager(dir.dir).Get("vantle");
  ASSERT_TRUE(guide);
  EXPECT_EQ(onlyText(call(backend, "read_skill", "")), *guide);
  auto execute = skills::Manager(dir.dir).Get("vantle/execute");
  ASSERT_TRUE(execute);
  EXPECT_EQ(onlyText(call(backend, "read_skill", R"({"path":"execute.md"})")), *execute);
  EXPECT_EQ(onlyText(call(backend, "read_skill", R"({"path":"brand-kit/colors.md"})")),
            "# Colours of the brand\n");
  ToolResult missing = call(backend, "read_skill", R"({"path":"no-such-doc.md"})");
  EXPECT_TRUE(missing.IsError);
  EXPECT_THAT(onlyText(missing), ::testing::HasSubstr("not found"));
}

TEST(Tools, StyleSlug) {
  // The é of Café is two bytes in UTF-8, neither an ASCII letter, so together with the space they
  // form one run and give a single "-": caf-noir. Runs at either end give none, which is why "!!!"
  // ends up empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Swiss Precision", "swiss-precision"},
      {"  Swiss / Precision  ", "swiss-precision"},
      {"--Neo--Brutalism 2000!", "neo-brutalism-2000"},
      {"Café Noir", "caf-noir"},
      {"", ""},
      {"!!!", ""},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(styleSlug(name), want) << name;
}

TEST(Tools, StringParams) {
  auto params = json::Parse(R"({"roundness":"soft","elevation":2,"headings":"Inter","x":null})");
  ASSERT_TRUE(params);
  auto got = stringParams(*params);
  // Two of the four members are texts; the number and the null are dropped. The size is checked
  // first because operator[] on the map would add a missing key.
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(got["roundness"], "soft");
  EXPECT_EQ(got["headings"], "Inter");
  EXPECT_TRUE(stringParams(json::Value("roundness")).empty());
}

// A small tree with one example picture.
const unsigned char kWebp[] = {'R', 'I', 'F', 'F', 0, 1, 2, 3};
// The path must be the slug of the archetype's name, here Swiss Precision, between "styles/" and
// ".webp", or get_style finds no picture for it.
const embed::Entry kEntries[] = {
    {"styles/swiss-precision.webp", kWebp, sizeof kWebp, sizeof kWebp, false},
};

TEST(Tools, GetStyle) {
  embed::Tree tree(kEntries);
  // Binds the tree for the whole process, not for this backend, so it stays in force until it is
  // replaced below.
  SetStyleExamples(&tree);
  recorder backend;

  ToolResult listing = call(backend, "get_style", "");
  EXPECT_FALSE(listing.IsError);
  EXPECT_EQ(onlyText(listing), styles::Listing());

  auto options = styles::Brief("Swiss Precision", {});
  ASSERT_TRUE(options);
  ToolResult byName = call(backend, "get_style", R"({"name":"Swiss Precision"})");
  ToolResult byArchetype = call(backend, "get_style", R"({"archetype":"Swiss Precision"})");
  ASSERT_EQ(byName.Contents.size(), 3u);
  // The two fallbacks differ so that two failed writes cannot pass as equal. The archetype member
  // works as another name for name.
  EXPECT_EQ(json::Write(byName.ToJSON()).value_or("a"), json::Write(byArchetype.ToJSON()).value_or("b"));
  EXPECT_EQ(byName.Contents[0].Text, options->Text);
  EXPECT_TRUE(byName.Contents[1].Text.starts_with("The image that follows, if your model can see images, is one dressing"));
  EXPECT_EQ(byName.Contents[2].Type, "image");
  EXPECT_EQ(byName.Contents[2].MimeType, "image/webp");
  // The length is passed explicitly because the bytes contain a zero, where a view made from the
  // pointer alone would end.
  EXPECT_EQ(byName.Contents[2].Data, base::EncodeBase64(std::string_view(reinterpret_cast<const char*>(kWebp), sizeof kWebp)));
  EXPECT_FALSE(byName.IsError);

  // Another archetype has no picture in this tree: the brief alone.
  std::string other;
  // Takes the first archetype whose slug is not the one in the tree, so the test does not depend
  // on a second name staying in the catalog.
  for (const std::string& n : styles::Names()) {
    if (styleSlug(n) != "swiss-precision") {
      other = n;
      break;
    }
  }
  ASSERT_FALSE(other.empty());
  // Built as a value and then written, so that whatever the name contains is escaped properly.
  json::Value args = json::Value::Record();
  args.Set("name", other);
  ToolResult alone = call(backend, "get_style", json::Write(args).value_or(""));
  EXPECT_FALSE(alone.IsError);
  EXPECT_EQ(alone.Contents.size(), 1u);

  ToolResult unknown = call(backend, "get_style", R"({"name":"No Such Style"})");
  EXPECT_TRUE(unknown.IsError);
  EXPECT_FALSE(onlyText(unknown).empty());
  // Unbinds the tree, which is local to this test and must not be used after it ends. The same
  // archetype then gives the brief alone, where it gave three items before.
  SetStyleExamples(nullptr);
  EXPECT_EQ(call(backend, "get_style", R"({"name":"Swiss Precision"})").Contents.size(), 1u);
  EXPECT_TRUE(backend.calls.empty());
}

TEST(Tools, CommentsAndSubAgentsReachTheBackend) {
  fullBackend backend;
  EXPECT_FALSE(call(backend, "get_comments", R"({"filePath":"/a.vnt","page":"p1","resolved":true})").IsError);
  EXPECT_FALSE(call(backend, "reply_comment", R"({"filePath":"/a.vnt","threadId":"t1","body":"  done  "})").IsError);
  // Blank texts are refused, but a text that passes is handed on with its outer spaces intact. The
  // same goes for the nodeId and the task below.
  EXPECT_EQ(backend.lastBody, "  done  ");
  EXPECT_FALSE(call(backend, "spawn_agents", R"({"filePath":"/a.vnt","agents":[{"nodeId":" n1","task":"hero "}]})").IsError);
  ASSERT_EQ(backend.lastTasks.size(), 1u);
  EXPECT_EQ(backend.lastTasks[0].NodeID, " n1");
  EXPECT_EQ(backend.lastTasks[0].Task, "hero ");
  EXPECT_FALSE(call(backend, "wait_agents", "").IsError);
  // Without ids the backend gets no list at all, which it can tell apart from an empty one.
  EXPECT_FALSE(backend.lastIDs.has_value());
  EXPECT_FALSE(call(backend, "wait_agents", R"({"ids":["a","b"]})").IsError);
  EXPECT_EQ(backend.lastIDs, (std::vector<std::string>{"a", "b"}));
  EXPECT_THAT(backend.calls, ElementsAre("Comments /a.vnt p1 resolved", "ReplyComment /a.vnt t1",
                                         "Spawn /a.vnt", "WaitAgents", "WaitAgents"));
}

TEST(Tools, UnencodableValueIsAnInternalError) {
  recorder backend;
  json::Value state = json::Value::Object();
  // JSON has no way to write a NaN, so the backend's answer is fine but encoding it fails. The
  // code expected below is the JSON-RPC one for an internal error.
  state.Set("x", std::numeric_limits<double>::quiet_NaN());
  backend.stateResult = state;
  auto out = callTool(base::Background(), backend, "get_app_state", R"({"filePath":"/a.vnt"})");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().code, -32603);
  EXPECT_FALSE(out.error().message.empty());
}

TEST(Tools, CallReportsProtocolErrorsAsErrors) {
  recorder backend;
  auto unknown = Call(base::Background(), backend, "draw", "{}");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().Text(), "unknown tool \"draw\"");
  // The text is valid JSON but an array, and arguments must be an object or null.
  auto bad = Call(base::Background(), backend, "execute", "[1]");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Text().starts_with("invalid arguments: "));
}

}  // namespace
}  // namespace vantle::mcp
