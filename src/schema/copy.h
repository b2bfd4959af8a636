// Copies of trees and of parts of them.
#pragma once

#include "base/error.h"
#include "json/value.h"

namespace vantle::schema {

// A new generic object holding copies of m's members (an empty object when m is not an
// object). The copy holds JSON kinds only: records built in memory (typed answers, values from
// the script bridge) are written as JSON text and read back as generic objects. Fails with
// "serialize document: ..." or "deserialize document: ..." when such a value does not
// round-trip (NaN, an infinity, nesting too deep); no partial copy is returned.
base::Result<json::Value> CopyMap(const json::Value& m);

// Structural copies for the tree's own operations: every object and list is new, every other
// value is taken over as it is and records stay records. They never fail; deepCopyNode of a
// non-object gives an empty object.
json::Value deepCopyNode(const json::Value& node);
json::Value deepCopyValue(const json::Value& v);

}  // namespace vantle::schema
