// Image assets in exported code and pictures: relative asset URLs are either pointed at another
// address (the preview's asset route) or embedded as data URLs, so the export stands alone.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "json/value.h"

namespace vantle::doc {
class Document;
}

namespace vantle::execute {

using urlMap = std::function<std::string(std::string_view)>;

// Sets the "url" of every fill beginning "./" (in "fill", "fills" and instance overrides) of
// the node and every object in its children lists, recursively, to fn(url). Other URLs stay.
// Changes the node in place: pass a copy.
void mapAssets(const json::Value& node, const urlMap& fn);

// The asset file behind a relative URL as a data URL ("data:<type>;base64,<bytes>").
base::Result<std::string> embedAsset(const doc::Document& d, std::string_view url);

// The media type of a file: by its extension (lower-cased) when known, else sniffed from its
// first bytes.
std::string mediaType(std::string_view path, std::string_view data);

}  // namespace vantle::execute
