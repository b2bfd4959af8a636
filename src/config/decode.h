// Reading the members of config.json into a Config record.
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

}  // namespace vantle::config
