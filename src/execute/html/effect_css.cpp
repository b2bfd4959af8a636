/*
 * Turns an effect value into CSS declarations in one pass over its effects. Background blurs are
 * pushed as they are met, while shadows and layer blurs are gathered into two strings and pushed
 * after the pass. They have to be gathered because a second box-shadow or filter declaration in
 * one style would replace the first.
 */
#include "execute/html/effect_css.h"

#include <string>
#include <string_view>

#include "execute/paint/effects.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// The first item gets no separator, so out stays empty until something is joined; effectDecls
// relies on that to leave out unused declarations.
void joinTo(std::string& out, std::string_view sep, std::string_view item) {
  if (!out.empty()) out += sep;
  out += item;
}

}  // namespace

std::vector<decl> effectDecls(const json::Value& effect) {
  std::vector<decl> out;
  std::string shadows;
  std::string filters;
  auto one = [&](const json::Value& e) {
    if (!e.IsObject()) return;
    // Only a boolean false disables an effect; a missing or non-boolean "enabled" leaves it on.
    if (const json::Value* on = e.Find("enabled"); on != nullptr && on->IsBool() && !on->AsBool()) {
      return;
    }
    const std::string& type = schema::StringMember(e, "type");
    if (type == "shadow") {
      const json::Value offset = e.Get("offset");
      // CSS tells the lengths apart by position, so the order x, y, blur, spread must stay.
      std::string s = schema::StringMember(e, "shadowType") == "inner" ? "inset " : "";
      s += px(schema::NumberMember(offset, "x"));
      s += ' ';
      s += px(schema::NumberMember(offset, "y"));
      s += ' ';
      s += px(schema::NumberMember(e, "blur"));
      s += ' ';
      s += px(schema::NumberMember(e, "spread"));
      s += ' ';
      s += shadowColor(e);
      joinTo(shadows, ", ", s);
    } else if (type == "blur") {
      joinTo(filters, " ", "blur(" + px(schema::NumberMember(e, "radius")) + ")");
    } else if (type == "background_blur") {
      out.push_back({"backdrop-filter", "blur(" + px(schema::NumberMember(e, "radius")) + ")"});
    }
  };
  if (effect.IsObject()) {
    one(effect);
  } else {
    for (const json::Value& e : effect.Items()) one(e);
  }
  if (!shadows.empty()) out.push_back({"box-shadow", std::move(shadows)});
  if (!filters.empty()) out.push_back({"filter", std::move(filters)});
  return out;
}

}  // namespace vantle::execute
