/*
 * Converts agent events and the records they carry to JSON and back. Each ToJSON adds its members
 * in a fixed order and leaves out optional ones that hold their zero value; each FromJSON names
 * its members to a detail::Fields reader and asks it once, through Done, whether any of them
 * failed. Event nests the other records' forms inside its own, and EncodeEvent and DecodeEvent
 * join that to the text of one log line. A new member needs the same key in both directions, or it
 * is lost when an event is read back.
 */
#include "agent/event.h"

#include <utility>

#include "agent/json_decode.h"
#include "base/gofmt.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::agent {

namespace {

// Leaving out empty text loses nothing on reading, since an absent key leaves the member at its
// default, which is also empty.
void setText(json::Value& v, std::string_view key, const std::string& s) {
  if (!s.empty()) v.Set(key, s);
}

// Numbers go into JSON as doubles, so a count is exact up to 2^53.
void setInt(json::Value& v, std::string_view key, int64_t n) {
  if (n != 0) v.Set(key, static_cast<double>(n));
}

json::Value stringList(const std::vector<std::string>& list) {
  json::Value out = json::Value::Array();
  for (const std::string& s : list) out.Push(s);
  return out;
}

// The map hands over its members already sorted by key, so equal answers give equal text.
json::Value stringMap(const std::map<std::string, std::string>& map) {
  std::vector<json::Member> members;
  members.reserve(map.size());
  for (const auto& [k, v] : map) members.emplace_back(k, v);
  return json::Value::Object(std::move(members));
}

}  // namespace

std::string FormatTime(base::SysTime t) { return base::FormatRFC3339Nano(t); }

json::Value ToolCall::ToJSON() const {
  json::Value v = json::Value::Record();
  v.Set("kind", kind);
  setText(v, "server", server);
  v.Set("name", name);
  // Only null counts as no arguments; an empty object is not null and is written as {}.
  if (!input.IsNull()) v.Set("input", input);
  setText(v, "output", output);
  setText(v, "image", image);
  v.Set("status", status);
  return v;
}

base::Result<ToolCall> ToolCall::FromJSON(const json::Value& v) {
  ToolCall t;
  detail::Fields f(v, "ToolCall");
  f.Str("kind", t.kind);
  f.Str("server", t.server);
  f.Str("name", t.name);
  f.Raw("input", t.input);
  f.Str("output", t.output);
  f.Str("image", t.image);
  f.Str("status", t.status);
  // The reads above return nothing to check, so a member of the wrong kind comes out here. This
  // must stand before the return, or a half-filled record would pass as a good one.
  TRY(f.Done());
  return t;
}

json::Value Todo::ToJSON() const { return json::Value::Record({{"text", text}, {"done", done}}); }

base::Result<Todo> Todo::FromJSON(const json::Value& v) {
  Todo t;
  detail::Fields f(v, "Todo");
  f.Str("text", t.text);
  f.Bool("done", t.done);
  TRY(f.Done());
  return t;
}

json::Value Usage::ToJSON() const {
  json::Value v = json::Value::Record();
  // Input and output counts are written even at 0, so a reader finds both in each usage record;
  // the other counts and the cost appear only when they are not 0.
  v.Set("inputTokens", static_cast<double>(inputTokens));
  setInt(v, "cachedInputTokens", cachedInputTokens);
  setInt(v, "cacheWriteTokens", cacheWriteTokens);
  v.Set("outputTokens", static_cast<double>(outputTokens));
  if (costUSD != 0) v.Set("costUsd", costUSD);
  setInt(v, "turns", turns);
  return v;
}

base::Result<Usage> Usage::FromJSON(const json::Value& v) {
  Usage u;
  detail::Fields f(v, "Usage");
  f.Int("inputTokens", u.inputTokens);
  f.Int("cachedInputTokens", u.cachedInputTokens);
  f.Int("cacheWriteTokens", u.cacheWriteTokens);
  f.Int("outputTokens", u.outputTokens);
  f.Num("costUsd", u.costUSD);
  f.Int("turns", u.turns);
  TRY(f.Done());
  return u;
}

json::Value PermissionRequest::ToJSON() const {
  json::Value v = json::Value::Record();
  v.Set("tool", tool);
  setText(v, "title", title);
  setText(v, "description", description);
  if (!input.IsNull()) v.Set("input", input);
  // The JSON key is "auto", a C++ keyword, so the member has to carry another name; FromJSON reads
  // the same key.
  if (answeredAuto) v.Set("auto", true);
  return v;
}

base::Result<PermissionRequest> PermissionRequest::FromJSON(const json::Value& v) {
  PermissionRequest p;
  detail::Fields f(v, "PermissionRequest");
  f.Str("tool", p.tool);
  f.Str("title", p.title);
  f.Str("description", p.description);
  f.Raw("input", p.input);
  f.Bool("auto", p.answeredAuto);
  TRY(f.Done());
  return p;
}

json::Value Option::ToJSON() const {
  // An empty description is still written, while an empty preview is left out.
  json::Value v = json::Value::Record({{"label", label}, {"description", description}});
  setText(v, "preview", preview);
  return v;
}

