// The settings file reader: a config.json text read over the defaults as the daemon reads it
// (JSON, then the members into the record) is accepted or refused; an accepted record writes
// out as a settings object that reads back to the same record.
#include <string>
#include <utility>

#include "config/config.h"
#include "config/decode.h"
#include "fuzz.h"
#include "json/parse.h"
#include "json/write.h"

using namespace vantle;

namespace {

std::string writeOut(const config::Config& c) {
  auto text = json::Write(config::Encode(c), {.indent = true});
  FUZZ_CHECK(text.has_value(), text.error().Text());
  return *text;
}

void readInto(const std::string& text, config::Config& c) {
  auto doc = json::Parse(text);
  FUZZ_CHECK(doc.has_value(), text);
  auto decoded = config::Decode(*doc, c);
  FUZZ_CHECK(decoded.has_value(), decoded.error().Text());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto doc = json::Parse(fuzz::text(data, size));
  if (!doc) return 0;
  config::Config c;
  if (!config::Decode(*doc, c)) return 0;

  // What is written reads back over the same record unchanged.
  const std::string text = writeOut(c);
  config::Config same = c;
  readInto(text, same);
  const std::string again = writeOut(same);
  FUZZ_CHECK(again == text, text + "\nread back as\n" + again);

  // Over the defaults, settings left out (zero, empty, false) take their default back, so the
  // first round may differ; from then on the text stays the same.
  config::Config fresh;
  readInto(text, fresh);
  const std::string first = writeOut(fresh);
  config::Config fresh2;
  readInto(first, fresh2);
  const std::string second = writeOut(fresh2);
  FUZZ_CHECK(second == first, first + "\nread back as\n" + second);
  return 0;
}
