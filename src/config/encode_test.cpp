/*
 * Checks how a Config record becomes a generic JSON object and how it comes back. Encode must drop
 * empty values, keep the listen address, and keep the access token out. Decode must then rebuild a
 * record that encodes to the same text. All records are built in memory, so no settings file or
 * environment plays a part.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "config/decode.h"
#include "json/write.h"

namespace vantle::config {
namespace {

// Comparing written JSON keeps the kinds of value apart: the text "0" has quotes, the number 0 has
// none.
std::string Text(const json::Value& v) { return json::Write(v).value(); }

TEST(Encode, LeavesOutEmptyZeroAndFalseButNeverListen) {
  Config c;
  c.Listen = "";
  c.Home = "/home/someone/.vantle";
  c.Token = "secret-token";
  c.TokenFile = "/run/token";
  c.ImageProvider = "";
  c.MaxUndoHistory = 0;
  c.AgentModels = {};
  const json::Value v = Encode(c);
  EXPECT_EQ(Text(v.Get("listen")), R"("")") << "the listen address stays even when empty";
  for (const char* key : {"image_provider", "max_undo_history", "agent_models", "user_name",
                          "allow_private_fetch", "generate_concurrency", "gemini_api_base_url",
                          "home", "token", "token_file"}) {
    EXPECT_FALSE(v.Has(key)) << key;
  }
  // Walks the members that are really there, so an empty value under a key not listed above is
  // caught too.
  for (const auto& [key, value] : v.Members()) {
    if (key == "listen") continue;
    const std::string t = Text(value);
    EXPECT_TRUE(t != R"("")" && t != "0" && t != "false" && t != "[]" && t != "null") << key;
  }
  EXPECT_EQ(Text(Encode(c)).find("secret-token"), std::string::npos);
}

TEST(Encode, EveryKindOfValueUnderItsKey) {
  Config c;
  c.Listen = "127.0.0.1:1";
  c.UserName = "Ada";
  c.GeminiAPIBaseURL = "http://127.0.0.1:2";
  c.MaxUndoHistory = 70;
  c.AgentMaxTokens = 0;  // zero: absent
  c.DisableWebFonts = true;
  c.AllowPrivateFetch = false;  // false: absent
  // The empty second entry must survive: a list is left out only when it has no items at all.
  c.AllowedOrigins = {"app://x", ""};
  const json::Value v = Encode(c);
  EXPECT_FALSE(v.IsRecord()) << "a generic object: members in key order";
  // image_provider, renderer and web_fonts_origin are not set above; their values are the defaults
  // of a fresh Config.
  const std::pair<const char*, const char*> members[] = {
      {"allowed_origins", R"(["app://x",""])"},
      {"disable_web_fonts", "true"},
      {"gemini_api_base_url", R"("http://127.0.0.1:2")"},
      {"image_provider", R"("gemini")"},
      {"listen", R"("127.0.0.1:1")"},
      {"max_undo_history", "70"},
      {"renderer", R"("chrome")"},
      {"user_name", R"("Ada")"},
      {"web_fonts_origin", R"("https://fonts.googleapis.com")"},
  };
  for (const auto& [key, want] : members) EXPECT_EQ(Text(v.Get(key)), want) << key;
  EXPECT_FALSE(v.Has("agent_max_tokens"));
  EXPECT_FALSE(v.Has("allow_private_fetch"));
}

TEST(Encode, DecodesBackToTheSameRecord) {
  Config c;
  c.GeminiAPIKey = "g-key";
  c.VectorAPIBaseURL = "https://vec.example/api";
  c.AgentModels = {"a", "b"};
  c.GenerateConcurrency = 4;
  c.BuiltinAgent = true;
  c.OpenverseAPIBaseURL = "http://127.0.0.1:9";
  // A member left out by Encode keeps the default it has in back. An ImageProvider emptied in c
  // would therefore return as "gemini".
  Config back;
  ASSERT_TRUE(Decode(Encode(c), back));
  EXPECT_EQ(Text(Encode(back)), Text(Encode(c)));
  EXPECT_EQ(back.GeminiAPIKey, "g-key");
  EXPECT_EQ(back.AgentModels, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(back.GenerateConcurrency, 4);
  EXPECT_TRUE(back.BuiltinAgent);
  EXPECT_EQ(back.OpenverseAPIBaseURL, "http://127.0.0.1:9");
}

}  // namespace
}  // namespace vantle::config
