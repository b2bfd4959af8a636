/*
 * Serves the routes that read and change the settings and test a provider key. Each handler first
 * fetches the settings service, then reads its body if it has one, calls the service and writes
 * the result as JSON. Field errors and unknown providers go back to the client as 400 with their
 * own text; other service failures are logged and answered with a fixed text. rawMembers turns a
 * change into member names and unparsed value text, which the service receives.
 */
#include "api/settings.h"

#include <algorithm>
#include <string>
#include <utility>

#include "api/documents.h"
#include "api/respond.h"
#include "json/parse.h"
#include "json/skip.h"
#include "json/value.h"

namespace vantle::api {
namespace {

// A settings change is a handful of short values; a key test a name and a key.
constexpr int64_t kSettingsBody = 65536;
constexpr int64_t kKeyTestBody = 16384;
constexpr std::string_view kInvalidBody = "invalid json body";

// Moves i past the value (or the string, or the white space) that starts at s[i]. The text is
// valid JSON already.
void skipSpace(std::string_view s, size_t& i) { i = json::SkipSpace(s, i); }
// Clamped to the text's size, so the index stays usable for substr.
void skipValue(std::string_view s, size_t& i) { i = std::min(json::SkipValue(s, i), s.size()); }

// The service, or nothing after answering 503.
settings::Service* service(Call& call) {
  // On null the answer is already written, so callers must return without writing another.
  settings::Service* s = call.server().settings();
  if (s == nullptr) {
    writeError(call.res, 503, "settings are unavailable: config.json could not be read");
  }
  return s;
}

void getSettings(Call& call) {
  settings::Service* s = service(call);
  if (s == nullptr) return;
  auto view = s->View();
  if (!view) {
    call.server().log().Error("read settings", {{"err", view.error()}});
    return writeError(call.res, 500, "could not read config.json");
  }
  writeJSON(call.res, 200, view->ToJSON());
}

void updateSettings(Call& call) {
  settings::Service* s = service(call);
  if (s == nullptr) return;
  auto body = call.Body();
  // Stays empty both for a body that could not be read and for one that is not an object, so one
  // check answers both.
  std::optional<settings::Patch> patch;
  if (body) patch = rawMembers(*body);
  if (!patch) return writeError(call.res, 400, kInvalidBody);
  auto view = s->Update(*patch);
  if (!view) {
    if (const auto* fe = base::As<settings::FieldError>(view.error())) {
      return writeJSON(call.res, 400,
                       json::Value::Record({{"error", fe->Text()}, {"field", fe->Key}}));
    }
    call.server().log().Error("save settings", {{"err", view.error()}});
    return writeError(call.res, 500, "could not save config.json");
  }
  writeJSON(call.res, 200, view->ToJSON());
}

// A text member of a request record: absent and null are "", any other kind is no text.
std::optional<std::string> textMember(const json::Value& body, std::string_view key) {
  const json::Value* v = body.Find(key);
  if (v == nullptr || v->IsNull()) return std::string();
  if (!v->IsString()) return std::nullopt;
  return v->AsString();
}

void testSettingsKey(Call& call) {
  settings::Service* s = service(call);
  if (s == nullptr) return;
  auto body = decodeBody(call, /*quiet=*/true);
  // Both stay empty when the body fails to decode, so the check below covers that case and members
  // of a wrong kind.
  std::optional<std::string> provider, key;
  if (body) {
    provider = textMember(*body, "provider");
    key = textMember(*body, "key");
  }
  if (!provider || !key) return writeError(call.res, 400, kInvalidBody);
  auto result = s->Test(call.Context(), *provider, *key);
  if (!result) {
    if (base::Is(result.error(), settings::ErrUnknownProvider)) {
      return writeError(call.res, 400, result.error().Text());
    }
    call.server().log().Error("test key", {{"provider", *provider}, {"err", result.error()}});
    return writeError(call.res, 500, "could not test the key");
  }
  writeJSON(call.res, 200, result->ToJSON());
}

}  // namespace

// Parsing the whole text first lets the walk below step over colons and commas unchecked. {"a": 1,
// "b":[2]} gives a the text 1 and b the text [2]. A body of null is an empty change, and of two
// members with the same name the later one wins.
std::optional<settings::Patch> rawMembers(std::string_view text) {
  auto doc = json::Parse(text);
  if (!doc) return std::nullopt;
  settings::Patch patch;
  if (doc->IsNull()) return patch;
  if (!doc->IsObject()) return std::nullopt;
  size_t i = 0;
  skipSpace(text, i);
  ++i;  // '{'
  for (;;) {
    skipSpace(text, i);
    if (i >= text.size() || text[i] == '}') break;
    const size_t keyStart = i;
    skipValue(text, i);
    // Parsing the key resolves its escapes, so differently written forms of one name meet in the
    // same entry.
    auto key = json::Parse(text.substr(keyStart, i - keyStart));
    if (!key || !key->IsString()) return std::nullopt;
    skipSpace(text, i);
    ++i;  // ':'
    skipSpace(text, i);
    const size_t valueStart = i;
    skipValue(text, i);
    patch[key->AsString()] = std::string(text.substr(valueStart, i - valueStart));
    skipSpace(text, i);
    if (i < text.size() && text[i] == ',') ++i;
  }
  return patch;
}

base::Status RegisterSettingsRoutes(Server& s) {
  TRY(s.Handle("GET /api/settings", getSettings));
  TRY(s.Handle("PATCH /api/settings", updateSettings, kSettingsBody));
  TRY(s.Handle("POST /api/settings/test", testSettingsKey, kKeyTestBody));
  return base::Ok();
}

}  // namespace vantle::api
