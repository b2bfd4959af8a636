/*
 * Turns a script node into the list of nodes it shows. evalScriptNode finds the source, resolves
 * the declared inputs against the node and the document's variables, wraps the source as a
 * function and submits it to a shared pool of interpreters. The calling thread then waits for the
 * result within a time budget and interrupts the program when that runs out. A returned array is
 * checked item by item and completed with ids and names; a failure on the way comes back as an
 * error text.
 */
#include "execute/script/script_nodes.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <regex>
#include <utility>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "fsx/file.h"
#include "platform/js/errors.h"
#include "platform/js/pool.h"
#include "schema/id.h"
#include "schema/node.h"
#include "schema/variables.h"

namespace vantle::execute {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSpace = " \t\n\v\f\r";

// Returns a view into s, so it is valid only as long as the text behind s. Text made up wholly of
// cut characters gives an empty view.
std::string_view trim(std::string_view s, std::string_view cut = kSpace) {
  size_t b = s.find_first_not_of(cut);
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(cut);
  return s.substr(b, e - b + 1);
}

// A missing member and one that is not a number both give 0, so a node without a size still
// evaluates.
double numberOf(const json::Value& node, std::string_view key) {
  const json::Value* v = node.Find(key);
  return v != nullptr && v->IsNumber() ? v->AsNumber() : 0;
}

// True when path lies inside folder (both already free of symbolic links and "..").
bool within(const fs::path& folder, const fs::path& path) {
  // Comparing whole components rather than characters keeps "/a/bc" from passing as a path inside
  // "/a/b".
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the trailing "" of a folder ending in "/"
    if (p == path.end() || *f != *p) return false;
  }
  return true;
}

// An unset fallback marks a required input, which is different from a default that is an empty
// text.
struct inputDecl {
  std::string name;
  std::string type;
  std::optional<std::string> fallback;
};

// Declarations in source order; a later one of the same name replaces an earlier one.
std::vector<inputDecl> declaredInputs(std::string_view source) {
  // The closing line end is part of the match, because the default is matched lazily and needs
  // something to stop at. A declaration with a type not listed here does not match and so counts
  // as not declared.
  static const std::regex directive(
      R"(@input\s+([A-Za-z_][A-Za-z0-9_]*)\s*:\s*(number|string|boolean|color|ref|enum\([^)]*\))(?:\s*=\s*(.+?))?[\r\n])");
  std::vector<inputDecl> out;
  std::string text(source);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), directive);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    inputDecl decl{m[1].str(), m[2].str(), std::nullopt};
    // The first trim drops blanks around the default, the second the quotes and any spaces next to
    // them, so both "Hi" and " Hi " give Hi.
    if (m[3].matched) decl.fallback = std::string(trim(trim(m[3].str()), " \""));
    // Erasing before appending keeps names unique and moves a redeclared input to the place of its
    // last declaration.
    std::erase_if(out, [&](const inputDecl& d) { return d.name == decl.name; });
    out.push_back(std::move(decl));
  }
  return out;
}

// A number default as a float: the whole text must read as one, else 0.
double numberDefault(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so end reaches the end of the text only
  // when all of it was read: "3" gives 3 and "3px" gives 0.
  return end == text.c_str() + text.size() ? v : 0;
}

// Math.random as xorshift32 from the same seed in every evaluation.
constexpr std::string_view kSeededRandom = R"((function () {
  let s = 0x9E3779B9 >>> 0;
  Math.random = function random() {
    s = (s ^ (s << 13)) >>> 0;
    s = (s ^ (s >>> 17)) >>> 0;
    s = (s ^ (s << 5)) >>> 0;
    return s / 4294967296;
  };
})();)";

// The interpreters of script nodes: separate from the runs' own, so a script node never waits
// for (or takes) a thread of the run that reads it, and with a small heap of their own. Made on
// first use and closed at process exit.
js::Pool& scriptPool() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static js::Pool pool(js::PoolOptions{
      .threads = 2, .max_heap_bytes = scriptNodeHeapBytes, .full_gc_bytes = 8u << 20});
  return pool;
}

