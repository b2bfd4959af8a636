/*
 * Translates between a JSON object and a Config record in both directions, driven by one table
 * that pairs each key with a pointer to the member it fills. Decode looks up each member of the
 * object in the table and hands it to Assign, which checks the JSON kind against the member's type
 * before storing. Encode walks the same table in its own order and asks Present which values are
 * worth writing. A setting missing from the table is therefore neither read nor written.
 */
#include "config/decode.h"

#include <climits>
#include <cmath>
#include <string_view>
#include <variant>

#include "base/strings.h"
#include "json/write.h"

namespace vantle::config {
namespace {

using FieldRef = std::variant<std::string Config::*, int Config::*, bool Config::*,
                              std::vector<std::string> Config::*>;

// The member pointer is bound to no record, so one constant table serves whichever Config is
// passed in, and the variant's alternative tells Assign and Present the field's type.
struct Field {
  std::string_view key;
  FieldRef ref;
};

// Every field stored in config.json. Home, Token and TokenFile are not: they come from the
// caller and the environment only.
const Field kFields[] = {
    {"listen", &Config::Listen},
    {"gemini_api_key", &Config::GeminiAPIKey},
    {"openai_api_key", &Config::OpenAIAPIKey},
    {"unsplash_access_key", &Config::UnsplashKey},
    {"recraft_api_key", &Config::RecraftAPIKey},
    {"anthropic_api_key", &Config::AnthropicKey},
    {"svg_model", &Config::SVGModel},
    {"image_provider", &Config::ImageProvider},
    {"svg_provider", &Config::SVGProvider},
    {"openrouter_api_key", &Config::OpenRouterKey},
    {"image_api_base_url", &Config::ImageAPIBaseURL},
    {"openrouter_image_model", &Config::OpenRouterImageModel},
    {"openrouter_vector_model", &Config::OpenRouterVectorModel},
    {"vector_api_base_url", &Config::VectorAPIBaseURL},
    {"vector_api_key", &Config::VectorAPIKey},
    {"gemini_image_model", &Config::GeminiImageModel},
    {"openai_image_model", &Config::OpenAIImageModel},
    {"max_undo_history", &Config::MaxUndoHistory},
    {"renderer", &Config::Renderer},
    {"chrome_path", &Config::ChromePath},
    {"disable_web_fonts", &Config::DisableWebFonts},
    {"allow_private_fetch", &Config::AllowPrivateFetch},
    {"generate_concurrency", &Config::GenerateConcurrency},
    {"allowed_origins", &Config::AllowedOrigins},
    {"generate_max_pending", &Config::GenerateMaxPending},
    {"codex_path", &Config::CodexPath},
    {"claude_path", &Config::ClaudePath},
    {"cursor_path", &Config::CursorPath},
    {"antigravity_path", &Config::AntigravityPath},
    {"pi_path", &Config::PiPath},
    {"builtin_agent", &Config::BuiltinAgent},
    {"agent_base_url", &Config::AgentBaseURL},
    {"agent_api_key", &Config::AgentAPIKey},
    {"agent_pi_provider", &Config::AgentPiProvider},
    {"agent_model", &Config::AgentModel},
    {"agent_models", &Config::AgentModels},
    {"agent_max_steps", &Config::AgentMaxSteps},
    {"agent_max_tokens", &Config::AgentMaxTokens},
    {"user_name", &Config::UserName},
    {"web_fonts_css_url", &Config::WebFontsCSSURL},
    {"web_fonts_origin", &Config::WebFontsOrigin},
    {"web_fonts_files_origin", &Config::WebFontsFilesOrigin},
    {"headless_shell_versions_url", &Config::HeadlessShellVersionsURL},
    {"tailwind_script_url", &Config::TailwindScriptURL},
    {"icons_cdn_url", &Config::IconsCDNURL},
    {"gemini_api_base_url", &Config::GeminiAPIBaseURL},
    {"openai_api_base_url", &Config::OpenAIAPIBaseURL},
    {"recraft_api_base_url", &Config::RecraftAPIBaseURL},
    {"anthropic_api_base_url", &Config::AnthropicAPIBaseURL},
    {"unsplash_api_base_url", &Config::UnsplashAPIBaseURL},
    {"openverse_api_base_url", &Config::OpenverseAPIBaseURL},
};

// Returns a pointer into the static table, or null for a key that no entry matches.
const Field* FindField(std::string_view key) {
  for (const Field& f : kFields) {
    if (f.key == key) return &f;
  }
  // The exact pass runs over the whole table first, so folding case is only a fallback: "Listen"
  // equals no entry but folds to "listen".
  for (const Field& f : kFields) {
    if (base::EqualFold(f.key, key)) return &f;
  }
  return nullptr;
}

// The key passed in is the table's spelling, so a message names "listen" even where the document
// wrote "LISTEN".
base::Error TypeError(std::string_view what, std::string_view key, std::string_view type) {
  return base::Errorf("json: cannot unmarshal {} into field {} of type {}", what, key, type);
}

// Replaces one field or fails and leaves that field untouched, since each check comes before the
// store. A new alternative in FieldRef needs its own branch here, otherwise its values are dropped
// and Ok is returned.
base::Status Assign(const Field& f, const json::Value& v, Config& c) {
  if (auto p = std::get_if<std::string Config::*>(&f.ref)) {
    if (!v.IsString()) return base::Fail(TypeError(json::KindName(v), f.key, "string"));
    c.*(*p) = v.AsString();
  } else if (auto p = std::get_if<bool Config::*>(&f.ref)) {
    if (!v.IsBool()) return base::Fail(TypeError(json::KindName(v), f.key, "bool"));
    c.*(*p) = v.AsBool();
  } else if (auto p = std::get_if<int Config::*>(&f.ref)) {
    if (!v.IsNumber()) return base::Fail(TypeError(json::KindName(v), f.key, "int"));
    const double d = v.AsNumber();
    // JSON numbers arrive as double, and converting one outside int's range is undefined, so the
    // check must precede the cast. 50.0 passes as 50, 2.5 fails because trunc gives 2, and NaN
    // fails because it differs from itself.
    if (d != std::trunc(d) || d < INT_MIN || d > INT_MAX) {
      return base::Fail(TypeError("number " + json::Write(v).value_or("?"), f.key, "int"));
    }
    c.*(*p) = static_cast<int>(d);
  } else if (auto p = std::get_if<std::vector<std::string> Config::*>(&f.ref)) {
    if (!v.IsArray()) return base::Fail(TypeError(json::KindName(v), f.key, "[]string"));
    // Collected aside so that a bad element halfway leaves the old list whole; on success the new
    // list replaces the old one rather than extending it.
    std::vector<std::string> list;
    for (const json::Value& item : v.Items()) {
      // A null element reads as the empty text, as a null member leaves its field alone.
      if (!item.IsString() && !item.IsNull()) {
        return base::Fail(TypeError(json::KindName(item), f.key, "string"));
      }
      list.push_back(item.AsString());
    }
    c.*(*p) = std::move(list);
  }
  return base::Ok();
}

// The value of field f in c, or null when it is empty, zero or false.
json::Value Present(const Field& f, const Config& c) {
  if (auto p = std::get_if<std::string Config::*>(&f.ref)) {
    const std::string& s = c.*(*p);
    return s.empty() ? json::Value() : json::Value(s);
  }
  if (auto p = std::get_if<bool Config::*>(&f.ref)) return c.*(*p) ? json::Value(true) : json::Value();
  if (auto p = std::get_if<int Config::*>(&f.ref)) {
    const int n = c.*(*p);
    return n == 0 ? json::Value() : json::Value(n);
  }
  // Only the list alternative is left here, so std::get cannot throw; another type in FieldRef
  // would need a branch above.
  const auto& list = c.*std::get<std::vector<std::string> Config::*>(f.ref);
  if (list.empty()) return json::Value();
  json::Value items = json::Value::Array();
  for (const std::string& item : list) items.Push(item);
  return items;
}

}  // namespace

json::Value Encode(const Config& c) {
  json::Value out = json::Value::Object();
  for (const Field& f : kFields) {
    json::Value v = Present(f, c);
    // Present turns an empty address into null, which would drop the key; storing the text itself
    // keeps "listen" in the output even when it is "".
    if (f.key == "listen" && v.IsNull()) v = c.Listen;
    if (!v.IsNull()) out.Set(f.key, std::move(v));
  }
  return out;
}

// Overlays v on whatever c already holds, so defaults must be in place before the call. Keys that
// v lacks keep their values.
base::Status Decode(const json::Value& v, Config& c) {
  if (v.IsNull()) return base::Ok();
  if (!v.IsObject()) {
    return base::Fail(base::Errorf("json: cannot unmarshal {} into the settings object",
                                   json::KindName(v)));
  }
  for (const auto& [key, value] : v.Members()) {
    const Field* f = FindField(key);
    // Unknown keys are skipped without an error.
    if (f == nullptr || value.IsNull()) continue;
    // Stops at the first bad value. Fields assigned before it keep their new values, so after a
    // failure c can be a mix of old and new.
    TRY(Assign(*f, value, c));
  }
  return base::Ok();
}

}  // namespace vantle::config
