/*
 * Reads and edits a document's variables and text styles in the working tree held by runtimeState,
 * and offers these operations to scripts as a table of functions. variablesAPI wraps each
 * operation in a lambda that unpacks the call's arguments and turns a count into a JSON number.
 * Both setters check their whole batch before the first write to the tree. Deleting a text style
 * needs a fixed order: its uses take over its values while the tree still holds it, and the
 * shortened table is stored last.
 */
#include "execute/variables_api.h"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "execute/run_settle.h"
#include "schema/textstyles.h"
#include "schema/variables.h"

namespace vantle::execute {
namespace {

// Matched exactly, so "colour" is refused. The error text in setVariables spells the list out
// again, so a new type has to be added in both places.
constexpr std::array<std::string_view, 4> kVariableTypes = {"color", "number", "string",
                                                             "boolean"};

// Anything that is not text reads as "". That matches no variable type, so a missing or numeric
// type fails the type check in setVariables without a test of its own.
std::string textOr(const json::Value& v) { return v.IsString() ? v.AsString() : std::string(); }

// Adds value to axis's list in themes unless it is there; a missing or malformed list starts
// empty. Values keep the order they were first met.
void registerAxisValue(json::Value& themes, const std::string& axis, const std::string& value) {
  json::Value list = themes.Get(axis);
  if (!list.IsArray()) {
    list = json::Value::Array();
    // The list goes into themes before the push below, which still reaches it because both handles
    // share one array. Storing a clone here would lose the pushed value.
    themes.Set(axis, list);
  }
  const json::Value want(value);
  for (const json::Value& have : list.Items()) {
    if (have == want) return;
  }
  list.Push(want);
}

bool replaceArg(const apiCall& call, size_t i) {
  const json::Value v = call.arg(i);
  return v.IsBool() && v.AsBool();
}

}  // namespace

base::Status setVariables(runtimeState& st, const json::Value& vars, bool replace) {
  if (!vars.IsObject()) return runtimeState::fail("SetVariables requires a variables object");
  const json::Value* current = st.tree.Root.Find("themes");
  // Axis values are registered on a clone because a later definition can still fail, and the
  // tree's own lists must not have grown by then.
  json::Value themes =
      current != nullptr && current->IsObject() ? current->Clone() : json::Value::Object();
  // Rebuilt from type and value alone, so other members of a definition, such as a description,
  // are not stored.
  json::Value normalised = json::Value::Object();
  for (const auto& [name, def] : vars.Members()) {
    const std::string quoted = base::Quote(name);
    if (name.starts_with('$')) {
      return runtimeState::fail(fmt::format("variable name {} must not begin with $", quoted));
    }
    if (!def.IsObject()) {
      return runtimeState::fail(
          fmt::format("variable {} must be {{type, value}}; bare values fail", quoted));
    }
    const std::string type = textOr(def.Get("type"));
    if (std::find(kVariableTypes.begin(), kVariableTypes.end(), type) == kVariableTypes.end()) {
      return runtimeState::fail(
          fmt::format("variable {} has invalid type {} (want color, number, string, boolean)",
                      quoted, base::Quote(type)));
    }
    const json::Value value = def.Get("value");
    if (value.IsArray()) {
      for (const json::Value& entry : value.Items()) {
        if (!entry.IsObject()) {
          return runtimeState::fail(
              fmt::format("variable {} themed entries must be {{value, theme}}", quoted));
        }
        const json::Value theme = entry.Get("theme");
        // An entry without a theme object, such as {value: "#111"}, names no axis. It adds nothing
        // to themes but stays in the stored value.
        if (!theme.IsObject()) continue;
        for (const auto& [axis, axisValue] : theme.Members()) {
          registerAxisValue(themes, axis, textOr(axisValue));
        }
      }
    }
    normalised.Set(name, json::Value::Object({{"type", type}, {"value", value}}));
  }
  // No return with an error follows this point. The write happens even when no entry was themed,
  // so a document without themes then holds an empty object and getVariables stops returning null
  // for it.
  st.tree.Root.Set("themes", themes);
  schema::SetVariables(st.tree, normalised, replace);
  return base::Ok();
}

json::Value getVariables(runtimeState& st) {
  json::Value vars = schema::Variables(st.tree);
  const json::Value* themes = st.tree.Root.Find("themes");
  return json::Value::Record(
      {{"variables", vars}, {"themes", themes != nullptr ? *themes : json::Value()}});
}

base::Result<int> deleteVariables(runtimeState& st, const json::Value& names) {
  if (!names.IsArray()) return runtimeState::fail("DeleteVariables requires an array of names");
  // This handle shares the tree's table, so each Erase below changes the document directly and
  // nothing is written back.
  json::Value vars = schema::Variables(st.tree);
  int removed = 0;
  for (const json::Value& name : names.Items()) {
    // A repeated name is gone the second time and is not counted: ["a", "a", "nope"] with only a
    // present gives 1.
    if (vars.Erase(textOr(name))) ++removed;
  }
  return removed;
}

base::Status setTextStyles(runtimeState& st, json::Value styles, bool replace) {
  if (!styles.IsObject()) {
    return runtimeState::fail("SetTextStyles requires an object of styles by name");
  }
  // Has to come before validation, so that the check and the stored table both see pixels: "10%"
  // at font size 20 becomes 2.
  if (auto converted = textStyleLetterSpacing(st, styles); !converted) {
    return runtimeState::fail(converted.error().Text());
  }
  std::vector<std::string> names = styles.Keys();
  // Sorting makes the reported error predictable: with several bad styles, the first by name is
  // named.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (auto ok = schema::ValidateTextStyle(name, styles.Get(name)); !ok) {
      return runtimeState::fail(fmt::format("SetTextStyles: {}", ok.error().Text()));
    }
  }
  schema::SetTextStyles(st.tree, styles, replace);
  return base::Ok();
}

