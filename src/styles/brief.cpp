// Style briefs. An agent first asks with a name alone and gets every parameter with its allowed
// values; once it has chosen all eight it gets the brief: the archetype's guidance, the shared
// token and quality rules, and the chosen options written out as tokens.
#include "styles/brief.h"

#include <algorithm>
#include <iterator>

#include "base/gofmt.h"
#include "base/strings.h"
#include "fmt/format.h"

namespace vantle::styles {

namespace {

template <class T>
const T* findByName(const std::vector<T>& rows, std::string_view name) {
  const std::string key = normalize(name);
  for (const T& r : rows) {
    if (normalize(r.Name) == key) return &r;
  }
  return nullptr;
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& s : items) {
    if (!out.empty()) out += ", ";
    out += s;
  }
  return out;
}

// One "name: "value"" line per token, then the closing fence (no line break after it).
void tokenBlock(std::string& out, const std::vector<Token>& tokens) {
  for (const Token& t : tokens) {
    out += t.Name;
    out += ": ";
    base::AppendQuote(out, t.Value);
    out += '\n';
  }
  out += "```";
}

constexpr std::string_view kOpenFence = "```yaml\n";

}  // namespace

std::optional<std::string> lookup(const Params& params, std::string_view key) {
  for (const auto& [k, v] : params) {
    if (!base::EqualFold(k, key)) continue;
    const std::string_view value = base::TrimSpace(base::Cut(v, ":").before);
    if (!value.empty()) return std::string(value);
  }
  return std::nullopt;
}

Options options(const Tables& t, const Archetype& a) {
  Options out;
  out["colorPalette"] = paletteOptions(t, a);
  out["roundness"] = a.Roundness;
  out["elevation"] = a.Elevations;
  out["decorativeImagery"] = a.Imageries;
  for (std::string_view font : {"headings", "body", "captions", "data"}) {
    out[std::string(font)] = t.fonts;
  }
  return out;
}

bool contains(const std::vector<std::string>& allowed, std::string_view value) {
  return std::ranges::any_of(allowed,
                             [&](const std::string& a) { return base::EqualFold(a, value); });
}

std::string requiredArguments(const Tables& t, const Archetype& a, const Options& opts) {
  std::string out;
  auto to = std::back_inserter(out);
  fmt::format_to(to,
                 "## Required arguments for {}\n\nCall get_style again with name {} and params "
                 "holding every key below.\n\n",
                 a.Name, base::Quote(a.Name));

  fmt::format_to(to, "{} (pass the name only):\n", base::Quote("colorPalette"));
  for (const std::string& name : opts.at("colorPalette")) {
    const Palette* p = findByName(t.palettes, name);
    fmt::format_to(to, "  - {}: {}\n", name, p ? p->Summary() : std::string());
  }
  out += '\n';

  if (!a.Looks.empty()) {
    out +=
        "Looks this identity can take: start from one, blend two or invent your own. Each names "
        "the options below that carry it.\n";
    for (const Look& l : a.Looks) {
      fmt::format_to(to,
                     "  - {}: {} (colorPalette {}, roundness {}, elevation {}, decorativeImagery "
                     "{}, headings {}, body {}, captions {}, data {})\n",
                     l.Name, l.Traits, l.Palette, l.Roundness, l.Elevation, l.Imagery,
                     l.Fonts[0], l.Fonts[1], l.Fonts[2], l.Fonts[3]);
    }
    out += '\n';
  }

  for (std::string_view param : {"roundness", "elevation", "decorativeImagery"}) {
    fmt::format_to(to, "{}:\n", base::Quote(param));
    for (const std::string& v : opts.find(param)->second) fmt::format_to(to, "  - {}\n", v);
    out += '\n';
  }

  fmt::format_to(to, "{}, {}, {}, {} (each one of; data sets numbers, tables and code):\n",
                 base::Quote("headings"), base::Quote("body"), base::Quote("captions"),
                 base::Quote("data"));
  for (const std::string& f : t.fonts) fmt::format_to(to, "  - {}\n", f);

  fmt::format_to(to, "\nSuggested type for this identity: {}\n", a.Typography);
  return out;
}

std::string brief(const Tables& t, const Archetype& a,
                  const std::map<std::string, std::string, std::less<>>& values) {
  auto value = [&](std::string_view param) -> std::string_view {
    auto it = values.find(param);
    return it == values.end() ? std::string_view() : std::string_view(it->second);
  };
  std::string out;
  auto to = std::back_inserter(out);
  fmt::format_to(to,
                 "{}\n\n# Identity\n\n{}\n\n## Composition\n\n{}\n\n## Typography\n\n{}\n\n"
                 "## Imagery\n\n{}\n\n## Voice\n\n{}\n\n## Creative range\n\n{}\n\n",
                 a.Name, a.Identity, a.Composition, a.Typography, a.Imagery, a.Voice, a.Range);
  out += t.tokenRoles;
  out += "\n\n";
  out += t.designQuality;

  if (const Imagery* im = findByName(t.imageries, value("decorativeImagery"))) {
    fmt::format_to(to, "\n\n## decorativeImagery: {}\n\n{}\n\nWhen sourcing: {}", im->Name,
                   im->Description, im->Sourcing);
  }

  // The fonts as the caller wrote them: the family name is what the document will carry.
  fmt::format_to(to, "\n\n## Typography choice\n\nheadings: {}\nbody: {}\ncaptions: {}\ndata: {}",
                 value("headings"), value("body"), value("captions"), value("data"));

  if (const Palette* p = findByName(t.palettes, value("colorPalette"))) {
    fmt::format_to(to,
                   "\n\n## colorPalette: {}\n\nA starting point, not a constraint: keep, adjust or "
                   "replace hues so the colors fit the product. Only colors the user or a brand "
                   "guideline requires are fixed.\n\n",
                   p->Name);
    out += kOpenFence;
    tokenBlock(out, p->Tokens);
  }
  if (const Roundness* r = findByName(t.roundnessPresets, value("roundness"))) {
    fmt::format_to(to, "\n\n## roundness: {}\n\n", r->Name);
    out += kOpenFence;
    tokenBlock(out, r->Tokens);
  }
  if (const Elevation* e = findByName(t.elevations, value("elevation"))) {
    fmt::format_to(to, "\n\n## elevation: {}\n\n{}", e->Name, e->Description);
    if (!e->Tokens.empty()) {
      out += "\n\n";
      out += kOpenFence;
      tokenBlock(out, e->Tokens);
    }
  }
  out += '\n';
  return out;
}

base::Result<BriefText> Brief(std::string_view name, const Params& params) {
  const Tables& t = tables();
  const Archetype* a = findByName(t.archetypes, name);
  if (a == nullptr) {
    return base::Failf("unknown style {}; available: {}", base::Quote(name), join(Names()));
  }
  const Options opts = options(t, *a);
  std::map<std::string, std::string, std::less<>> values;
  bool missing = false;
  for (std::string_view param : paramOrder) {
    std::optional<std::string> v = lookup(params, param);
    if (!v) {
      missing = true;
      continue;
    }
    const std::vector<std::string>& allowed = opts.find(param)->second;
    if (!contains(allowed, *v)) {
      return base::Failf("{} {} is not an option for {}; choose one of: {}", param,
                         base::Quote(*v), a->Name, join(allowed));
    }
    values.emplace(param, std::move(*v));
  }
  if (missing) return BriefText{requiredArguments(t, *a, opts), false};
  return BriefText{brief(t, *a, values), true};
}

}  // namespace vantle::styles
