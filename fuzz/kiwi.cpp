// The kiwi decoder: a schema and a message, told apart by a two-byte little-endian length of
// the schema at the start. Both either read or are refused, within the decoder's own bounds;
// the message is decoded against "Message" (the root Figma uses), else against the schema's
// first message.
#include <string_view>

#include "figma/kiwi.h"
#include "fuzz.h"

using namespace vantle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const std::string_view rest = fuzz::text(data + 2, size - 2);
  const size_t schemaLen = std::min<size_t>(data[0] | (size_t{data[1]} << 8), rest.size());
  const std::string_view schemaBytes = rest.substr(0, schemaLen);
  const std::string_view message = rest.substr(schemaLen);

  auto schema = figma::parseSchema(schemaBytes);
  if (!schema) return 0;
  for (const auto& def : schema->defs) {
    FUZZ_CHECK(def.name.data() >= schemaBytes.data() &&
               def.name.data() + def.name.size() <= schemaBytes.data() + schemaBytes.size());
  }
  std::string_view root = "Message";
  if (!schema->byName.contains(root)) {
    root = {};
    for (const auto& def : schema->defs) {
      if (def.kind == figma::kindMessage) {
        root = def.name;
        break;
      }
    }
    if (root.empty()) return 0;
  }
  figma::Arena arena;
  (void)schema->decode(root, message, &arena);
  (void)schema->decode(root, message, nullptr);
  return 0;
}
