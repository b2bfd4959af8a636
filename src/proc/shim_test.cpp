/*
 * Checks how batch shims are recognised, parsed and replaced by node, and which arguments a real
 * batch file refuses. The first tests call isBatch and shimTarget on plain text; the later ones
 * write small files into a TempDir and go through unshim or Command::Make. No command is started,
 * so the files need only exist and hold the right text. ScopedLookNode swaps the global lookNode,
 * which keeps the results independent of any node installed on the machine.
 */
#include "proc/shim.h"

#include <gtest/gtest.h>
#include <re2/re2.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/context.h"
#include "proc/command.h"

namespace vantle::proc {
namespace {

namespace fs = std::filesystem;

// A fresh folder for one test, removed with everything in it when the object goes out of scope.
// Paths given to Write are relative to it.
class TempDir {
 public:
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "vantle-shim-XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer itself, so it needs writable storage, and
    // the returned pointer is copied before templ goes away.
    path_ = ::mkdtemp(templ.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& rel, const std::string& contents) const {
    fs::path p = fs::path(path_) / rel;
    fs::create_directories(p.parent_path());
    // The stream is a temporary: it is closed at the end of this statement, so the contents are on
    // file before the path is returned.
    std::ofstream(p, std::ios::binary) << contents;
    return p.string();
  }

 private:
  std::string path_;
};

// Replaces lookNode for one test.
class ScopedLookNode {
 public:
  explicit ScopedLookNode(std::function<base::Result<std::string>()> fn) : saved_(lookNode) {
    lookNode = std::move(fn);
  }
  // Runs on an early return from a failed ASSERT as well, so one test's replacement does not leak
  // into the next.
  ~ScopedLookNode() { lookNode = saved_; }

