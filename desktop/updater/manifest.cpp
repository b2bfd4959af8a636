/*
 * Turns manifest text into one of three results: an error for a malformed manifest, an empty
 * optional when there is nothing to offer, or a Release. Checks run from the outside in: JSON,
 * top-level members, the platform's entry, the version comparison, and only then the entry's own
 * members. Because of that order, a faulty entry in a release that is not newer gives no error.
 */
#include "desktop/updater/manifest.h"

#include "base/gofmt.h"
#include "json/parse.h"
#include "json/value.h"

namespace vantle::desktop::updater {
namespace {

base::Error Invalid(std::string_view why) {
  return base::Errorf("invalid manifest: {}", why);
}

// An optional text member: "" when absent or null.
base::Result<std::string> OptionalText(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.Find(key);
  if (v == nullptr || v->IsNull()) return std::string();
  if (!v->IsString()) return base::Fail(Invalid(fmt::format("{} is not a text", base::Quote(key))));
  return v->AsString();
}

// Absent, null, not a text and empty all give the same error; where names the holder, as in: the
// manifest has no "version".
base::Result<std::string> RequiredText(const json::Value& obj, std::string_view key,
                                       std::string_view where) {
  const json::Value* v = obj.Find(key);
  if (v == nullptr || !v->IsString() || v->AsString().empty()) {
    return base::Fail(Invalid(fmt::format("{} has no {}", where, base::Quote(key))));
  }
  return v->AsString();
}

}  // namespace

base::Result<std::optional<Release>> ReadManifest(std::string_view text, const Version& current) {
  auto parsed = json::Parse(text);
  if (!parsed) return base::Fail(base::Wrap("invalid manifest", parsed.error()));
  const json::Value& m = *parsed;
  if (!m.IsObject()) return base::Fail(Invalid("not a JSON object"));

  auto version_text = RequiredText(m, "version", "the manifest");
  if (!version_text) return base::Fail(version_text.error());
  auto version = Version::Parse(*version_text);
  if (!version) {
    return base::Fail(Invalid(fmt::format("{} is not a version", base::Quote(*version_text))));
  }
  auto notes = OptionalText(m, "notes");
  if (!notes) return base::Fail(notes.error());
  auto date = OptionalText(m, "pub_date");
  if (!date) return base::Fail(date.error());

  const json::Value* platforms = m.Find("platforms");
  // Absent and null both mean no platforms. Any other type is an error even when the release is
  // old, since versions are compared later.
  if (platforms != nullptr && !platforms->IsNull() && !platforms->IsObject()) {
    return base::Fail(Invalid("\"platforms\" is not an object"));
  }
  const json::Value* entry = platforms != nullptr && platforms->IsObject()
                                 ? platforms->Find(kPlatform)
                                 : nullptr;
  if (entry == nullptr || entry->IsNull()) return std::optional<Release>();
  // Equal counts as not newer: with current 0.1.10, both 0.1.10 and 0.1.9 end here.
  if (Compare(*version, current) <= 0) return std::optional<Release>();

  const std::string where = base::Quote(kPlatform);
  if (!entry->IsObject()) return base::Fail(Invalid(where + " is not an object"));
  auto url = RequiredText(*entry, "url", where);
  if (!url) return base::Fail(url.error());
  auto signature = RequiredText(*entry, "signature", where);
  if (!signature) return base::Fail(signature.error());
  // The version is passed on as the manifest spells it, not rebuilt from the parsed value.
  return std::optional<Release>(
      Release{*version_text, std::move(*notes), std::move(*date), *url, *signature});
}

}  // namespace vantle::desktop::updater
