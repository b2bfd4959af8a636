// Web fonts: the families and variants a page uses, the one stylesheet address of the web-font
// service that loads them, and the link tags pages put in their head. Families that every
// machine has (system fonts and generic names) are never fetched.
//
// The service's addresses are settings, set once at start (SetFontService) and only read
// afterwards; until then the public service is used.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "layout/measure.h"

namespace vantle::render {

// Where web fonts come from: the CSS2 stylesheet endpoint, its origin (scheme and host) and the
// origin of the host that serves the font files.
struct FontService {
  std::string CSSURL = "https://fonts.googleapis.com/css2";
  std::string Origin = "https://fonts.googleapis.com";
  std::string FilesOrigin = "https://fonts.gstatic.com";
};

// Sets the service for every later Href and Links. Called once at start.
void SetFontService(FontService service);
// The service in use.
FontService CurrentFontService();

// The family a family list names first: "Inter" for an empty list; otherwise the text before
// the first ",", trimmed of blanks and then of double and single quotes. Case is kept.
std::string PrimaryFamily(std::string_view families);

// Whether the list's primary family, in lower case, is one of the system families
// ("sans-serif", "arial", "helvetica neue", "sf pro text", ... 32 in all).
bool IsSystemFamily(std::string_view families);

// The fonts of one page, export or measurement: family → variant keys. A key is "0," (upright)
// or "1," (italic) followed by the weight, e.g. "0,400" or "1,700". Names that differ only in
// case are separate families. Made empty by its user and dropped afterwards.
class FontSet {
 public:
  // Records the style's primary family and variant unless it is a system family. The weight
  // "bold" (any case) counts as 700; "normal", "regular" and no weight as 400; any other is
  // kept as written. Italic is the style "italic" in any case.
  void Add(const layout::TextStyle& style);

  // The stylesheet address of every family and variant, families and keys in byte order:
  //   <endpoint>?family=Inter:wght@400;700&family=Roboto+Mono:ital,wght@0,400;1,400&display=block
  // A family with any italic key lists all its keys in the ital,wght form. "" for an empty set.
  std::string Href() const;

  // Three link tags, no text between them: preconnect to the service, preconnect (crossorigin)
  // to the font files' host, and the stylesheet at Href. "" for an empty set.
  std::string Links() const;

  bool Empty() const { return families_.empty(); }
  const std::map<std::string, std::map<std::string, bool>>& Families() const { return families_; }

 private:
  std::map<std::string, std::map<std::string, bool>> families_;
};

// The CSS font shorthand that the browser's font loader is asked for: style ("normal" when
// empty), weight ("400" when empty), size with "px", and the primary family in double quotes:
// italic bold 18px "Inter". Style and weight are used as written.
std::string FontShorthand(const layout::TextStyle& style);

}  // namespace vantle::render
