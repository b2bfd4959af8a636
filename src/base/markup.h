// Escaping for the markup every writer makes (HTML pages, SVG, icon pictures): one table, so
// a document's text reads the same in each output. Attribute values are always written in
// double quotes; nothing here is fit for a single-quoted or unquoted one.
#pragma once

#include <string>
#include <string_view>

namespace vantle::base {

// Element text or a double-quoted attribute value: & < > and " escaped in one pass; single
// quotes stay. An entity already in s is escaped again.
std::string EscapeMarkup(std::string_view s);
void AppendEscapedMarkup(std::string& out, std::string_view s);

// A double-quoted attribute value and nothing else: & < and " escaped, > kept, as a quoted
// value may hold it.
std::string EscapeAttribute(std::string_view s);
void AppendEscapedAttribute(std::string& out, std::string_view s);

}  // namespace vantle::base
