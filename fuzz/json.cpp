// The JSON parser and writer: what parses writes out, and the text written parses back to a
// value that writes the same text, compact and indented alike.
#include <string>

#include "fuzz.h"
#include "json/parse.h"
#include "json/write.h"

using namespace vantle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto v = json::Parse(fuzz::text(data, size));
  if (!v) return 0;
  auto out = json::Write(*v);
  FUZZ_CHECK(out.has_value(), out.error().Text());
  auto again = json::Parse(*out);
  FUZZ_CHECK(again.has_value(), again.error().Text());
  auto out2 = json::Write(*again);
  FUZZ_CHECK(out2.has_value() && *out2 == *out);

  auto indented = json::Write(*v, {.indent = true});
  FUZZ_CHECK(indented.has_value());
  auto fromIndented = json::Parse(*indented);
  FUZZ_CHECK(fromIndented.has_value());
  auto out3 = json::Write(*fromIndented);
  FUZZ_CHECK(out3.has_value() && *out3 == *out);

  // A deep copy writes as the original does.
  auto cloned = json::Write(v->Clone());
  FUZZ_CHECK(cloned.has_value() && *cloned == *out);
  return 0;
}