base::Result<Option> Option::FromJSON(const json::Value& v) {
  Option o;
  detail::Fields f(v, "Option");
  f.Str("label", o.label);
  f.Str("description", o.description);
  f.Str("preview", o.preview);
  TRY(f.Done());
  return o;
}

json::Value Question::ToJSON() const {
  json::Value options = json::Value::Array();
  // The local array hides the member of the same name, so this-> is needed to reach the options
  // being written.
  for (const Option& o : this->options) options.Push(o.ToJSON());
  return json::Value::Record({{"question", text},
                              {"header", header},
                              {"options", std::move(options)},
                              {"multiSelect", multiSelect}});
}

base::Result<Question> Question::FromJSON(const json::Value& v) {
  Question q;
  detail::Fields f(v, "Question");
  f.Str("question", q.text);
  f.Str("header", q.header);
  f.Records("options", q.options);
  f.Bool("multiSelect", q.multiSelect);
  TRY(f.Done());
  return q;
}

json::Value Questions::ToJSON() const {
  json::Value list = json::Value::Array();
  for (const Question& q : this->list) list.Push(q.ToJSON());
  json::Value v = json::Value::Record({{"questions", std::move(list)}});
  if (!answers.empty()) v.Set("answers", stringMap(answers));
  return v;
}

base::Result<Questions> Questions::FromJSON(const json::Value& v) {
  Questions q;
  detail::Fields f(v, "Questions");
  f.Records("questions", q.list);
  f.StringMap("answers", q.answers);
  TRY(f.Done());
  return q;
}

// This record is only written, so it has no FromJSON to keep in step.
json::Value QuestionResult::ToJSON() const {
  json::Value v = json::Value::Record({{"questionId", questionID}, {"status", status}});
  if (!answers.empty()) v.Set("answers", stringMap(answers));
  return v;
}

json::Value Selection::ToJSON() const {
  json::Value v = json::Value::Record({{"id", id}});
  setText(v, "name", name);
  setText(v, "type", type);
  return v;
}

base::Result<Selection> Selection::FromJSON(const json::Value& v) {
  Selection s;
  detail::Fields f(v, "Selection");
  f.Str("id", s.id);
  f.Str("name", s.name);
  f.Str("type", s.type);
  TRY(f.Done());
  return s;
}

// The order of the Set calls is the order of the members in the text, so moving one changes each
// log line that holds it. A bare event comes out with seq, type and at alone.
json::Value Event::ToJSON() const {
  json::Value v = json::Value::Record();
  v.Set("seq", static_cast<double>(seq));
  v.Set("type", type);
  v.Set("at", FormatTime(at));
  setText(v, "itemId", itemID);
  setText(v, "text", text);
  if (tool) v.Set("tool", tool->ToJSON());
  if (!todos.empty()) {
    json::Value list = json::Value::Array();
    for (const Todo& t : todos) list.Push(t.ToJSON());
    v.Set("todos", std::move(list));
  }
  // Optional records are tested for presence, not content: a usage with all counts at 0 still
  // gives {"inputTokens":0,"outputTokens":0}.
  if (usage) v.Set("usage", usage->ToJSON());
  setText(v, "status", status);
  setText(v, "error", error);
  setText(v, "threadId", threadID);
  if (selection) v.Set("selection", selection->ToJSON());
  if (!images.empty()) v.Set("images", stringList(images));
  if (!files.empty()) v.Set("files", stringList(files));
  if (permission) v.Set("permission", permission->ToJSON());
  if (question) v.Set("question", question->ToJSON());
  return v;
}

base::Result<Event> Event::FromJSON(const json::Value& v) {
  Event e;
  detail::Fields f(v, "Event");
  f.Int("seq", e.seq);
  f.Str("type", e.type);
  f.Time("at", e.at);
  f.Str("itemId", e.itemID);
  f.Str("text", e.text);
  // An absent or null "tool" leaves the optional unset, while a wrong kind inside it, such as a
  // number for its name, fails the whole event. Keys not named here are ignored, so a line with
  // extra members still reads.
  f.Record("tool", e.tool);
  f.Records("todos", e.todos);
  f.Record("usage", e.usage);
  f.Str("status", e.status);
  f.Str("error", e.error);
  f.Str("threadId", e.threadID);
  f.Record("selection", e.selection);
  f.Strings("images", e.images);
  f.Strings("files", e.files);
  f.Record("permission", e.permission);
  f.Record("question", e.question);
  TRY(f.Done());
  return e;
}

base::Result<std::string> EncodeEvent(const Event& e) { return json::Write(e.ToJSON()); }

base::Result<Event> DecodeEvent(std::string_view line) {
  // An empty or cut-off line fails in the parser and returns from here with that error.
  json::Value v = TRY(json::Parse(line));
  // A bare null would read as an empty event; a log line is always an object.
  if (!v.IsObject()) return base::Failf("json: cannot decode {} as Event", json::KindName(v));
  return Event::FromJSON(v);
}

}  // namespace vantle::agent
