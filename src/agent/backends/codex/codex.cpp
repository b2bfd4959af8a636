/*
 * Drives the codex program and turns what it prints into status, models and events. The status
 * check asks for the sign-in first and fetches the models only when that succeeds. A run builds
 * its command line with Args, sends the prompt through standard input and hands each printed line
 * to parseCodexLine; events without a type carry the run's failure and are held back until the
 * program has ended. The other functions read one setting from Codex's configuration, with a small
 * decoder for quoted strings, and write TOML values for the overrides.
 */
#include "agent/backends/codex/codex.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>

#include "agent/backends/cli/tool_server.h"
#include "agent/json_decode.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "json/parse.h"
#include "json/write.h"
#include "proc/errors.h"

namespace vantle::agent {

namespace {

// Of the daemon's provider keys only OpenAI's reaches Codex: it may sign in with it.
constexpr std::array<std::string_view, 1> kKeep = {"OPENAI_API_KEY"};

// A failed "--version" is no reason to give up: the sign-in check decides.
const ProgramInfo kProgram = {
    .program = "codex",
    .keep = kKeep,
    .versionPrefix = "codex-cli ",
    .versionRequired = false,
    .flags = {.model = "-m", .image = "-i"},
};

constexpr std::string_view kNotSignedIn = "Not signed in. Run `codex login` in a terminal.";
constexpr size_t kMaxTOMLLine = 64 * 1024;

// Unset and empty read alike, and a null pointer never reaches std::string, which does not accept
// one.
std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// The value 0 to 15, or -1 for any other character, which unquoteChar takes as a malformed escape.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One character of a quoted literal at s[i], escapes decoded, appended to out; advances i.
// False on a malformed escape or a bare quote character.
bool unquoteChar(std::string_view s, size_t& i, char quote, std::string& out) {
  // The caller makes sure that i is inside s. After a false return i may already stand past the
  // backslash, so the whole literal has to be given up.
  const char c = s[i];
  if (c == quote && (quote == '\'' || quote == '"')) return false;
  if (c != '\\') {
    out += c;
    ++i;
    return true;
  }
  // A backslash at the very end has nothing to escape.
  if (i + 1 >= s.size()) return false;
  const char e = s[i + 1];
  i += 2;
  switch (e) {
    case 'a':
      out += '\a';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'v':
      out += '\v';
      return true;
    case '\\':
      out += '\\';
      return true;
    case '\'':
    case '"':
      // Only the enclosing quote may be escaped: \' is malformed between double quotes, and \"
      // between single ones.
      if (e != quote) return false;
      out += e;
      return true;
    case 'x':
    case 'u':
    case 'U': {
      const size_t n = e == 'x' ? 2 : e == 'u' ? 4 : 8;
      // The length is checked before the digits are read, so s[i + k] stays in range. The count is
      // fixed: "\x4" at the end of the text is malformed.
      if (i + n > s.size()) return false;
      // Eight hex digits fill exactly 32 bits, so v cannot overflow.
      uint32_t v = 0;
      for (size_t k = 0; k < n; ++k) {
        const int d = hexDigit(s[i + k]);
        if (d < 0) return false;
        v = v * 16 + static_cast<uint32_t>(d);
      }
      i += n;
      if (e == 'x') {
        out += static_cast<char>(v);
        return true;
      }
      // Surrogate halves and values above the last code point have no UTF-8 form.
      if (v > base::utf8::kMaxRune || (v >= 0xD800 && v <= 0xDFFF)) return false;
      base::utf8::Append(out, v);
      return true;
    }
    default:
      // Octal escapes have exactly three digits, the first of which is already in e: \101 gives (1
      // * 8 + 0) * 8 + 1 = 65, the letter A.
      if (e >= '0' && e <= '7') {
        if (i + 2 > s.size()) return false;
        uint32_t v = static_cast<uint32_t>(e - '0');
        for (size_t k = 0; k < 2; ++k) {
          const char d = s[i + k];
          if (d < '0' || d > '7') return false;
          v = v * 8 + static_cast<uint32_t>(d - '0');
        }
        // Three octal digits reach 511, but the result must fit one byte: \377 is 255 and passes,
        // \400 is 256 and does not.
        if (v > 255) return false;
        i += 2;
        out += static_cast<char>(v);
        return true;
      }
      return false;
  }
}

// The text of a quoted literal in the usual escape syntax: double-quoted with backslash escapes,
// backquoted without any, or one character in single quotes.
std::optional<std::string> unquote(std::string_view s) {
  // The size check also turns away a single quote character, which would otherwise count as both
  // its own start and end.
  if (s.size() < 2 || s.front() != s.back()) return std::nullopt;
  const char quote = s.front();
  const std::string_view body = s.substr(1, s.size() - 2);
  if (quote == '`') {
    if (body.find('`') != std::string_view::npos) return std::nullopt;
    return std::string(body);
  }
  if (quote != '"' && quote != '\'') return std::nullopt;
  std::string out;
  size_t i = 0;
  size_t chars = 0;
  while (i < body.size()) {
    // Only the backquoted form, handled above, may contain a line feed.
    if (body[i] == '\n') return std::nullopt;
    const size_t before = i;
    // Counting at least one byte keeps the loop moving whatever size is decoded.
    if (static_cast<unsigned char>(body[i]) >= 0x80) {
      // A character of several bytes is taken whole.
      const size_t n = std::max<size_t>(1, base::utf8::Decode(body, i).size);
      out.append(body.substr(i, n));
      i += n;
    } else if (!unquoteChar(body, i, quote, out)) {
      return std::nullopt;
    }
    if (i == before) return std::nullopt;
    ++chars;
  }
  // Characters are counted, not bytes, so one letter of two bytes is accepted between single
  // quotes.
  if (quote == '\'' && chars != 1) return std::nullopt;
  return out;
}

// One model as the catalog lists it; priority and visibility serve only for sorting and choosing
// and do not reach Model.
struct catalogEntry {
  std::string slug, name, description, visibility;
  int64_t priority = 0;
};

}  // namespace

std::string tomlString(std::string_view text) {
  std::string out;
  json::AppendString(out, text);
  return out;
}

// An empty list gives "[]".
std::string tomlArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    json::AppendString(out, items[i]);
  }
  return out + "]";
}

