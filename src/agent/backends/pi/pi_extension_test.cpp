/*
 * Runs the generated module in a real node process and checks how it treats tool calls. Each test
 * describes a server entry, a work folder and some calls; drive writes the module and the calls to
 * disk, and the driver script loads both and prints one JSON line for the test to compare. The
 * fixture's temporary folder holds the driver, the modules, the work folders and a pretend home.
 * The tests are skipped where node is not found.
 */
#include "agent/backends/pi/pi_extension.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "agent/backends/cli/find_binary.h"
#include "agent/backends/cli/runner.h"
#include "base/context.h"
#include "fsx/testdir.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::agent {
namespace {

// Loads a generated module under node with a stand-in for Pi's extension interface, hands its
// tool-call handler each call and prints what the module did: the servers it registered, the
// events it watched, each call's answer and input afterwards, and target() of some paths.
constexpr std::string_view kDriver = R"js(
import { readFileSync } from "node:fs";
import { pathToFileURL } from "node:url";
const [modulePath, casesPath] = process.argv.slice(2);
const mod = await import(pathToFileURL(modulePath).href);
const servers = [], handlers = [];
mod.default({
  registerMcpServer: (name, config) => servers.push({ name, config }),
  on: (event, handler) => handlers.push({ event, handler }),
});
const cases = JSON.parse(readFileSync(casesPath, "utf8"));
const results = [];
for (const c of cases.calls) {
  const event = { toolName: c.tool, input: c.input ?? undefined };
  let answer;
  for (const h of handlers) if (h.event === "tool_call") answer = await h.handler(event, {});
  results.push({ answer: answer ?? null, input: event.input ?? null });
}
const targets = cases.targets.map((p) => mod.target(p));
console.log(JSON.stringify({ servers, events: handlers.map((h) => h.event), results, targets }));
)js";

// Every byte but letters, digits and "/._-" as %XX: a file URL of any path.
std::string fileURL(std::string_view path) {
  // A space, byte 32, becomes "%20", and a character of several UTF-8 bytes becomes one escape per
  // byte. Slashes stay, so the folders remain separate in the URL.
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

// One tool call for the driver. A null input reaches the handler as undefined, as if the call had
// none.
struct Call {
  std::string tool;
  json::Value input;
};

class PiExtensionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto node = FindBinary("node", "");
    if (!node) GTEST_SKIP() << "node is not installed";
    node_ = *node;
    fsx::TestDir::Write(dir_ / "driver.mjs", kDriver);
  }

  // What the module made for entry and work did with the calls and paths.
  json::Value drive(const MCPServer& entry, const std::string& work, const std::vector<Call>& calls,
                    const std::vector<std::string>& targets = {}) {
    // The counter gives each call its own folder, "m1", then "m2", so one test can drive several
    // modules without overwriting files.
    const std::string folder = dir_ / ("m" + std::to_string(++modules_));
    std::filesystem::create_directories(folder);
    fsx::TestDir::Write(folder + "/vantle.js", piExtension(entry, work));
    json::Value list = json::Value::Array();
    for (const Call& c : calls) {
      json::Value item = json::Value::Object();
      item.Set("tool", c.tool);
      item.Set("input", c.input);
      list.Push(item);
    }
    json::Value paths = json::Value::Array();
    for (const std::string& t : targets) paths.Push(t);
    json::Value cases = json::Value::Object();
    cases.Set("calls", list);
    cases.Set("targets", paths);
    fsx::TestDir::Write(folder + "/cases.json", json::Write(cases).value());

    std::vector<std::string> out;
    // HOME points into the test folder because node's homedir() reads it, which makes "~"
    // predictable and keeps the real home out of the test.
    const ProcessResult res = RunProcess(
        base::Background(),
        Command{.path = node_,
                .args = {dir_ / "driver.mjs", folder + "/vantle.js", folder + "/cases.json"},
                .env = {"HOME=" + dir_ / "home"}},
        [&](std::string_view line) { out.emplace_back(line); });
    EXPECT_TRUE(res.err) << res.err.error().Text() << "\n" << res.tail;
    // The driver prints exactly one line. Any other count gives a null value, which the callers'
    // IsObject assertion turns into a failure.
    if (out.size() != 1) return json::Value();
    return json::Parse(out[0]).value_or(json::Value());
  }

  static json::Value pathInput(std::string path) {
    json::Value v = json::Value::Object();
    v.Set("path", std::move(path));
    return v;
  }

  fsx::TestDir dir_;
  std::string node_;
  int modules_ = 0;
};

