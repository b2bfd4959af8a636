// Reading the members of config.json into a Config record, and writing a record back out.
#pragma once

#include "base/error.h"
#include "config/config.h"
#include "json/value.h"

namespace vantle::config {

// Fills the fields of c from the members of v, matching keys to fields without regard to
// letter case. Unknown keys are ignored; a null member leaves its field as it was; any other
// value replaces it (an empty text too). A value of the wrong type, or a document that is no
// object, is an error ("json: cannot unmarshal string into field max_undo_history of type int").
base::Status Decode(const json::Value& v, Config& c);

// The settings of c as a generic object under their config.json keys, the way the file would
// hold them: a member whose value is empty, zero or false is left out (so it reads as absent),
// except "listen", which is always there. Numbers are plain JSON numbers. Home, Token and
// TokenFile are never part of it.
json::Value Encode(const Config& c);

}  // namespace vantle::config
