/*
 * These tests drive script nodes from finding the source to the finished nodes. The ScriptFiles
 * fixture lays out real files and links to check which paths scriptSource accepts, and the input
 * tests call resolveScriptInputs directly. The rest run small programs through evalScriptNode and
 * look at the nodes or the error text. The tests for endless and memory-hungry programs run into
 * real limits, so they take noticeable time.
 */
#include "execute/script/script_nodes.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/gofmt.h"
#include "doc/doc_testing.h"
#include "fsx/testdir.h"

namespace vantle::execute {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using doc::testing::JSON;

// variables is pasted in as raw JSON, so it must be a complete object. The document has no nodes,
// since only its variables matter to a script node.
schema::Document docWith(std::string_view variables = "{}") {
  return schema::Document(JSON(fmt::format(R"({{"variables":{},"children":[]}})", variables)));
}

// The size of 200 by 100 is what programs see as vantle.width and vantle.height. inputs is JSON
// text as well.
json::Value scriptNode(std::string_view script, std::string_view inputs = "{}") {
  json::Value n = JSON(R"({"id":"s1","type":"script","width":200,"height":100})");
  n.Set("script", std::string(script));
  n.Set("inputs", JSON(inputs));
  return n;
}

// Gives a readable text for a success too, so a test that expects an error fails with a clear
// message instead of reading an error that is not there.
std::string errorOf(const base::Result<std::vector<json::Value>>& r) {
  return r ? std::string("(no error)") : r.error().Text();
}

// A folder holding a document path and its script files, plus one folder outside it.
struct ScriptFiles : ::testing::Test {
  // A folder of its own: ctest runs the tests of this fixture in parallel processes.
  fsx::TestDir dir;
  // The members below build on each other and are initialised in the order they are declared, so
  // that order must stay.
  fs::path root = dir.Path();
  fs::path folder = root / "project";
  // No file is created at this path. The code under test uses only its folder.
  std::string docPath = (folder / "design.vnt").string();