 private:
  std::function<base::Result<std::string>()> saved_;
};

// The cases cover letter case, a name that is nothing but the extension, an extension that is not
// the last one, and one that belongs to a folder.
TEST(ShimTest, RecognisesBatchFilesByTheirLastElement) {
  const struct {
    const char* path;
    bool want;
  } cases[] = {
      {"tool.cmd", true},   {"C/bin/TOOL.CMD", true}, {"x/run.Bat", true},
      {".cmd", true},       {"tool.cmd.exe", false},  {"dir.cmd/tool", false},
      {"tool.cmdx", false}, {"tool", false},          {"/usr/bin/node", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isBatch(c.path), c.want) << c.path;
}

TEST(ShimTest, FindsTheScriptOfAnNpmShim) {
  const struct {
    const char* line;
    const char* want;  // nullptr: no match
  } cases[] = {
      {R"("%_prog%"  "%dp0%\node_modules\@openai\codex\bin\codex.js" %*)",
       R"(node_modules\@openai\codex\bin\codex.js)"},
      {R"("%~dp0\node.exe"  "%~dp0\node_modules\pkg\cli.mjs" %*)", R"(node_modules\pkg\cli.mjs)"},
      {R"(  "%DP0%\lib\Main.CJS"	%*)", R"(lib\Main.CJS)"},
      {R"("%dp0%\node_modules\pkg\cli.js"%*)", nullptr},   // no white space before %*
      {R"("%dp0%\node_modules\pkg\cli.ts" %*)", nullptr},  // not a script
      {R"("%dp0%node_modules\pkg\cli.js" %*)", nullptr},   // no backslash
      {R"("%dp0%\node_modules\%x%\cli.js" %*)", nullptr},  // percent sign inside
  };
  for (const auto& c : cases) {
    std::string got;
    // PartialMatch finds the script anywhere in the line, so the program quoted ahead of it does
    // not matter. In the second case "%~dp0\node.exe" is passed over because it does not end in a
    // script extension.
    const bool matched = re2::RE2::PartialMatch(c.line, shimTarget(), &got);
    if (c.want == nullptr) {
      EXPECT_FALSE(matched) << c.line;
    } else {
      EXPECT_TRUE(matched) << c.line;
      EXPECT_EQ(got, c.want) << c.line;
    }
  }
}

// A shortened shim with Windows line ends. Its script path has to agree with the files the tests
// write under node_modules/pkg/bin.
constexpr const char* kShim =
    "@ECHO off\r\nSETLOCAL\r\nCALL :find_dp0\r\n"
    "\"%_prog%\"  \"%dp0%\\node_modules\\pkg\\bin\\cli.js\" %*\r\nENDLOCAL\r\n";

TEST(ShimTest, CommandRunsNodeOnTheShimScript) {
  TempDir dir;
  // The upper-case name also shows that letter case does not keep a shim from being unwrapped.
  const std::string shim = dir.Write("TOOL.CMD", kShim);
  const std::string script = dir.Write("node_modules/pkg/bin/cli.js", "console.log(1)\n");
  ScopedLookNode node(
      []() -> base::Result<std::string> { return std::string("/opt/node/bin/node"); });

  // No node.exe beside the shim: node from the search path.
  auto cmd = Command::Make(base::Background(), shim, {"a&b", "--flag"});
  ASSERT_TRUE(cmd.has_value()) << cmd.error().Text();
  EXPECT_EQ((*cmd)->Path(), "/opt/node/bin/node");
  // The script comes ahead of the caller's arguments, and "a&b" is accepted because node is run,
  // not the batch file.
  EXPECT_EQ((*cmd)->Args(), (std::vector<std::string>{script, "a&b", "--flag"}));

  // node.exe beside the shim wins.
  const std::string node_exe = dir.Write("node.exe", "");
  cmd = Command::Make(base::Background(), shim, {"x"});
  ASSERT_TRUE(cmd.has_value()) << cmd.error().Text();
  EXPECT_EQ((*cmd)->Path(), node_exe);
  EXPECT_EQ((*cmd)->Args(), (std::vector<std::string>{script, "x"}));
}

TEST(ShimTest, UnwrappingFallsBackToThePathItself) {
  TempDir dir;
  const std::string no_script = dir.Write("a/tool.cmd", kShim);  // script missing
  // This file does run node, but without a quoted path based on dp0, so the pattern finds nothing.
  const std::string no_line = dir.Write("b/tool.bat", "@echo off\r\nnode cli.js %*\r\n");
  dir.Write("c/node_modules/pkg/bin/cli.js", "");
  // Here the script exists, but there is no node.exe in the folder and the replaced lookNode
  // fails, so the very last step gives up.
  const std::string no_node = dir.Write("c/tool.cmd", kShim);
  const std::string missing = dir.path() + "/d/absent.cmd";
  ScopedLookNode node([]() -> base::Result<std::string> { return base::Fail("not found"); });

  for (const std::string& path : {no_script, no_line, no_node, missing}) {
    Unshimmed u = unshim(path);
    EXPECT_EQ(u.program, path);
    EXPECT_TRUE(u.prefix.empty()) << path;
  }
  // A plain program is never read at all.
  Unshimmed plain = unshim("/usr/bin/env");
  EXPECT_EQ(plain.program, "/usr/bin/env");
  EXPECT_TRUE(plain.prefix.empty());
}

TEST(ShimTest, BatchFilesRefuseUnsafeArguments) {
  TempDir dir;
  const std::string bat = dir.Write("sub/Run.BAT", "@echo off\r\n");
  // 46 characters, of which the message shows the first 40 and an ellipsis. The offending "&" is
  // cut off, yet the argument is still refused.
  const std::string long_arg = std::string(45, 'x') + "&";
  // The limit counts characters, not bytes: four characters and 36 of the "y" make 40. The first
  // four take 7 bytes in UTF-8, so a limit in bytes would leave only 33.
  const std::string umlauts = "äöü&" + std::string(40, 'y');

  const struct {
    std::string arg;
    std::string shown;
  } refused[] = {
      {"a&b", "\"a&b\""},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"line\nbreak", R"("line\nbreak")"},
      {"100%", "\"100%\""},
      {"(x)", "\"(x)\""},
      {long_arg, "\"" + std::string(40, 'x') + "…\""},
      {umlauts, "\"äöü&" + std::string(36, 'y') + "…\""},
  };
  for (const auto& c : refused) {
    // The harmless "ok" comes first, so the check has to go beyond the first argument and name the
    // one at fault.
    auto cmd = Command::Make(base::Background(), bat, {"ok", c.arg});
    ASSERT_FALSE(cmd.has_value()) << c.arg;
    EXPECT_EQ(cmd.error().Text(),
              "Run.BAT is a batch file, and cmd.exe would run parts of the argument " + c.shown +
                  " as commands; set the path of the CLI's .exe or of an npm-installed CLI "
                  "instead");
  }
  // Spaces, semicolons and tildes are let through; the refusal is limited to particular
  // characters.
  for (const char* ok : {"plain", "--flag=value", "a b/c.d", "semi;colon", "~tilde"}) {
    EXPECT_TRUE(Command::Make(base::Background(), bat, {ok}).has_value()) << ok;
  }
  // A program that is not a batch file takes any argument as it is.
  auto plain = Command::Make(base::Background(), "/usr/bin/printf", {"a&b|c", "%s"});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ((*plain)->Path(), "/usr/bin/printf");
  EXPECT_EQ((*plain)->Args(), (std::vector<std::string>{"a&b|c", "%s"}));
}

}  // namespace
}  // namespace vantle::proc