std::string tomlTable(const std::map<std::string, std::string>& table) {
  // std::map orders its keys by bytes already.
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : table) {
    if (!first) out += ',';
    first = false;
    // The key is written without quotes, so it must be a valid bare key: letters, digits, "_" and
    // "-".
    out += key;
    out += '=';
    json::AppendString(out, value);
  }
  return out + "}";
}

std::string topLevelTOMLString(std::istream& in, std::string_view key) {
  std::string line;
  for (;;) {
    line.clear();
    // Tells a line closed by a line feed from the rest before the end of the file; that rest is
    // still examined, but nothing is read after it.
    bool ended = false;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
      if (c == '\n') {
        ended = true;
        break;
      }
      line += static_cast<char>(c);
      // Checked with every byte, so an endless line cannot fill the memory.
      if (line.size() >= kMaxTOMLLine) return "";
    }
    if (!ended && line.empty()) return "";

    const std::string_view trimmed = base::TrimSpace(line);
    // From the first table header on, a key belongs to that table, even if it has the same name.
    if (trimmed.starts_with("[")) return "";
    // The cut is at the first "=", so an "=" inside the value stays part of it.
    const base::CutResult kv = base::Cut(trimmed, "=");
    if (!kv.found || base::TrimSpace(kv.before) != key) {
      if (!ended) return "";
      continue;
    }
    std::string_view value = base::TrimSpace(kv.after);
    // Drops a comment after the value: "o3" # fast becomes "o3", still in its quotes.
    if (const size_t hash = value.find(" #"); hash != std::string_view::npos) {
      value = base::TrimSpace(value.substr(0, hash));
    }
    if (auto text = unquote(value)) return *text;
    // TOML's single-quoted strings may have any length and know no escapes, while unquote accepts
    // just one character there. So 'abc' fails above and is taken here as it stands.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
      return std::string(value.substr(1, value.size() - 2));
    }
    return "";
  }
}

std::string Codex::DefaultModel() const {
  std::string dir = home;
  if (dir.empty()) dir = envOr("CODEX_HOME");
  if (dir.empty()) {
    // Inside this block the local home, the user's folder, hides the member of the same name.
    const std::string home = envOr("HOME");
    if (home.empty()) return "";
    dir = home + "/.codex";
  }
  std::ifstream file(dir + "/config.toml", std::ios::binary);
  // No readable configuration simply means no default model.
  if (!file) return "";
  return topLevelTOMLString(file, "model");
}

std::vector<Model> parseCodexModels(std::string_view raw) {
  auto parsed = json::Parse(raw);
  if (!parsed || (!parsed->IsObject() && !parsed->IsNull())) return {};
  const json::Value* list = parsed->Find("models");
  std::vector<catalogEntry> entries;
  if (list != nullptr && !list->IsNull()) {
    if (!list->IsArray()) return {};
    for (const json::Value& item : list->Items()) {
      catalogEntry e;
      detail::Fields f(item, "codexModel");
      f.Str("slug", e.slug);
      f.Str("display_name", e.name);
      f.Str("description", e.description);
      f.Str("visibility", e.visibility);
      f.Int("priority", e.priority);
      // One entry that does not decode discards the whole catalog, not just itself.
      if (!f.Done()) return {};
      entries.push_back(std::move(e));
    }
  }
  // Lower numbers come first: a, b and c with priorities 2, 1 and 1 end up as b, c, a.
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const catalogEntry& a, const catalogEntry& b) { return a.priority < b.priority; });
  std::vector<Model> models;
  for (catalogEntry& e : entries) {
    if (e.slug.empty() || e.visibility != "list") continue;
    // The slug is copied, not moved, because the next initializer may still need it as the name.
    models.push_back(Model{.id = e.slug,
                           .name = e.name.empty() ? e.slug : std::move(e.name),
                           .description = std::move(e.description)});
  }
  return models;
}