// The time a node may run: the time limit, cut to what is left of ctx's deadline.
std::chrono::milliseconds budget(const base::Context& ctx) {
  std::chrono::milliseconds limit = scriptNodeTimeLimit;
  if (auto deadline = ctx.Deadline()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        *deadline - std::chrono::system_clock::now());
    // With 1200 ms left the budget is 1200 ms, with 10 s left it stays 3000 ms, and a deadline
    // already past gives 0 rather than a negative wait.
    if (left < limit) limit = std::max(left, std::chrono::milliseconds(0));
  }
  return limit;
}

}  // namespace

base::Result<std::string> scriptSource(std::string_view docPath, const json::Value& node) {
  std::string inline_ = schema::StringMember(node, "script");
  // Blankness is judged on the trimmed text, but the text is returned as written.
  if (!trim(inline_).empty()) return inline_;
  std::string uri = schema::StringMember(node, "scriptUri");
  if (uri.empty()) return base::Fail("script node has neither scriptUri nor script");
  if (docPath.empty()) {
    return base::Failf("cannot resolve scriptUri {} without a file-backed document",
                       base::Quote(uri));
  }
  std::string_view rest = uri;
  if (rest.starts_with("./")) rest.remove_prefix(2);
  // This is a plain substring test, so a harmless name such as "my..gen.js" is refused as well.
  if (rest.find("..") != std::string_view::npos) {
    return base::Failf("invalid scriptUri {}", base::Quote(uri));
  }
  while (rest.starts_with('/')) rest.remove_prefix(1);
  fs::path folder = fs::path(docPath).parent_path();
  // A bare file name has an empty parent path, which stands for the current folder.
  if (folder.empty()) folder = ".";
  // The file must stay inside the document's folder once links are followed: a link beside
  // the document must not hand out files from elsewhere.
  std::error_code ec;
  fs::path realFolder = fs::weakly_canonical(folder, ec);
  if (ec) return base::Failf("read script {}: {}", base::Quote(uri), ec.message());
  // Leading slashes have to be gone by now: joining a folder with an absolute path would discard
  // the folder. weakly_canonical accepts a path that does not exist, so a missing file is reported
  // by the read below.
  fs::path file = fs::weakly_canonical(folder / fs::path(rest), ec);
  if (ec) return base::Failf("read script {}: {}", base::Quote(uri), ec.message());
  if (!within(realFolder, file)) {
    return base::Failf("invalid scriptUri {}: it leads outside the document's folder",
                       base::Quote(uri));
  }
  auto text = fsx::ReadFile(file.string());
  if (!text) return base::Failf("read script {}: {}", base::Quote(uri), text.error().Text());
  return std::move(*text);
}

base::Result<json::Value> resolveScriptInputs(std::string_view source, const schema::Document& doc,
                                              const json::Value& node) {
  std::vector<inputDecl> decls = declaredInputs(source);
  const json::Value* given = node.Find("inputs");
  json::Value provided = given != nullptr && given->IsObject() ? *given : json::Value::Object();
  schema::ResolvedVariables vars = schema::NewResolver(doc);
  json::Value out = json::Value::Object();
  for (const inputDecl& d : decls) {
    // A provided value wins over the default and is not checked against the declared type.
    if (const json::Value* v = provided.Find(d.name)) {
      out.Set(d.name, vars.Resolve(*v));
    } else if (d.fallback) {
      if (d.type == "number") {
        out.Set(d.name, numberDefault(*d.fallback));
      } else {
        // Only numbers are converted. A boolean default of true reaches the program as the text
        // "true".
        out.Set(d.name, *d.fallback);
      }
    } else {
      return base::Failf("missing input {}", base::Quote(d.name));
    }
  }
  // By now out holds exactly the declared names, so a provided name not found in it was never
  // declared. Missing inputs are therefore reported before unknown ones.
  for (const json::Member& m : provided.Members()) {
    if (!out.Has(m.first)) {
      return base::Failf("unknown input {} (declare it with an @input directive)",
                         base::Quote(m.first));
    }
  }
  return out;
}