  void SetUp() override {
    fs::create_directories(folder / "lib");
    write(folder / "gen.js", "return [{type: 'frame'}];");
    // Lies beside the project folder, not in it, so any test that manages to read it has left the
    // document's folder.
    write(root / "secret.js", "return [{type: 'text', name: 'stolen'}];");
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before anything reads it.
  static void write(const fs::path& p, std::string_view text) { std::ofstream(p) << text; }
  // Leaves script empty by default, which counts as blank and makes scriptSource turn to the uri.
  json::Value uriNode(std::string_view uri, std::string_view script = "") {
    json::Value n = JSON(R"({"id":"s1","type":"script"})");
    n.Set("scriptUri", std::string(uri));
    n.Set("script", std::string(script));
    return n;
  }
};

TEST_F(ScriptFiles, SourceComesInlineUnlessBlankThenFromTheFileBesideTheDocument) {
  // Both sources are given here, and the inline text must win.
  EXPECT_EQ(*scriptSource(docPath, uriNode("gen.js", "return [];")), "return [];");
  // All three spellings must lead to the same file, and the script of blanks and a line end must
  // not count as a program.
  for (std::string_view uri : {"gen.js", "./gen.js", "/gen.js"}) {
    auto src = scriptSource(docPath, uriNode(uri, "  \n "));
    ASSERT_TRUE(src.has_value()) << uri << ": " << src.error().Text();
    EXPECT_EQ(*src, "return [{type: 'frame'}];") << uri;
  }
  EXPECT_EQ(scriptSource(docPath, JSON(R"({"type":"script"})")).error().Text(),
            "script node has neither scriptUri nor script");
  EXPECT_EQ(scriptSource("", uriNode("gen.js")).error().Text(),
            R"(cannot resolve scriptUri "gen.js" without a file-backed document)");
  // Only the start is compared, because the rest of the message comes from reading the file and
  // can differ between systems.
  EXPECT_THAT(scriptSource(docPath, uriNode("missing.js")).error().Text(),
              HasSubstr(R"(read script "missing.js": )"));
}

TEST_F(ScriptFiles, SourceOutsideTheDocumentsFolderIsRefused) {
  // The second path would resolve back into the folder and the third is an ordinary file name, yet
  // both are refused because they contain "..".
  for (std::string_view uri : {"../secret.js", "a/../gen.js", "my..gen.js"}) {
    EXPECT_EQ(scriptSource(docPath, uriNode(uri)).error().Text(),
              fmt::format("invalid scriptUri {}", base::Quote(uri)));
  }
  // Links that lead out of the folder, to a file or through a folder, are refused too; a link
  // that stays inside is fine.
  fs::create_symlink(root / "secret.js", folder / "link.js");
  // A link to the parent folder: "up/secret.js" has no ".." in it, so only following the links
  // shows that it leads outside.
  fs::create_symlink(root, folder / "up");
  fs::create_symlink(folder / "gen.js", folder / "lib" / "inside.js");
  for (std::string_view uri : {"link.js", "up/secret.js"}) {
    EXPECT_THAT(scriptSource(docPath, uriNode(uri)).error().Text(),
                HasSubstr("leads outside the document's folder"))
        << uri;
  }
  EXPECT_EQ(*scriptSource(docPath, uriNode("lib/inside.js")), "return [{type: 'frame'}];");
  // The same refusal must come through evalScriptNode, which returns before it submits any job.
  auto r = evalScriptNode(docPath, docWith(), uriNode("link.js"));
  EXPECT_THAT(errorOf(r), HasSubstr("invalid scriptUri"));
}

TEST(ScriptInputs, DefaultsProvidedValuesAndVariables) {
  // Each line covers one rule: a plain default, a number that does not parse, a boolean, a quoted
  // text, an input without a default, and a name declared twice.
  const std::string src =
      "// @input count: number = 3\n"
      "// @input bad: number = abc\n"
      "// @input on: boolean = true\n"
      "// @input label: string = \"Hi\"\n"
      "// @input tint: color\n"
      "// @input count2: number = 1\n"
      "// @input count2: string = 2\n"
      "return [];";
  // The variable has one value for each of two modes. Inputs are resolved without a theme, and the
  // expected result is the first entry, "#111".
  auto doc = docWith(R"({"brand":{"type":"color","value":[{"value":"#111","theme":{"mode":"light"}},{"value":"#222","theme":{"mode":"dark"}}]}})");
  auto in = resolveScriptInputs(src, doc, scriptNode(src, R"({"tint":"$brand"})"));
  ASSERT_TRUE(in.has_value()) << in.error().Text();
  // "abc" becomes 0, true stays a text, and count2 is the text "2" because its later declaration
  // is a string.
  EXPECT_EQ(*in, JSON(R"({"count":3,"bad":0,"on":"true","label":"Hi","tint":"#111","count2":"2"})"));

  // In the first case a has no value and zzz is not declared; the error names a, since declared
  // inputs are checked first.
  struct Case {
    std::string source, inputs, error;
  } cases[] = {
      {"// @input a: number\n// @input b: string = x\n", "{\"zzz\":1}", R"(missing input "a")"},
      {"// @input a: number = 1\n", R"({"a":2,"other":1})",
       R"(unknown input "other" (declare it with an @input directive))"},
      // A declaration on a last line without a line end is not seen.
      {"return [];\n// @input last: number = 1", R"({"last":2})",
       R"(unknown input "last" (declare it with an @input directive))"},
  };
  for (const Case& c : cases) {
    auto r = resolveScriptInputs(c.source, doc, scriptNode(c.source, c.inputs));
    ASSERT_FALSE(r.has_value()) << c.source;
    EXPECT_EQ(r.error().Text(), c.error) << c.source;
  }
}

TEST(ScriptNodes, ProgramSeesSizeAndInputsAndItsNodesAreCompleted) {
  // n keeps its default of 2, so the loop adds a rectangle and an ellipse before the text node.
  // label has a default too, but the node provides "go".
  const std::string src =
      "// @input n: number = 2\n"
      "// @input label: string = \"x\"\n"
      "const out = [];\n"
      "for (let i = 0; i < vantle.input.n; i++)\n"
      "  out.push({type: i % 2 ? 'ellipse' : 'rectangle', id: 'mine', width: vantle.width / 2,\n"
      "            height: vantle.height, text: vantle.input.label});\n"
      "out.push({type: 'text', name: 'kept'});\n"
      "return out;";
  // An empty document path is fine here because the source is inline.
  auto r = evalScriptNode("", docWith(), scriptNode(src, R"({"label":"go"})"));
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ((*r)[0].Get("name"), json::Value("rectangle 1"));
  EXPECT_EQ((*r)[1].Get("name"), json::Value("ellipse 2"));
  EXPECT_EQ((*r)[2].Get("name"), json::Value("kept"));
  // Half of the node's width of 200.
  EXPECT_EQ((*r)[0].Get("width"), json::Value(100));
  EXPECT_EQ((*r)[0].Get("height"), json::Value(100));
  EXPECT_EQ((*r)[1].Get("text"), json::Value("go"));
  // The program sets the same id on both shapes, so they differ only if each id is replaced.
  EXPECT_NE((*r)[0].Get("id"), json::Value("mine"));
  EXPECT_NE((*r)[0].Get("id"), (*r)[1].Get("id"));
}

TEST(ScriptNodes, RandomRestartsFromTheSeedInEveryEvaluation) {
  // Works out the expected numbers independently of the script. Unsigned 32-bit arithmetic drops
  // the high bits just as >>> 0 does in the program's generator.
  uint32_t s = 0x9E3779B9u;
  json::Value want = json::Value::Array();
  for (int i = 0; i < 3; ++i) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    // Dividing a 32-bit integer by 2 to the power 32 is exact in a double, so the values can be
    // compared for equality.
    want.Push(static_cast<double>(s) / 4294967296.0);
  }
  const std::string src =
      "return [{type: 'rectangle', r: [Math.random(), Math.random(), Math.random()]}];";
  auto first = evalScriptNode("", docWith(), scriptNode(src));
  auto second = evalScriptNode("", docWith(), scriptNode(src));
  ASSERT_TRUE(first.has_value()) << first.error().Text();
  ASSERT_TRUE(second.has_value()) << second.error().Text();
  EXPECT_EQ((*first)[0].Get("r"), want);
  EXPECT_EQ((*second)[0].Get("r"), want);
  // The random numbers repeat between evaluations, but the ids must not.
  EXPECT_NE((*first)[0].Get("id"), (*second)[0].Get("id"));
}

TEST(ScriptNodes, BadProgramsFailWithTheirReason) {
  // The first program returns nothing, which is not an array either. Item numbers in the errors
  // count from 0, so the 5 after a valid frame is node 1.
  struct Case {
    std::string source, error;
  } cases[] = {
      {"const x = 1;", "script must return an array of nodes"},
      {"return {type: 'frame'};", "script must return an array of nodes"},
      {"return [{type: 'frame'}, 5];", "script node 1 is not an object"},
      {"return [{name: 'x'}];", "script node 0 has no type"},
      {"return [{type: ''}];", "script node 0 has no type"},
      {"return [typeof Insert, typeof document];", "script node 0 is not an object"},
      {"throw new Error('boom');", "script error: "},
      {"return [;", "script error: "},
  };
  for (const Case& c : cases) {
    auto r = evalScriptNode("", docWith(), scriptNode(c.source));
    // A substring is enough because the interpreter's own wording follows the "script error: "
    // prefix.
    EXPECT_THAT(errorOf(r), HasSubstr(c.error)) << c.source;
  }
  auto boom = evalScriptNode("", docWith(), scriptNode("throw new Error('boom');"));
  EXPECT_THAT(errorOf(boom), HasSubstr("boom"));
  // The design API is not there: its names are undefined.
  auto api = evalScriptNode(
      "", docWith(), scriptNode("return [{type: 'text', a: typeof Insert, b: typeof document}];"));
  ASSERT_TRUE(api.has_value()) << api.error().Text();
  EXPECT_EQ((*api)[0].Get("a"), json::Value("undefined"));
  EXPECT_EQ((*api)[0].Get("b"), json::Value("undefined"));
}

TEST(ScriptNodes, AProgramThatNeverEndsIsStopped) {
  // 300 ms is well below the node's own limit of 3 s, so the run's deadline is what cuts the
  // budget and decides which message appears.
  auto [ctx, cancel] = base::WithTimeout(base::Background(), std::chrono::milliseconds(300));
  auto start = std::chrono::steady_clock::now();
  // The loop catches whatever it can, so the program ends only if an interrupt cannot be swallowed
  // by its catch block.
  auto r = evalScriptNode("", docWith(),
                          scriptNode("while (true) { try { for (;;) {} } catch (e) {} }"), ctx);
  // Called only after the evaluation has returned, so the deadline and not this cancel ended the
  // program.
  cancel();
  // Far below never: the loop would otherwise run for ever.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(errorOf(r), "script error: the run ended before the script did");
  // The interpreter is fine afterwards.
  auto next = evalScriptNode("", docWith(), scriptNode("return [{type: 'frame'}];"));
  EXPECT_TRUE(next.has_value()) << next.error().Text();
}

TEST(ScriptNodes, AProgramThatNeverEndsMeetsItsOwnTimeLimit) {
  // No run deadline: the node's own limit stops it.
  auto r = evalScriptNode("", docWith(), scriptNode("for (;;) {}"));
  // With no deadline the budget stays at 3000 ms, which the message prints as 3s. The test takes
  // at least that long.
  EXPECT_EQ(errorOf(r), "script error: the script did not finish within its time limit of 3s");
}

TEST(ScriptNodes, AProgramThatEatsMemoryIsStoppedByItsHeapCap) {
  // Every string stays reachable through keep, so garbage collection cannot free them and the heap
  // has to grow.
  auto r = evalScriptNode(
      "", docWith(), scriptNode("const keep = []; for (let i = 0; ; i++) keep.push('s' + i);"));
  // Near its cap the engine may keep collecting instead of failing the allocation at once; then
  // the time limit is what stops the script. Either way it ends with a script error.
  EXPECT_THAT(errorOf(r), testing::AnyOf("script error: out of memory",
                                         "script error: the script did not finish within its "
                                         "time limit of 3s"));
  // The next evaluation must work normally after one that used up its heap.
  auto next = evalScriptNode("", docWith(), scriptNode("return [{type: 'frame'}];"));
  EXPECT_TRUE(next.has_value()) << next.error().Text();
}

}  // namespace
}  // namespace vantle::execute
