/*
 * Filters a node's effects down to drawable shadows and gives each a usable colour.
 */
#include "execute/paint/effects.h"

#include "execute/paint/paint.h"

namespace vantle::execute {
namespace {

// Takes a pointer so that the result of Find can be passed straight in; a missing key simply
// doesn't match.
bool isText(const json::Value* v, std::string_view s) {
  return v != nullptr && v->IsString() && v->AsString() == s;
}

}  // namespace

std::vector<json::Value> shadowEffects(const json::Value& effect, bool inner) {
  std::vector<json::Value> out;
  auto take = [&](const json::Value& e) {
    if (!e.IsObject() || !isText(e.Find("type"), "shadow")) return;
    // Only a boolean false switches a shadow off; a missing or non-boolean "enabled" leaves it on.
    if (const json::Value* en = e.Find("enabled"); en != nullptr && en->IsBool() && !en->AsBool()) {
      return;
    }
    if (isText(e.Find("shadowType"), "inner") == inner) out.push_back(e);
  };
  if (effect.IsArray()) {
    for (const json::Value& e : effect.Items()) take(e);
  } else {
    take(effect);
  }
  return out;
}

std::string shadowColor(const json::Value& effect) {
  const json::Value* c = effect.Find("color");
  if (c != nullptr && c->IsString() && cssColor(c->AsString())) return c->AsString();
  return "rgba(0,0,0,0.25)";
}

}  // namespace vantle::execute
