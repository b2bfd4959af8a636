// The upgrade of documents written in an earlier version of the file format.
#pragma once

#include "json/value.h"

namespace vantle::schema {

// Upgrades a version "1.0" document in place and returns true; anything else (another version,
// another or no "format") is left alone and gives false. Version 1.0 frames without a layout
// did not lay out their children, while a frame without a layout now lays them out in a row;
// so every frame whose "layout" is missing or null gets "none", in the children lists and in
// instance overrides alike, and "version" becomes "1.1".
bool MigrateLayouts(json::Value root);

}  // namespace vantle::schema
