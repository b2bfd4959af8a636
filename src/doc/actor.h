// The actor of a request: "user" for the person at the canvas, an agent session id for an
// agent, "external" for any other caller. It travels with the request as a context value, and
// the document manager stamps it on the "changed" events of the changes it makes.
#pragma once

#include <string>

#include "base/context.h"

namespace vantle::doc {

// A child of ctx that carries actor.
base::Context WithActor(const base::Context& ctx, std::string actor);

// The actor ctx carries; "" when none.
std::string ActorFrom(const base::Context& ctx);

}  // namespace vantle::doc
