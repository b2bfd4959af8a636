// The JSON forms of the edit records, as the edit route reads and answers them.
#include <cmath>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "engine/edit_ops.h"

namespace vantle::engine {
namespace {

// Names the member and the type it needs, for example: invalid edit: "index" must be an integer.
// Wrapping ErrBadEdit lets callers recognise the failure by kind and not by text.
base::Error badMember(std::string_view key, std::string_view want) {
  return base::Errorw(ErrBadEdit, "{}: {} must be {}", ErrBadEdit, base::Quote(key), want);
}

// v[key] as text; absent or null gives "".
base::Status readText(const json::Value& v, std::string_view key, std::string& out) {
  const json::Value* m = v.Find(key);
  // out is left untouched, so the empty value comes from the caller's fresh record. Reading into a
  // used one would keep its old text.
  if (m == nullptr || m->IsNull()) return base::Ok();
  if (!m->IsString()) return base::Fail(badMember(key, "a string"));
  out = m->AsString();
  return base::Ok();
}

// v[key] as an object; absent or null leaves out null (not given).
base::Status readObject(const json::Value& v, std::string_view key, json::Value& out) {
  const json::Value* m = v.Find(key);
  if (m == nullptr || m->IsNull()) return base::Ok();
  if (!m->IsObject()) return base::Fail(badMember(key, "an object"));
  out = *m;
  return base::Ok();
}

// Appends to out and stops at the first item that is not a string, null included. Items before it
// are then already in out, which does no harm as the caller drops the record on failure.
base::Status readTextList(const json::Value& v, std::string_view key,
                          std::vector<std::string>& out) {
  const json::Value* m = v.Find(key);
  if (m == nullptr || m->IsNull()) return base::Ok();
  if (!m->IsArray()) return base::Fail(badMember(key, "a list of strings"));
  for (const json::Value& item : m->Items()) {
    if (!item.IsString()) return base::Fail(badMember(key, "a list of strings"));
    out.push_back(item.AsString());
  }
  return base::Ok();
}

// An empty object counts as not given. FromJSON keeps a "props" of {} as an object, but ToJSON
// leaves it out again.
bool given(const json::Value& object) { return object.IsObject() && object.Size() > 0; }

json::Value textList(const std::vector<std::string>& list) {
  json::Value out = json::Value::Array();
  for (const std::string& s : list) out.Push(s);
  return out;
}

}  // namespace

json::Value StyleRename::ToJSON() const {
  return json::Value::Record({{"from", From}, {"to", To}});
}

base::Result<StyleRename> StyleRename::FromJSON(const json::Value& v) {
  // The key is fixed because a rename is read only as that member of an EditOp.
  if (!v.IsObject()) return base::Fail(badMember("rename", "an object"));
  StyleRename r;
  TRY(readText(v, "from", r.From));
  TRY(readText(v, "to", r.To));
  return r;
}

json::Value EditOp::ToJSON() const {
  json::Value out = json::Value::Record();
  out.Set("op", Op);
  if (!ID.empty()) out.Set("id", ID);
  if (!Parent.empty()) out.Set("parent", Parent);
  // Tests for presence and not for zero, so that an index of 0 is written.
  if (Index) out.Set("index", static_cast<double>(*Index));
  if (given(Props)) out.Set("props", Props);
  if (given(Node)) out.Set("node", Node);
  if (given(Variables)) out.Set("variables", Variables);
  if (given(TextStyles)) out.Set("textStyles", TextStyles);
  if (Rename) out.Set("rename", Rename->ToJSON());
  return out;
}

// Checks types only: a missing or unknown "op" gets through here. The first member that fails ends
// the reading and decides the error.
base::Result<EditOp> EditOp::FromJSON(const json::Value& v) {
  if (!v.IsObject()) {
    return base::Fail(base::Errorw(ErrBadEdit, "{}: an op must be an object", ErrBadEdit));
  }
  EditOp op;
  TRY(readText(v, "op", op.Op));
  TRY(readText(v, "id", op.ID));
  TRY(readText(v, "parent", op.Parent));
  if (const json::Value* i = v.Find("index"); i != nullptr && !i->IsNull()) {
    const double n = i->AsNumber();
    // Integers only, and only those a double holds exactly.
    constexpr double limit = 9007199254740992.0;  // 2^53
    // 2.0 passes and 2.5 does not. Infinity equals its own truncation, so only the limit stops it.
    // Negative integers are let through.
    if (!i->IsNumber() || n != std::trunc(n) || std::fabs(n) > limit) {
      return base::Fail(badMember("index", "an integer"));
    }
    // The limit above keeps n well within int64_t; converting a double outside that range would be
    // undefined.
    op.Index = static_cast<int64_t>(n);
  }
  TRY(readObject(v, "props", op.Props));
  TRY(readObject(v, "node", op.Node));
  TRY(readObject(v, "variables", op.Variables));
  TRY(readObject(v, "textStyles", op.TextStyles));
  if (const json::Value* r = v.Find("rename"); r != nullptr && !r->IsNull()) {
    op.Rename = TRY(StyleRename::FromJSON(*r));
  }
  return op;
}

json::Value EditResult::ToJSON() const {
  json::Value out = json::Value::Record();
  out.Set("ids", textList(IDs));
  if (!Warnings.empty()) out.Set("warnings", textList(Warnings));
  return out;
}

base::Result<EditResult> EditResult::FromJSON(const json::Value& v) {
  if (!v.IsObject()) {
    return base::Fail(base::Errorw(ErrBadEdit, "{}: a result must be an object", ErrBadEdit));
  }
  EditResult r;
  // A missing "ids" reads as an empty list, not as an error.
  TRY(readTextList(v, "ids", r.IDs));
  TRY(readTextList(v, "warnings", r.Warnings));
  return r;
}

}  // namespace vantle::engine