std::string wrapScript(std::string_view source) {
  // The line end before the closing brace matters: without it, a source ending in a // comment
  // would swallow the end of the function. Doubled braces are fmt's escape for single ones.
  return fmt::format("(function(){{\n{}\n}})()", source);
}

base::Result<std::vector<json::Value>> evalScriptNode(std::string_view docPath,
                                                      const schema::Document& doc,
                                                      const json::Value& node,
                                                      const base::Context& ctx) {
  std::string source = TRY(scriptSource(docPath, node));
  json::Value inputs = TRY(resolveScriptInputs(source, doc, node));
  json::Value globals = json::Value::Object({{"width", numberOf(node, "width")},
                                             {"height", numberOf(node, "height")},
                                             {"input", inputs}});
  std::string program = wrapScript(source);

  // The job runs on another thread, so it captures its data by value and refers to none of this
  // function's locals.
  auto job = [globals, program](js::Realm& realm) -> base::Result<json::Value> {
    if (auto st = realm.DefineGlobal("vantle", globals); !st) {
      return base::Fail(base::Wrap("script error", st.error()));
    }
    // Must come before the program, so that its first Math.random call already draws from the
    // seeded sequence.
    if (auto st = realm.Evaluate(kSeededRandom, {.filename = "random"}); !st) {
      return base::Fail(base::Wrap("seed Math.random", st.error()));
    }
    auto result = realm.Evaluate(program, {.filename = "script"});
    if (!result) return base::Fail(base::Wrap("script error", result.error()));
    return std::move(*result);
  };

  const std::chrono::milliseconds limit = budget(ctx);
  auto handle = std::make_shared<js::RunHandle>();
  std::function<bool()> stopWatch = js::RunHandle::InterruptOnDone(ctx, handle);
  std::future<base::Result<json::Value>> pending = scriptPool().Submit(std::move(job), handle);
  // The wait starts right after Submit, so time spent queued in the pool counts against the limit
  // too.
  bool late = pending.wait_for(limit) == std::future_status::timeout;
  if (late) handle->Interrupt();
  // Even after an interrupt this blocks until the job has delivered its result, and only then is
  // the watch on ctx stopped.
  base::Result<json::Value> returned = pending.get();
  stopWatch();
  if (!returned) {
    if (base::Is(returned.error(), js::ErrInterrupted)) {
      // When the run's own deadline is what cut the budget, the run ended first: say so, whichever
      // of the two wake-ups came first.
      const bool cutByRun = limit < scriptNodeTimeLimit;
      if (ctx.Done() || cutByRun) {
        return base::Fail("script error: the run ended before the script did");
      }
      return base::Failf("script error: the script did not finish within its time limit of {}s",
                         base::FormatFloatG(static_cast<double>(limit.count()) / 1000));
    }
    return base::Fail(returned.error());
  }

  if (!returned->IsArray()) return base::Fail("script must return an array of nodes");
  std::vector<json::Value> nodes = returned->Items();
  // Only the top-level nodes are checked and completed; what they hold under "children" is left as
  // the program returned it.
  for (size_t i = 0; i < nodes.size(); ++i) {
    json::Value& n = nodes[i];
    if (!n.IsObject()) return base::Failf("script node {} is not an object", i);
    std::string type = schema::StringMember(n, "type");
    if (type.empty()) return base::Failf("script node {} has no type", i);
    // An id set by the program is dropped, so repeated evaluations do not hand out the same id
    // twice.
    n.Erase("id");
    n.Set("id", schema::NewID());
    const json::Value* name = n.Find("name");
    // Missing, null and empty names are filled in. The number counts from 1, unlike the index in
    // the errors above: the first rectangle becomes "rectangle 1".
    if (name == nullptr || name->IsNull() || (name->IsString() && name->AsString().empty())) {
      n.Set("name", fmt::format("{} {}", type, i + 1));
    }
  }
  return nodes;
}

}  // namespace vantle::execute
