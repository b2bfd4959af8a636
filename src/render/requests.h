// What pages in the render browser may load. A page is drawn from document text (fills,
// addresses, fonts), so every request it makes is checked before it goes out: the page's own
// file, the files of its document's folder, data: addresses and the web-font service. Anything
// else, a loopback service or the local network above all, is refused.
#pragma once

#include <string>
#include <string_view>

namespace vantle::render {

struct RequestPolicy {
  std::string pagePath;  // the page's own file; "" for none
  std::string baseDir;   // the folder whose files (and those below it) the page may load; ""
};

// Whether a page under policy may load url: a data: address; a file address of the page itself
// or of a file below baseDir (no host, percent escapes decoded, no "." or ".." segment); or an
// address whose origin is one of the web-font service's (CurrentFontService).
bool AllowedRequest(std::string_view url, const RequestPolicy& policy);

}  // namespace vantle::render