json::Value getTextStyles(const runtimeState& st) {
  json::Value styles = schema::TextStyles(st.tree);
  return styles.IsObject() ? styles : json::Value::Object();
}

base::Result<int> deleteTextStyles(runtimeState& st, const json::Value& names) {
  if (!names.IsArray()) return runtimeState::fail("DeleteTextStyles requires an array of names");
  const json::Value table = schema::TextStyles(st.tree);
  // Names are taken off a clone, which leaves the tree's table whole while DetachTextStyle looks
  // styles up in it.
  json::Value left = table.IsObject() ? table.Clone() : json::Value::Object();
  int removed = 0;
  for (const json::Value& entry : names.Items()) {
    const std::string name = textOr(entry);
    if (!left.Has(name)) continue;
    // The style is still in the document here, so its uses can take its values.
    schema::DetachTextStyle(st.tree, name);
    left.Erase(name);
    ++removed;
  }
  // Removing the last style removes the member itself, so no empty textStyles object is left in
  // the document.
  if (left.Size() == 0) {
    st.tree.Root.Erase("textStyles");
  } else {
    st.tree.Root.Set("textStyles", left);
  }
  return removed;
}

base::Result<int> renameTextStyle(runtimeState& st, std::string_view from, std::string_view to) {
  auto changed = schema::RenameTextStyle(st.tree, from, to);
  if (!changed) return runtimeState::fail(fmt::format("RenameTextStyle: {}", changed.error().Text()));
  return *changed;
}

void warnUnknownTextStyle(runtimeState& st, const json::Value& props) {
  const json::Value* name = props.Find("textStyle");
  // Only text counts as a reference, so a numeric textStyle gives no warning here, while "" is
  // looked up like other names.
  if (name == nullptr || !name->IsString()) return;
  const json::Value styles = schema::TextStyles(st.tree);
  if (styles.IsObject() && styles.Has(name->AsString())) return;
  st.warn(fmt::format("text style {} does not exist; create it with SetTextStyles",
                      base::Quote(name->AsString())));
}

std::vector<apiFunction> variablesAPI() {
  using R = base::Result<json::Value>;
  return {
      {"SetVariables",
       [](runtimeState& st, apiCall& call) -> R {
         TRY(setVariables(st, call.arg(0), replaceArg(call, 1)));
         return json::Value();
       },
       {}, touchNone, 2},
      {"GetVariables", [](runtimeState& st, apiCall&) -> R { return getVariables(st); }},
      {"DeleteVariables",
       [](runtimeState& st, apiCall& call) -> R {
         // Counts are returned as doubles, the form of a script number. On failure TRY returns the
         // error instead, and the script can catch it.
         return static_cast<double>(TRY(deleteVariables(st, call.arg(0))));
       },
       {}, touchNone, 1},
      {"SetTextStyles",
       [](runtimeState& st, apiCall& call) -> R {
         TRY(setTextStyles(st, call.arg(0), replaceArg(call, 1)));
         return json::Value();
       },
       {}, touchNone, 2},
      {"GetTextStyles", [](runtimeState& st, apiCall&) -> R { return getTextStyles(st); }},
      {"DeleteTextStyles",
       [](runtimeState& st, apiCall& call) -> R {
         return static_cast<double>(TRY(deleteTextStyles(st, call.arg(0))));
       },
       {}, touchNone, 1},
      {"RenameTextStyle",
       [](runtimeState& st, apiCall& call) -> R {
         return static_cast<double>(TRY(renameTextStyle(st, call.argStr(0), call.argStr(1))));
       },
       {}, touchNone, 2},
  };
}

}  // namespace vantle::execute
