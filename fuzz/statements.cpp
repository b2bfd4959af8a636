// The statement scanner of streamed runs: candidate ends lie inside the text, ascending, and the
// complete end is one of them (or the start), whatever the syntax check answers. The first
// byte picks where the scan starts; the rest is the snippet so far.
#include <algorithm>
#include <string_view>

#include "execute/script/statements.h"
#include "fuzz.h"

using namespace vantle;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view src = fuzz::text(data + 1, size - 1);
  const size_t from = data[0] % (src.size() + 1);

  const auto ends = execute::statementEnds(src, from);
  for (size_t i = 0; i < ends.size(); ++i) {
    FUZZ_CHECK(ends[i] > from && ends[i] <= src.size());
    if (i > 0) FUZZ_CHECK(ends[i] > ends[i - 1]);
  }

  // The check is asked about src[from, end) for candidates only; accepting every other one
  // exercises the walk back over refused candidates.
  size_t asked = 0;
  const execute::syntaxCheck everyOther = [&](std::string_view code) {
    FUZZ_CHECK(code.data() >= src.data() && code.data() + code.size() <= src.data() + src.size());
    return (asked++ % 2) == 1;
  };
  const size_t end = execute::completeEnd(src, from, everyOther);
  FUZZ_CHECK(end == from || std::find(ends.begin(), ends.end(), end) != ends.end());
  FUZZ_CHECK(asked <= 4);
  FUZZ_CHECK(execute::completeEnd(src, from, [](std::string_view) { return false; }) == from);

  for (size_t i = from; i < src.size(); ++i) {
    if (src[i] != '/') continue;
    const size_t last = execute::skipRegex(src, i);
    // Past the end only for a literal the text has not closed yet.
    FUZZ_CHECK(last >= i && last <= src.size());
  }
  return 0;
}