// Covers the path forms the handler must judge, in a folder whose own name holds quotes, a
// backslash, a backtick and a line separator. If the module did not keep that name intact, it
// would fail to load or would compare against the wrong root.
TEST_F(PiExtensionTest, KeepsEditsInsideTheWorkFolder) {
  // A folder name that would break out of any string it was pasted into.
  const std::string work = dir_ / "doc \"q\" '$\\{x}` \u2028 </script>";
  const std::string outside = dir_ / "outside";
  std::filesystem::create_directories(work + "/sub");
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(dir_ / "home");
  std::filesystem::create_directory_symlink(outside, work + "/out");
  // The target is deliberately not created: writing through this link would make a file outside,
  // although the link itself lies inside.
  std::filesystem::create_symlink(outside + "/new.txt", work + "/dangling");
  std::filesystem::create_directory_symlink(work + "/sub", work + "/inner");
  // A link to itself never resolves, so the script follows it until its depth limit throws, and
  // the error must end as a block.
  std::filesystem::create_symlink(work + "/loop", work + "/loop");

  const MCPServer entry{.command = "/bin/vantle-daemon",
                        .args = {"mcp", "--require-daemon"},
                        .env = {{"VANTLE_HOME", "/h\"</script>\u2028"}}};
  // The extra member shows that the handler rewrites the path alone and leaves the rest of the
  // input in place.
  json::Value withMore = pathInput("@sub/a.txt");
  withMore.Set("oldText", "a");
  const std::vector<Call> calls = {
      {"edit", pathInput("../x")},                     // 0: ".." out
      {"edit", withMore},                              // 1: "@" inside
      {"write", pathInput("out/x.txt")},               // 2: a link out
      {"write", pathInput("dangling")},                // 3: a link to a file not yet there
      {"write", pathInput("inner/b.txt")},             // 4: a link that stays inside
      {"read", pathInput("../../etc/passwd")},         // 5: not a writing tool
      {"edit", json::Value()},                         // 6: no input
      {"write", pathInput("~/x")},                     // 7: the home folder
      {"write", pathInput(fileURL(work + "/f.txt"))},  // 8: a file URL inside
      {"write", pathInput("a\u00a0b\u3000c.txt")},     // 9: Unicode spaces
      {"edit", pathInput("sub/../../x")},              // 10: ".." through a folder
      {"write", json::Value::Object()},                // 11: no path
      {"write", pathInput(work + "/abs.txt")},         // 12: absolute inside
      {"write", pathInput("loop/x")},                  // 13: a link loop
  };
  // These go directly to target, without the inside check, which is why the home folder is a valid
  // answer here although writing to it is blocked in call 7.
  const json::Value got = drive(entry, work, calls, {"~", "@~/y", "/c/x", "rel"});
  ASSERT_TRUE(got.IsObject());

  const json::Value servers = got.Get("servers");
  ASSERT_EQ(servers.Items().size(), 1u);
  EXPECT_EQ(servers.Items()[0].Get("name").AsString(), "vantle");
  // The expected text has escapes for the angle brackets and the line separator because the JSON
  // writer produces them; the value itself came through the script unchanged.
  EXPECT_EQ(json::Write(servers.Items()[0].Get("config")).value(),
            R"({"args":["mcp","--require-daemon"],"command":"/bin/vantle-daemon",)"
            R"("env":{"VANTLE_HOME":"/h\"\u003c/script\u003e\u2028"},"exposure":"direct"})");
  EXPECT_EQ(json::Write(got.Get("events")).value(), R"(["tool_call"])");

  const json::Value resultList = got.Get("results");
  const std::vector<json::Value>& results = resultList.Items();
  ASSERT_EQ(results.size(), calls.size());
  // Positions in calls, matching the numbers in its comments; a call inserted in the middle shifts
  // them. Call 6 is blocked for lack of input, and call 11 because target throws on a path that is
  // not a string.
  const std::vector<size_t> blocked = {0, 2, 3, 6, 7, 10, 11, 13};
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    const json::Value answer = results[i].Get("answer");
    if (std::find(blocked.begin(), blocked.end(), i) != blocked.end()) {
      EXPECT_TRUE(answer.Get("block").AsBool());
      EXPECT_EQ(answer.Get("reason").AsString(), piOutsideReason);
    } else {
      // The handler's undefined is printed as null by the driver, so null means the call may go
      // ahead.
      EXPECT_TRUE(answer.IsNull());
    }
  }
  auto pathOf = [&](size_t i) { return results[i].Get("input").Get("path").AsString(); };
  EXPECT_EQ(pathOf(1), work + "/sub/a.txt");
  EXPECT_EQ(results[1].Get("input").Get("oldText").AsString(), "a");
  // The link's own name is kept: links are resolved for the check, not in the path handed to Pi.
  EXPECT_EQ(pathOf(4), work + "/inner/b.txt");
  EXPECT_EQ(pathOf(5), "../../etc/passwd");  // left as it was
  EXPECT_EQ(pathOf(8), work + "/f.txt");
  // Both the no-break space and the ideographic space become plain ones, so the checked name is
  // the one that gets written.
  EXPECT_EQ(pathOf(9), work + "/a b c.txt");
  EXPECT_EQ(pathOf(12), work + "/abs.txt");
  EXPECT_EQ(pathOf(0), "../x");  // a blocked call's input is not changed

  // "/c/x" stays as it is because drive letters are recognised on Windows alone, and "rel" is
  // joined to the work folder rather than to node's current one.
  EXPECT_EQ(json::Write(got.Get("targets")).value(),
            json::Write(json::Value::Array({dir_ / "home", dir_ / "home/y", "/c/x", work + "/rel"}))
                .value());
}

// An empty folder must refuse even an absolute path, since nothing can be inside it. The entry has
// no command, so no server may be registered either.
TEST_F(PiExtensionTest, NoWorkFolderBlocksEveryChange) {
  std::filesystem::create_directories(dir_ / "home");
  const json::Value got = drive(MCPServer{}, "",
                                {{"edit", pathInput(dir_ / "a.txt")},
                                 {"write", pathInput("b.txt")},
                                 {"read", pathInput("c.txt")},
                                 {"bash", pathInput("d")}});
  ASSERT_TRUE(got.IsObject());
  const json::Value servers = got.Get("servers");
  EXPECT_TRUE(servers.Items().empty());
  const json::Value resultList = got.Get("results");
  const std::vector<json::Value>& results = resultList.Items();
  ASSERT_EQ(results.size(), 4u);
  EXPECT_TRUE(results[0].Get("answer").Get("block").AsBool());
  EXPECT_TRUE(results[1].Get("answer").Get("block").AsBool());
  EXPECT_TRUE(results[2].Get("answer").IsNull());
  // The handler judges "edit" and "write" and answers nothing for other names, even with no work
  // folder.
  EXPECT_TRUE(results[3].Get("answer").IsNull());
}

}  // namespace
}  // namespace vantle::agent
