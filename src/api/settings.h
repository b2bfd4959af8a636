// The settings routes: read the settings screen's view of config.json, change it, and test a
// provider key. They answer 503 when the settings service could not be built at start.
#pragma once

#include <optional>
#include <string_view>

#include "api/server.h"
#include "base/error.h"
#include "settings/settings.h"

namespace vantle::api {

// The members of a JSON object as raw JSON text (a later duplicate wins): the settings service
// reads numbers as written, so 12.0 is no whole number. null is an empty object; anything
// that is not a JSON object gives nothing.
std::optional<settings::Patch> rawMembers(std::string_view text);

// Registers GET and PATCH /api/settings and POST /api/settings/test.
base::Status RegisterSettingsRoutes(Server& server);

}  // namespace vantle::api