const ProgramInfo& Codex::program() const { return kProgram; }

std::vector<Model> Codex::models(const base::Context& ctx, const std::string& bin) const {
  std::string raw;
  const ProcessResult res = ask(ctx, bin, {"debug", "models"}, [&](std::string_view l) {
    // The line feed is put back, so a catalog printed over several lines parses as one document.
    raw.append(l);
    raw += '\n';
  });
  if (!res.err) return {};
  return parseCodexModels(raw);
}

void Codex::probeRest(const base::Context& ctx, const std::string& bin, BackendStatus& st) {
  std::vector<std::string> lines;
  const ProcessResult res =
      ask(ctx, bin, {"login", "status"}, [&](std::string_view l) { lines.emplace_back(l); });
  if (!res.err) {
    // An exit state means that the program ran and answered with a failure, which is read as not
    // signed in. Any other error means that the question could not be put, so its text is shown
    // instead.
    if (base::As<proc::ExitState>(res.err.error()) != nullptr) {
      st.detail = std::string(kNotSignedIn);
    } else {
      st.detail = "Could not check the Codex sign-in: " + res.err.error().Text();
    }
    return;
  }
  // Set only after the sign-in check passed; an empty model list or default model does not take it
  // back.
  st.available = true;
  if (!lines.empty()) st.detail = lines.front();
  st.models = models(ctx, bin);
  st.defaultModel = DefaultModel();
}

// The order is "exec", "resume" for an earlier thread, the options, and last the positional
// arguments.
std::vector<std::string> Codex::Args(const Spec& spec) {
  std::vector<std::string> args = {"exec"};
  if (!spec.resumeID.empty()) args.emplace_back("resume");
  args.insert(args.end(), {"--json", "--skip-git-repo-check", "-c", "approval_policy=\"never\"",
                           "-c", "sandbox_mode=\"workspace-write\""});
  // The effort is a configuration override, between the model and the images.
  appendRunFlags(args, spec, {.model = kProgram.flags.model});
  if (!spec.effort.empty()) {
    args.insert(args.end(), {"-c", "model_reasoning_effort=" + tomlString(spec.effort)});
  }
  appendRunFlags(args, spec, {.image = kProgram.flags.image});
  // Without a command there is no tool server, and none of its overrides is written.
  if (!spec.mcp.command.empty()) {
    args.insert(args.end(), {"-c", "mcp_servers.vantle.command=" + tomlString(spec.mcp.command)});
    args.insert(args.end(), {"-c", "mcp_servers.vantle.args=" + tomlArray(spec.mcp.args)});
    // An empty environment is left out, whereas empty arguments are still written as [].
    if (!spec.mcp.env.empty()) {
      args.insert(args.end(), {"-c", "mcp_servers.vantle.env=" + tomlTable(spec.mcp.env)});
    }
    for (const std::string& tool : mcpTools(spec)) {
      args.insert(args.end(),
                  {"-c", "mcp_servers.vantle.tools." + tool + ".approval_mode=\"approve\""});
    }
  }
  // The thread to resume must stand before the "-" that stands for the prompt.
  if (!spec.resumeID.empty()) args.push_back(spec.resumeID);
  args.emplace_back("-");
  return args;
}

base::Status Codex::Run(const base::Context& ctx, const Spec& spec, const EventFunc& emit) {
  auto bin = findProgram();
  if (!bin) return base::Fail(bin.error());

  // Written only by the line handler and read only after the program ended.
  std::string failure;
  const ProcessResult res = process(ctx,
                                    agent::Command{.path = *bin,
                                                   .args = Args(spec),
                                                   .dir = spec.workDir,
                                                   .stdinText = spec.prompt,
                                                   .keep = keep()},
                                    [&](std::string_view line) {
                                      for (Event& e : parseCodexLine(line)) {
                                        // An event without a type is the run's failure, not
                                        // something to show. If several arrive, the last one
                                        // counts.
                                        if (e.type.empty()) {
                                          failure = std::move(e.error);
                                        } else {
                                          emit(std::move(e));
                                        }
                                      }
                                    });

  // The order matters: a cancelled program also ends with an error, so the cancel is asked about
  // first. Codex's own words come next, as they say more than an exit status and count even if the
  // program exits with zero.
  if (ctx.Done()) return ctx.Err();
  if (!failure.empty()) return base::Fail(failure);
  return programError(res);
}

}  // namespace vantle::agent
