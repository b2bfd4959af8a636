// Kept globals: what one run's script added to the global object, carried as JSON data into a
// later run's fresh global.
//
// Kept are the global object's own enumerable properties: top-level var and function
// declarations, assignments to undeclared names and properties set on globalThis. Top-level
// let, const and class declarations are not properties of the global object and are never
// kept. Values are converted with ToPlainJson (convert.h), so only data survives: a value that
// is or holds a function, a symbol, a BigInt, NaN, an infinity or a cycle cannot be kept, and
// its name keeps the value it had before (or stays absent). Functions are not kept at all, not
// even as source.
#pragma once

#include <set>
#include <string>

#include "base/error.h"
#include "json/value.h"
#include "platform/js/realm.h"

namespace vantle::js {

using NameSet = std::set<std::string, std::less<>>;

// kept (an object; anything else counts as empty) updated with the realm's current kept
// globals, each under its name, except the names in skip (what the host itself defined, such
// as its API functions). Names are never removed. kept itself is not changed. Fails only when
// the run was interrupted or the global cannot be listed.
base::Result<json::Value> CaptureGlobals(Realm& realm, const json::Value& kept,
                                         const NameSet& skip = {});

// Defines every member of kept as a global, as an assignment to an undeclared name would
// (writable, enumerable, configurable), so the next script reads it, may redeclare it with var
// or let, and has it captured again.
base::Status RestoreGlobals(Realm& realm, const json::Value& kept);

}  // namespace vantle::js
