// A strict, namespace-aware XML pull reader for checking uploaded SVG files. It reads token by
// token, so a caller can stop at the first thing it refuses, and it never loads anything: no
// DTD, no outside entity, no other encoding.
//
// Strict means: only the five predefined entities and character references; attribute values
// quoted; end tags matching their start tags; no end of input inside an element; names made
// of name characters; text and attribute values valid UTF-8 made of XML characters; an XML
// declaration that names a version other than 1.0 or an encoding other than UTF-8 (any case)
// fails. Prefixes resolve to the namespace declared for them; an undeclared prefix stands for
// a namespace of its own name; "xml" is the XML namespace.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantle::assets {

inline constexpr std::string_view xmlNamespace = "http://www.w3.org/XML/1998/namespace";

// A name after namespace resolution: space is the namespace (empty for none), local the name
// after the prefix as written. Namespace declarations keep the space "xmlns" ("xmlns:x") or
// have the local name "xmlns" and no space.
struct xmlName {
  std::string space;
  std::string local;
};

struct xmlAttr {
  xmlName name;
  std::string value;  // entities replaced
};

enum class xmlKind {
  startElement,  // name, attrs
  endElement,    // name (also after a self-closing tag)
  charData,      // text, entities replaced (also a CDATA section)
  comment,       // text between "<!--" and "-->"
  procInst,      // target, text (the rest up to "?>")
  directive,     // text after "<!" up to the closing ">", inner comments as one blank
  end,           // end of input after a complete document
};

struct xmlToken {
  xmlKind kind = xmlKind::end;
  xmlName name;
  std::vector<xmlAttr> attrs;
  std::string target;
  std::string text;
};

class xmlReader {
 public:
  explicit xmlReader(std::string_view data) : in_(data) {}

  // Reads the next token into tok (reusing its storage). A syntax error gives "xml syntax
  // error on line N: <what>"; once an error was returned every later call returns it again.
  base::Status Next(xmlToken& tok);

 private:
  struct binding {
    std::string prefix;  // "" for the default namespace
    std::string uri;
  };
  struct open {
    std::string raw;  // the name as written, prefix included
    xmlName name;
    size_t bindings;  // namespace bindings in scope before this element
  };

  base::Status fail(std::string_view what);
  bool readName(std::string_view& name);
  bool readText(std::string& out, char quote, bool cdata, std::string_view& err);
  base::Status startTag(xmlToken& tok);
  base::Status endTag(xmlToken& tok);
  base::Status bang(xmlToken& tok);
  base::Status procInst(xmlToken& tok);
  void space();
  std::string resolve(std::string_view prefix, bool element) const;
  xmlName translate(std::string_view raw, bool element) const;

  std::string_view in_;
  size_t pos_ = 0;
  std::vector<open> stack_;
  std::vector<binding> bindings_;
  bool pendingEnd_ = false;  // a self-closing tag still owes its end token
  std::optional<base::Error> err_;
};

}  // namespace vantle::assets
