// The SVG reader and the document nodes made from its result: markup either reads or fails
// with one of the reader's two errors; the nodes hold one path per shape and write out as
// JSON (no NaN or infinity ever reaches a document), every node with an id of its own.
#include <functional>
#include <set>
#include <string>

#include "fuzz.h"
#include "json/write.h"
#include "svgx/nodes.h"
#include "svgx/reader.h"

using namespace vantle;

namespace {

// Counts the path nodes below the given nodes and checks ids and JSON output on the way.
size_t walk(const json::Value& node, std::set<std::string>& ids, int depth) {
  FUZZ_CHECK(depth < 1000);
  const std::string id = node.Get("id").AsString();
  FUZZ_CHECK(!id.empty() && ids.insert(id).second, id);
  const std::string type = node.Get("type").AsString();
  if (type == "path") return 1;
  FUZZ_CHECK(type == "frame", type);
  size_t paths = 0;
  const json::Value kids = node.Get("children");
  for (const json::Value& kid : kids.Items()) paths += walk(kid, ids, depth + 1);
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto res = svgx::ParseDetailed(fuzz::text(data, size));
  if (!res) {
    const std::string why = res.error().Text();
    FUZZ_CHECK(why.starts_with("parse svg: ") || why == "no <svg> element found", why);
    return 0;
  }
  int n = 0;
  const std::vector<json::Value> nodes = svgx::BuildNodes(*res, 100, 80, [&n] { return "n" + std::to_string(++n); });
  std::set<std::string> ids;
  size_t paths = 0;
  for (const json::Value& node : nodes) {
    paths += walk(node, ids, 0);
    auto out = json::Write(node);
    FUZZ_CHECK(out.has_value(), out.error().Text());
  }
  FUZZ_CHECK(paths == res->Nodes.size());
  FUZZ_CHECK(ids.size() == static_cast<size_t>(n));
  return 0;
}
