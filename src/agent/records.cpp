#include "agent/records.h"

#include <algorithm>
#include <array>
#include <utility>

#include "agent/event.h"
#include "agent/json_decode.h"

namespace vantle::agent {

namespace {

void setText(json::Value& v, std::string_view key, const std::string& s) {
  if (!s.empty()) v.Set(key, s);
}

}  // namespace

json::Value SessionInfo::ToJSON() const {
  json::Value v = json::Value::Record();
  v.Set("id", ID);
  v.Set("docId", DocID);
  v.Set("backend", Backend);
  v.Set("title", Title);
  setText(v, "model", Model);
  v.Set("running", Running);
  setText(v, "groupId", GroupID);
  setText(v, "parentId", ParentID);
  if (Variant != 0) v.Set("variant", Variant);
  if (Slot != 0) v.Set("slot", Slot);
  v.Set("createdAt", FormatTime(CreatedAt));
  v.Set("updatedAt", FormatTime(UpdatedAt));
  return v;
}

base::Result<SessionInfo> SessionInfo::FromJSON(const json::Value& v) {
  SessionInfo s;
  detail::Fields f(v, "SessionInfo");
  f.Str("id", s.ID);
  f.Str("docId", s.DocID);
  f.Str("backend", s.Backend);
  f.Str("title", s.Title);
  f.Str("model", s.Model);
  f.Bool("running", s.Running);
  f.Str("groupId", s.GroupID);
  f.Str("parentId", s.ParentID);
  f.Int("variant", s.Variant);
  f.Int("slot", s.Slot);
  f.Time("createdAt", s.CreatedAt);
  f.Time("updatedAt", s.UpdatedAt);
  TRY(f.Done());
  return s;
}

json::Value Model::ToJSON() const {
  json::Value v = json::Value::Record({{"id", ID}, {"name", Name}});
  setText(v, "description", Description);
  if (TextOnly) v.Set("textOnly", true);
  setText(v, "definedIn", DefinedIn);
  return v;
}

json::Value Status::ToJSON() const {
  json::Value v = json::Value::Record({{"id", ID}, {"name", Name}, {"available", Available}});
  setText(v, "version", Version);
  setText(v, "detail", Detail);
  if (!Models.empty()) {
    json::Value list = json::Value::Array();
    for (const Model& m : Models) list.Push(m.ToJSON());
    v.Set("models", std::move(list));
  }
  setText(v, "defaultModel", DefaultModel);
  return v;
}

json::Value ChildResult::ToJSON() const {
  json::Value v = json::Value::Record({{"id", ID}, {"name", Name}, {"status", Status}});
  setText(v, "reply", Reply);
  setText(v, "error", Error);
  return v;
}

json::Value Slot::ToJSON() const {
  json::Value v = json::Value::Record();
  setText(v, "backend", Backend);
  setText(v, "model", Model);
  return v;
}

bool Decision::Valid() const {
  return Value == DecisionAllow.Value || Value == DecisionAuto.Value || Value == DecisionDeny.Value;
}

int backendOrder(std::string_view backendID) {
  static constexpr std::array<std::string_view, 6> kOrder = {"codex",       "claude", "cursor",
                                                             "antigravity", "pi",     "builtin"};
  for (size_t i = 0; i < kOrder.size(); ++i) {
    if (kOrder[i] == backendID) return static_cast<int>(i);
  }
  return 0;
}

void sortByBackendOrder(std::vector<Status>& list) {
  std::stable_sort(list.begin(), list.end(), [](const Status& a, const Status& b) {
    return backendOrder(a.ID) < backendOrder(b.ID);
  });
}

std::string truncate(std::string_view text, size_t n) {
  if (text.size() <= n) return std::string(text);
  std::string out(text.substr(0, n));
  out += "\u2026";
  return out;
}

}  // namespace vantle::agent
