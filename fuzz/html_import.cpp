// The HTML import: any page maps into one "Imported Page" frame or fails with the mapper's own
// errors; the layers are no deeper than the nesting limit allows, each has an id of its own,
// and the frame writes out as JSON.
#include <set>
#include <string>

#include "execute/html/html_map.h"
#include "fuzz.h"
#include "json/write.h"

using namespace vantle;

namespace {

int depthOf(const json::Value& node, std::set<std::string>& ids) {
  const std::string id = node.Get("id").AsString();
  FUZZ_CHECK(!id.empty() && ids.insert(id).second, id);
  int deepest = 0;
  const json::Value kids = node.Get("children");
  if (kids.IsArray()) {
    for (const json::Value& kid : kids.Items()) deepest = std::max(deepest, depthOf(kid, ids));
  }
  return deepest + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int n = 0;
  execute::htmlMapping m{.newID = [&n] { return "n" + std::to_string(++n); }};
  // Relative image addresses resolve against the page when it came from an address.
  if (size > 0 && data[0] == 'U') m.pageURL = "https://example.test/a/page.html";
  auto frame = execute::mapHTMLPage(fuzz::text(data, size), m);
  if (!frame) {
    const std::string why = frame.error().Text();
    FUZZ_CHECK(why.starts_with("parse html") || why == "html has no body", why);
    return 0;
  }
  FUZZ_CHECK(frame->Get("type").AsString() == "frame");
  std::set<std::string> ids;
  FUZZ_CHECK(depthOf(*frame, ids) <= execute::maxHTMLNesting + 2);
  auto out = json::Write(*frame);
  FUZZ_CHECK(out.has_value(), out.error().Text());
  return 0;
}
