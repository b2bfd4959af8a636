#include "agent/backends/antigravity/antigravity_settings.h"

#include <map>
#include <vector>

#include "base/strings.h"
#include "json/parse.h"
#include "json/compact_raw.h"
#include "json/write.h"

namespace vantle::agent {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the string literal that opens at text[i].
size_t stringEnd(std::string_view text, size_t i) {
  for (++i; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// The end of the value that starts at text[i] (valid JSON assumed).
size_t valueEnd(std::string_view text, size_t i) {
  if (text[i] == '"') return stringEnd(text, i);
  if (text[i] == '{' || text[i] == '[') {
    int depth = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '"') {
        i = stringEnd(text, i);
        continue;
      }
      if (c == '{' || c == '[') ++depth;
      if (c == '}' || c == ']') {
        if (--depth == 0) return i + 1;
      }
      ++i;
    }
    return i;
  }
  while (i < text.size() && !isSpace(text[i]) && text[i] != ',' && text[i] != '}' &&
         text[i] != ']') {
    ++i;
  }
  return i;
}

size_t skipSpace(std::string_view text, size_t i) {
  while (i < text.size() && isSpace(text[i])) ++i;
  return i;
}

// The members of an object's text as written, by decoded key (of repeated keys the last);
// none for "null". text must be a valid JSON object or null.
std::map<std::string, std::string_view> rawMembers(std::string_view text) {
  std::map<std::string, std::string_view> out;
  size_t i = skipSpace(text, 0);
  if (i >= text.size() || text[i] != '{') return out;
  i = skipSpace(text, i + 1);
  while (i < text.size() && text[i] == '"') {
    const size_t keyEnd = stringEnd(text, i);
    auto key = json::Parse(text.substr(i, keyEnd - i));
    i = skipSpace(text, keyEnd);
    i = skipSpace(text, i + 1);  // the colon
    const size_t end = valueEnd(text, i);
    if (key) out[key->AsString()] = text.substr(i, end - i);
    i = skipSpace(text, end);
    if (i < text.size() && text[i] == ',') i = skipSpace(text, i + 1);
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
      const size_t end = stringEnd(compact, i);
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
