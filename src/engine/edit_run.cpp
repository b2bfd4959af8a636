// Running a compiled edit list, and the cleaning of its error texts for the caller.
#include <cctype>

#include <fmt/format.h>

#include "doc/actor.h"
#include "doc/document.h"
#include "engine/edit_ops.h"
#include "execute/engine.h"
#include "json/parse.h"

namespace vantle::engine {
namespace {

// What the interpreter writes before the message of an Error thrown by a design API function
// (or by the compiled script's own check).
constexpr std::string_view kThrownPrefix = "Error: ";
// What the script engine writes after the message: where in the snippet it was thrown.
constexpr std::string_view kWhere = " at snippet:";

bool digits(std::string_view s, size_t& at) {
  const size_t start = at;
  while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
  return at > start;
}

// The length of a " at snippet:LINE:COLUMN" note starting at pos, or 0 when none starts there.
size_t whereNote(std::string_view text, size_t pos) {
  if (text.substr(pos, kWhere.size()) != kWhere) return 0;
  size_t at = pos + kWhere.size();
  if (!digits(text, at) || at >= text.size() || text[at] != ':') return 0;
  ++at;
  if (!digits(text, at)) return 0;
  return at - pos;
}

// The ids the script printed last, or none when that line is not a list of strings.
std::vector<std::string> printedIDs(const std::vector<std::string>& logs) {
  if (logs.empty()) return {};
  auto parsed = json::Parse(logs.back());
  if (!parsed) return {};
  return json::StringList(*parsed).value_or(std::vector<std::string>{});
}

}  // namespace

std::string readable(std::string_view text) {
  if (text.starts_with(kThrownPrefix)) text.remove_prefix(kThrownPrefix.size());
  std::string out(text);
  // Only the note is dropped: a hint the script engine adds after it stays.
  for (size_t pos = out.find(kWhere); pos != std::string::npos; pos = out.find(kWhere, pos + 1)) {
    if (size_t n = whereNote(out, pos); n > 0) {
      out.erase(pos, n);
      break;
    }
  }
  return out;
}

base::Result<EditResult> runEdits(execute::Engine& exec, const base::Context& ctx,
                                  doc::Document& d, std::string_view actor, std::string_view page,
                                  const std::vector<EditOp>& ops) {
  std::string script = TRY(editSnippet(ops));
  execute::Request req;
  req.input = std::move(script);
  req.page = std::string(page);
  // The canvas places what the user drew where the user wants it: no overlap or screen hints.
  req.noLayoutWarnings = actor == "user";
  execute::RunResult ran = exec.Run(doc::WithActor(ctx, std::string(actor)), d, req);

  // Nothing ran: no interpreter came free in time. Not a fault of the edit; the caller may ask again.
  if (ran.busy) return base::Fail(execute::ErrBusy);

  EditResult out;
  out.Warnings = std::move(ran.warnings);
  if (!ran.success) {
    std::string text = fmt::format("{}: {}", ErrBadEdit, readable(ran.error));
    return base::Fail(base::Error::WithDetail(std::move(text), std::move(out), {ErrBadEdit}));
  }
  out.IDs = printedIDs(ran.logs);
  return out;
}

}  // namespace vantle::engine
