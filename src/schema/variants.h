// Variants: the components gathered under one component set, and swapping an instance from
// one variant to another while keeping its overrides where the layers line up.
#pragma once

#include <string_view>

#include "base/error.h"
#include "json/value.h"
#include "schema/components.h"
#include "schema/document.h"

namespace vantle::schema {

// The component set holding the component: its parent when the component exists and that
// parent's "componentSet" is true, else null.
json::Value VariantSet(const Document& doc, std::string_view componentID);

// Switches the instance ref to the variant target of the same component set. Each override is
// carried over by following the names of the layers from the variant's child down to the layer
// it matched, and stored under the ids of the target's layers of those names; an override
// whose layers do not line up by name is dropped. "properties" stay as they are (the variants
// of a set share its definitions). Nothing happens when target is the current "ref".
// Error: "ref can only change to another variant of the same component set", the instance
// unchanged.
base::Status SwapVariant(const Document& doc, json::Value ref, std::string_view target);

}  // namespace vantle::schema
