// Where the statements of a snippet that is still being written end.
//
// A streamed run may run a statement only once the text proves it complete: a call followed by
// a line end may still go on with a next line starting with ".", an operator or a bracket. A
// quick lexical scan (statementEnds) proposes candidate ends; completeEnd confirms them with the
// interpreter's parser, latest first, so an end the scan gets wrong (after the head of an `if`
// whose body is on the next line) is never run.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace vantle::js {
class Realm;
}

namespace vantle::execute {

// Whether code is a whole program the interpreter accepts.
using syntaxCheck = std::function<bool(std::string_view code)>;

// The offset up to which src holds complete statements counted from `from` (a byte offset), or
// `from` when none is complete yet. At most the last four candidates are parsed.
size_t completeEnd(std::string_view src, size_t from, const syntaxCheck& parses);

// Candidate statement ends after `from`, ascending: after every ";" at nesting depth 0 and after
// every line end at depth 0 whose next token shows the statement does not go on. A line end
// that only the end of the text follows, or a word that may still grow into else, catch and
// the like, is not a candidate yet.
std::vector<size_t> statementEnds(std::string_view src, size_t from);

// Whether code is a complete program: false for empty or white-space-only text (which the
// compiler accepts but which is no statement), else whether realm compiles it as a script.
bool parses(js::Realm& realm, std::string_view code);

// Whether a line end between a token classed prev ('a' an operand, '=' an operator word, 0 a
// statement start, else the punctuation byte) and a next token starting with next (reading
// word when it is a word) continues the statement.
bool continues(char prev, char next, std::string_view word);

// Given the offset of the opening slash of a regular expression literal, the offset of its last
// byte (flags included); just before the line end when the literal is not closed on its line.
size_t skipRegex(std::string_view src, size_t i);

}  // namespace vantle::execute
