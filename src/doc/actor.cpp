#include "doc/actor.h"

#include <utility>

namespace vantle::doc {

namespace {
// Private to this file, so nobody can set or read the actor but through the two functions.
const base::ContextKey<std::string> kActorKey;
}  // namespace

base::Context WithActor(const base::Context& ctx, std::string actor) {
  return base::WithValue(ctx, kActorKey, std::move(actor));
}

std::string ActorFrom(const base::Context& ctx) {
  const std::string* actor = ctx.Value(kActorKey);
  return actor ? *actor : std::string();
}

}  // namespace vantle::doc
