#include "agent/backends/antigravity/antigravity_settings.h"

#include <algorithm>
#include <map>
#include <vector>

#include "base/strings.h"
#include "json/parse.h"
#include "json/compact_raw.h"
#include "json/skip.h"
#include "json/write.h"

namespace vantle::agent {

namespace {

// The end of the value that starts at text[i] (valid JSON assumed; a value the text cuts short
// runs to its end).
size_t valueEnd(std::string_view text, size_t i) {
  return std::min(json::SkipValue(text, i), text.size());
}

// The members of an object's text as written, by decoded key (of repeated keys the last);
// none for "null". text must be a valid JSON object or null.
std::map<std::string, std::string_view> rawMembers(std::string_view text) {
  std::map<std::string, std::string_view> out;
  size_t i = json::SkipSpace(text, 0);
  if (i >= text.size() || text[i] != '{') return out;
  i = json::SkipSpace(text, i + 1);
  while (i < text.size() && text[i] == '"') {
    const size_t keyEnd = valueEnd(text, i);
    auto key = json::Parse(text.substr(i, keyEnd - i));
    i = json::SkipSpace(text, keyEnd);
    i = json::SkipSpace(text, i + 1);  // the colon
    const size_t end = valueEnd(text, i);
    if (key) out[key->AsString()] = text.substr(i, end - i);
    i = json::SkipSpace(text, end);
    if (i < text.size() && text[i] == ',') i = json::SkipSpace(text, i + 1);
  }
  return out;
}

// The compact object of the members, in key order.
std::string objectText(const std::map<std::string, std::string>& members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ',';
    json::AppendString(out, key);
    out += ':';
    out += value;
  }
  out += '}';
  return out;
}

std::map<std::string, std::string> compacted(std::string_view objectText) {
  std::map<std::string, std::string> out;
  for (const auto& [key, raw] : rawMembers(objectText)) out[key] = compactJSON(raw);
  return out;
}

}  // namespace

std::string compactJSON(std::string_view text) { return json::CompactRaw(text); }

std::string indentJSON(std::string_view compact) {
  std::string out;
  int depth = 0;
  bool open = false;  // a container just opened: its first line break is still owed
  auto newline = [&] {
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
  };
  for (size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (c == '}' || c == ']') {
      --depth;
      if (!open) newline();
      open = false;
      out += c;
      continue;
    }
    if (open) {
      newline();
      open = false;
    }
    if (c == '"') {
      const size_t end = valueEnd(compact, i);
      out.append(compact.substr(i, end - i));
      i = end - 1;
    } else if (c == '{' || c == '[') {
      out += c;
      ++depth;
      open = true;
    } else if (c == ',') {
      out += c;
      newline();
    } else if (c == ':') {
      out += ": ";
    } else {
      out += c;
    }
  }
  return out;
}

base::Result<std::optional<std::string>> settingsWithRule(std::string_view text,
                                                          std::string_view rule) {
  auto parsed = json::Parse(text);
  if (!parsed) return base::Fail(parsed.error());
  const json::Value& settings = *parsed;
  if (!settings.IsObject() && !settings.IsNull()) {
    return base::Fail("the settings are not an object");
  }
  json::Value permissions = settings.Get("permissions");
  if (!permissions.IsObject() && !permissions.IsNull()) {
    return base::Fail("permissions is not an object");
  }
  json::Value allow = permissions.Get("allow");
  if (!allow.IsArray() && !allow.IsNull()) return base::Fail("permissions.allow is not a list");
  json::Value list = json::Value::Array();
  for (const json::Value& item : allow.Items()) {
    // A null entry would come back as an empty text: refused rather than changed.
    if (!item.IsString()) return base::Fail("permissions.allow holds a value that is not a text");
    if (item.AsString() == rule) return std::optional<std::string>();
    list.Push(item);
  }
  list.Push(std::string(rule));

  std::map<std::string, std::string> top = compacted(text);
  std::map<std::string, std::string> perms = top.contains("permissions")
                                                 ? compacted(top["permissions"])
                                                 : std::map<std::string, std::string>();
  auto allowText = json::Write(list);
  if (!allowText) return base::Fail(allowText.error());
  perms["allow"] = *allowText;
  top["permissions"] = objectText(perms);
  return std::optional<std::string>(indentJSON(objectText(top)) + "\n");
}

}  // namespace vantle::agent
