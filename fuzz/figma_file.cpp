// The Figma file reader: a .fig archive (ZIP), a bare "fig-kiwi" canvas or a clipboard
// selection either reads or is refused; what reads keeps its blobs and node changes inside
// the decoded storage it owns.
#include <string>

#include "figma/file.h"
#include "fuzz.h"

using namespace vantle;

namespace {

void checkFile(const figma::File& f) {
  FUZZ_CHECK(f.Storage != nullptr);
  const std::string& msg = f.Storage->message;
  for (std::string_view blob : f.Blobs) {
    if (blob.empty()) continue;
    FUZZ_CHECK(blob.data() >= msg.data() && blob.data() + blob.size() <= msg.data() + msg.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::text(data, size);
  if (auto f = figma::Parse(bytes)) checkFile(*f);
  if (auto f = figma::ParseClipboard(bytes)) checkFile(*f);
  return 0;
}
