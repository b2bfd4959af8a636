/*
 * Turns the options of a Generate call into SVGOptions, or into an error that says what was wrong.
 * The checks run from the whole to the parts: no options, then the kind, then the shape, then
 * member by member. The first fault ends the read, so a caller gets complete options or none.
 * isHexColor judges palette entries, and defaultForm renders refused values for the messages.
 */
#include "execute/script/svg_options.h"

#include <cctype>

#include <fmt/format.h>

#include "base/gofmt.h"

namespace vantle::execute {
namespace {

// A # and three or six hex digits; "#ffff" has five characters and is refused. The length test
// comes first so that s[0] exists.
bool isHexColor(std::string_view s) {
  if (s.size() != 4 && s.size() != 7) return false;
  if (s[0] != '#') return false;
  for (char c : s.substr(1)) {
    // isxdigit is undefined for negative values other than EOF, and a plain char may be negative.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Go's %v of a value decoded from JSON: how a refused value is shown inside the quotes.
std::string defaultForm(const json::Value& v) {
  // Nested values recurse and strings carry no quotes of their own: ["x", 5] gives [x 5] and {"a":
  // null} gives map[a:<nil>].
  switch (v.type()) {
    case json::Type::Null:
      return "<nil>";
    case json::Type::Bool:
      return v.AsBool() ? "true" : "false";
    case json::Type::Number:
      return base::FormatFloatV(v.AsNumber());
    case json::Type::String:
      return v.AsString();
    case json::Type::Array: {
      std::string out = "[";
      for (size_t i = 0; i < v.Size(); ++i) {
        if (i > 0) out += ' ';
        out += defaultForm(v.At(i));
      }
      return out + "]";
    }
    case json::Type::Object: {
      std::string out = "map[";
      bool first = true;
      for (const auto& [k, m] : v.Members()) {
        if (!first) out += ' ';
        first = false;
        out += k + ":" + defaultForm(m);
      }
      return out + "]";
    }
  }
  return "";
}

}  // namespace

base::Result<SVGOptions> ParseSVGOptions(std::string_view kind, const json::Value& options) {
  SVGOptions out;
  // Tested before the kind, so a call without options passes for ai and the rest too.
  if (options.IsNull()) return out;
  if (kind != "svg") {
    return base::Failf(
        "Generate({}) takes no options; palette and background are for Generate(\"svg\")",
        base::Quote(kind));
  }
  if (!options.IsObject()) {
    return base::Fail(
        "Generate(\"svg\") options must be an object like {palette: [\"#0F4C5C\", \"#FFFFFF\"], "
        "background: \"remove\"}");
  }
  for (const auto& [key, value] : options.Members()) {
    if (key == "palette") {
      if (!value.IsArray() || value.Size() < 1 || value.Size() > MaxPaletteColors) {
        return base::Failf("palette takes 1 to {} hex colors, like [\"#0F4C5C\", \"#FFFFFF\"]",
                           MaxPaletteColors);
      }
      for (const json::Value& c : value.Items()) {
        if (!c.IsString() || !isHexColor(c.AsString())) {
          return base::Failf(
              "palette color {} is not a hex color like #0F4C5C; use the hex values of the style "
              "variables",
              base::Quote(defaultForm(c)));
        }
        // Stored as written: no change of case, and repeats stay.
        out.palette.push_back(c.AsString());
      }
    } else if (key == "background") {
      if (value.IsString() && value.AsString() == "keep") {
        out.removeBackground = false;
      } else if (value.IsString() && value.AsString() == "remove") {
        out.removeBackground = true;
      } else {
        return base::Failf("background is \"keep\" (the default) or \"remove\", not {}",
                           base::Quote(defaultForm(value)));
      }
    } else {
      return base::Failf("unknown Generate(\"svg\") option {} (want palette, background)",
                         base::Quote(key));
    }
  }
  return out;
}

}  // namespace vantle::execute
