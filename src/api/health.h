// The health route: tells clients, without the token, that a daemon of this protocol answers.
#pragma once

#include "api/server.h"
#include "base/error.h"
#include "config/config.h"
#include "json/value.h"

namespace vantle::api {

// The protocol number clients compare before they use a daemon.
inline constexpr int kProtocol = 1;

// {"home", "ok": true, "pid", "protocol": 1, "version"} for the settings' home folder.
json::Value HealthAnswer(const config::Config& cfg);

// Registers GET /api/health.
base::Status RegisterHealth(Server& server);

}  // namespace vantle::api
