// The sidecar file's content and its records read back from JSON. Reading is lenient as for a
// typed record: unknown members are ignored and null leaves the zero value, but a member of
// the wrong kind fails with a message that names where it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "comments/comments.h"
#include "json/value.h"

namespace vantle::comments {

// {"version": 1, "threads": [...]}.
json::Value fileJSON(const std::vector<Thread>& threads);
// The same as the sidecar's text: indented by two spaces, without the final line feed. Error:
// the writer's, for a number that JSON cannot hold (NaN, infinities).
base::Result<std::string> encodeFile(const std::vector<Thread>& threads);

// The threads of a parsed sidecar file; null or a missing "threads" gives none.
base::Result<std::vector<Thread>> decodeFile(const json::Value& v);

// An anchor object ("page", "node", "x", "y", "at"); where names it in errors ("anchor").
base::Result<Anchor> decodeAnchor(const json::Value& v, std::string_view where);

}  // namespace vantle::comments
