// The router's path cleaning, as the server runs it on every request target before routing:
// the target splits into path and query and joins back; escapes decode or are refused;
// the clean form is absolute, canonical (cleaning it again changes nothing, no empty, "." or
// ".." element is left) and escaping it gives a target that decodes back to it.
#include <string>
#include <string_view>

#include "api/urlpath.h"
#include "fuzz.h"

using namespace vantle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view target = fuzz::text(data, size);
  const std::string_view raw = api::RawPath(target);
  const std::string_view query = api::RawQuery(target);
  FUZZ_CHECK(target.starts_with(raw));
  if (raw.size() < target.size()) {
    FUZZ_CHECK(target[raw.size()] == '?' || target[raw.size()] == '#', target);
  }
  if (!query.empty()) FUZZ_CHECK(target.find(query) != std::string_view::npos);

  for (std::string_view p : {raw, target}) {
    const std::string clean = api::CleanRequestPath(p);
    FUZZ_CHECK(clean.starts_with("/"), clean);
    FUZZ_CHECK(api::CleanRequestPath(clean) == clean, clean);
    FUZZ_CHECK(clean.find("//") == std::string::npos, clean);
    FUZZ_CHECK(clean.find("/./") == std::string::npos && !clean.ends_with("/."), clean);
    FUZZ_CHECK(clean.find("/../") == std::string::npos && !clean.ends_with("/.."), clean);
  }

  if (auto path = api::UnescapePath(raw)) {
    const std::string clean = api::CleanRequestPath(*path);
    const std::string location = api::EscapePath(clean);
    auto back = api::UnescapePath(location);
    FUZZ_CHECK(back.has_value() && *back == clean, location);
    FUZZ_CHECK(api::CleanRequestPath(location) == location, location);
  }

  // Any text survives escaping as one segment and as a path.
  auto seg = api::UnescapePath(api::EscapeSegment(target));
  FUZZ_CHECK(seg.has_value() && *seg == target);
  FUZZ_CHECK(api::EscapeSegment(target).find('/') == std::string::npos);
  auto whole = api::UnescapePath(api::EscapePath(target));
  FUZZ_CHECK(whole.has_value() && *whole == target);
  return 0;
}
