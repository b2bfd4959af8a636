// The skill routes: the skills agents read (the guide and user skills), one skill document, the
// composer catalog of the prompt's "/" menu, and installing and removing user skills.
#pragma once

#include "api/server.h"
#include "base/error.h"

namespace vantle::skills {
class Manager;
}

namespace vantle::api {

// Registers, over the skills manager, GET /api/skills, GET /api/skills/{name...}, GET
// /api/agent/skills, POST /api/agent/skills (install: 201 with the entry, 409 for a taken name,
// 400 otherwise) and DELETE /api/agent/skills/{name} (204, 404 for an unknown skill, 500
// otherwise).
base::Status RegisterSkillRoutes(Server& server, skills::Manager& manager);

}  // namespace vantle::api
