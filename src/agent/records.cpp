/*
 * Turns the agent's records into JSON values, reads a session summary back, and holds small rules
 * shared by their users: which decisions are valid, how backends are ordered and how long text is
 * cut. The ToJSON methods set their members in a fixed order and leave optional ones out through
 * setRecordText or a plain test. Nothing here keeps state between calls. SessionInfo::FromJSON
 * takes the same keys as SessionInfo::ToJSON, so a key changed in one must change in the other.
 */
#include "agent/records.h"

#include <algorithm>
#include <array>
#include <utility>

#include "agent/event.h"
#include "agent/json_decode.h"

namespace vantle::agent {

namespace {

void setRecordText(json::Value& v, std::string_view key, const std::string& s) {
  if (!s.empty()) v.Set(key, s);
}

}  // namespace

json::Value SessionInfo::ToJSON() const {
  json::Value v = json::Value::Record();
  v.Set("id", id);
  v.Set("docId", docID);
  v.Set("backend", backend);
  v.Set("title", title);
  setRecordText(v, "model", model);
  // Set even when false, so a reader can tell an idle session without treating a missing key as an
  // answer.
  v.Set("running", running);
  setRecordText(v, "groupId", groupID);
  setRecordText(v, "parentId", parentID);
  if (variant != 0) v.Set("variant", variant);
  if (slot != 0) v.Set("slot", slot);
  v.Set("createdAt", FormatTime(createdAt));
  v.Set("updatedAt", FormatTime(updatedAt));
  return v;
}

base::Result<SessionInfo> SessionInfo::FromJSON(const json::Value& v) {
  SessionInfo s;
  detail::Fields f(v, "SessionInfo");
  f.Str("id", s.id);
  f.Str("docId", s.docID);
  f.Str("backend", s.backend);
  f.Str("title", s.title);
  f.Str("model", s.model);
  f.Bool("running", s.running);
  f.Str("groupId", s.groupID);
  f.Str("parentId", s.parentID);
  f.Int("variant", s.variant);
  f.Int("slot", s.slot);
  f.Time("createdAt", s.createdAt);
  f.Time("updatedAt", s.updatedAt);
  // The reads above return nothing that is checked, so this is the one place where a failed decode
  // leaves the function; s must not be returned before it.
  TRY(f.Done());
  return s;
}

json::Value Model::ToJSON() const {
  json::Value v = json::Value::Record({{"id", id}, {"name", name}});
  setRecordText(v, "description", description);
  if (textOnly) v.Set("textOnly", true);
  setRecordText(v, "definedIn", definedIn);
  return v;
}

json::Value BackendStatus::ToJSON() const {
  json::Value v = json::Value::Record({{"id", id}, {"name", name}, {"available", available}});
  setRecordText(v, "version", version);
  setRecordText(v, "detail", detail);
  // A backend without models gets no "models" key rather than an empty array.
  if (!models.empty()) {
    json::Value list = json::Value::Array();
    for (const Model& m : models) list.Push(m.ToJSON());
    v.Set("models", std::move(list));
  }
  setRecordText(v, "defaultModel", defaultModel);
  return v;
}

json::Value ChildResult::ToJSON() const {
  json::Value v = json::Value::Record({{"id", id}, {"name", name}, {"status", status}});
  setRecordText(v, "reply", reply);
  setRecordText(v, "error", error);
  return v;
}

json::Value Slot::ToJSON() const {
  json::Value v = json::Value::Record();
  setRecordText(v, "backend", backend);
  setRecordText(v, "model", model);
  return v;
}

bool Decision::Valid() const {
  return value == DecisionAllow.value || value == DecisionAuto.value || value == DecisionDeny.value;
}

int backendOrder(std::string_view backendID) {
  static constexpr std::array<std::string_view, 6> kOrder = {"codex",       "claude", "cursor",
                                                             "antigravity", "pi",     "builtin"};
  for (size_t i = 0; i < kOrder.size(); ++i) {
    if (kOrder[i] == backendID) return static_cast<int>(i);
  }
  // Unknown ids share place 0 with "codex", so they sort ahead of "claude".
  return 0;
}

void sortByBackendOrder(std::vector<BackendStatus>& list) {
  // Stability matters because places can tie: "codex" and an unknown id both compare as 0 and stay
  // in the order they came in.
  std::stable_sort(list.begin(), list.end(), [](const BackendStatus& a, const BackendStatus& b) {
    return backendOrder(a.id) < backendOrder(b.id);
  });
}

std::string truncate(std::string_view text, size_t n) {
  if (text.size() <= n) return std::string(text);
  // n limits the kept bytes, not the result: "hello!" with n = 5 keeps "hello" and then gains the
  // mark, so the returned string is longer than n.
  std::string out(text.substr(0, n));
  out += "\u2026";
  return out;
}

}  // namespace vantle::agent
