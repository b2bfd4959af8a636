#include "agent/event.h"

#include <utility>

#include "agent/json_decode.h"
#include "base/gofmt.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::agent {

namespace {

void setText(json::Value& v, std::string_view key, const std::string& s) {
  if (!s.empty()) v.Set(key, s);
}

void setInt(json::Value& v, std::string_view key, int64_t n) {
  if (n != 0) v.Set(key, static_cast<double>(n));
}

json::Value stringList(const std::vector<std::string>& list) {
  json::Value out = json::Value::Array();
  for (const std::string& s : list) out.Push(s);
  return out;
}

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
  v.Set("kind", Kind);
  setText(v, "server", Server);
  v.Set("name", Name);
  if (!Input.IsNull()) v.Set("input", Input);
  setText(v, "output", Output);
  setText(v, "image", Image);
  v.Set("status", Status);
  return v;
}

base::Result<ToolCall> ToolCall::FromJSON(const json::Value& v) {
  ToolCall t;
  detail::Fields f(v, "ToolCall");
  f.Str("kind", t.Kind);
  f.Str("server", t.Server);
  f.Str("name", t.Name);
  f.Raw("input", t.Input);
  f.Str("output", t.Output);
  f.Str("image", t.Image);
  f.Str("status", t.Status);
  TRY(f.Done());
  return t;
}

json::Value Todo::ToJSON() const { return json::Value::Record({{"text", Text}, {"done", Done}}); }

base::Result<Todo> Todo::FromJSON(const json::Value& v) {
  Todo t;
  detail::Fields f(v, "Todo");
  f.Str("text", t.Text);
  f.Bool("done", t.Done);
  TRY(f.Done());
  return t;
}

json::Value Usage::ToJSON() const {
  json::Value v = json::Value::Record();
  v.Set("inputTokens", static_cast<double>(InputTokens));
  setInt(v, "cachedInputTokens", CachedInputTokens);
  setInt(v, "cacheWriteTokens", CacheWriteTokens);
  v.Set("outputTokens", static_cast<double>(OutputTokens));
  if (CostUSD != 0) v.Set("costUsd", CostUSD);
  setInt(v, "turns", Turns);
  return v;
}

base::Result<Usage> Usage::FromJSON(const json::Value& v) {
  Usage u;
  detail::Fields f(v, "Usage");
  f.Int("inputTokens", u.InputTokens);
  f.Int("cachedInputTokens", u.CachedInputTokens);
  f.Int("cacheWriteTokens", u.CacheWriteTokens);
  f.Int("outputTokens", u.OutputTokens);
  f.Num("costUsd", u.CostUSD);
  f.Int("turns", u.Turns);
  TRY(f.Done());
  return u;
}

json::Value PermissionRequest::ToJSON() const {
  json::Value v = json::Value::Record();
  v.Set("tool", Tool);
  setText(v, "title", Title);
  setText(v, "description", Description);
  if (!Input.IsNull()) v.Set("input", Input);
  if (Auto) v.Set("auto", true);
  return v;
}

base::Result<PermissionRequest> PermissionRequest::FromJSON(const json::Value& v) {
  PermissionRequest p;
  detail::Fields f(v, "PermissionRequest");
  f.Str("tool", p.Tool);
  f.Str("title", p.Title);
  f.Str("description", p.Description);
  f.Raw("input", p.Input);
  f.Bool("auto", p.Auto);
  TRY(f.Done());
  return p;
}

json::Value Option::ToJSON() const {
  json::Value v = json::Value::Record({{"label", Label}, {"description", Description}});
  setText(v, "preview", Preview);
  return v;
}

base::Result<Option> Option::FromJSON(const json::Value& v) {
  Option o;
  detail::Fields f(v, "Option");
  f.Str("label", o.Label);
  f.Str("description", o.Description);
  f.Str("preview", o.Preview);
  TRY(f.Done());
  return o;
}

json::Value Question::ToJSON() const {
  json::Value options = json::Value::Array();
  for (const Option& o : Options) options.Push(o.ToJSON());
  return json::Value::Record({{"question", Text},
                              {"header", Header},
                              {"options", std::move(options)},
                              {"multiSelect", MultiSelect}});
}

base::Result<Question> Question::FromJSON(const json::Value& v) {
  Question q;
  detail::Fields f(v, "Question");
  f.Str("question", q.Text);
  f.Str("header", q.Header);
  f.Records("options", q.Options);
  f.Bool("multiSelect", q.MultiSelect);
  TRY(f.Done());
  return q;
}

json::Value Questions::ToJSON() const {
  json::Value list = json::Value::Array();
  for (const Question& q : List) list.Push(q.ToJSON());
  json::Value v = json::Value::Record({{"questions", std::move(list)}});
  if (!Answers.empty()) v.Set("answers", stringMap(Answers));
  return v;
}

base::Result<Questions> Questions::FromJSON(const json::Value& v) {
  Questions q;
  detail::Fields f(v, "Questions");
  f.Records("questions", q.List);
  f.StringMap("answers", q.Answers);
  TRY(f.Done());
  return q;
}

json::Value QuestionResult::ToJSON() const {
  json::Value v = json::Value::Record({{"questionId", QuestionID}, {"status", Status}});
  if (!Answers.empty()) v.Set("answers", stringMap(Answers));
  return v;
}

json::Value Selection::ToJSON() const {
  json::Value v = json::Value::Record({{"id", ID}});
  setText(v, "name", Name);
  setText(v, "type", Type);
  return v;
}

base::Result<Selection> Selection::FromJSON(const json::Value& v) {
  Selection s;
  detail::Fields f(v, "Selection");
  f.Str("id", s.ID);
  f.Str("name", s.Name);
  f.Str("type", s.Type);
  TRY(f.Done());
  return s;
}

json::Value Event::ToJSON() const {
  json::Value v = json::Value::Record();
  v.Set("seq", static_cast<double>(Seq));
  v.Set("type", Type);
  v.Set("at", FormatTime(At));
  setText(v, "itemId", ItemID);
  setText(v, "text", Text);
  if (Tool) v.Set("tool", Tool->ToJSON());
  if (!Todos.empty()) {
    json::Value list = json::Value::Array();
    for (const Todo& t : Todos) list.Push(t.ToJSON());
    v.Set("todos", std::move(list));
  }
  if (Usage) v.Set("usage", Usage->ToJSON());
  setText(v, "status", Status);
  setText(v, "error", Error);
  setText(v, "threadId", ThreadID);
  if (Selection) v.Set("selection", Selection->ToJSON());
  if (!Images.empty()) v.Set("images", stringList(Images));
  if (!Files.empty()) v.Set("files", stringList(Files));
  if (Permission) v.Set("permission", Permission->ToJSON());
  if (Question) v.Set("question", Question->ToJSON());
  return v;
}

base::Result<Event> Event::FromJSON(const json::Value& v) {
  Event e;
  detail::Fields f(v, "Event");
  f.Int("seq", e.Seq);
  f.Str("type", e.Type);
  f.Time("at", e.At);
  f.Str("itemId", e.ItemID);
  f.Str("text", e.Text);
  f.Record("tool", e.Tool);
  f.Records("todos", e.Todos);
  f.Record("usage", e.Usage);
  f.Str("status", e.Status);
  f.Str("error", e.Error);
  f.Str("threadId", e.ThreadID);
  f.Record("selection", e.Selection);
  f.Strings("images", e.Images);
  f.Strings("files", e.Files);
  f.Record("permission", e.Permission);
  f.Record("question", e.Question);
  TRY(f.Done());
  return e;
}

base::Result<std::string> EncodeEvent(const Event& e) { return json::Write(e.ToJSON()); }

base::Result<Event> DecodeEvent(std::string_view line) {
  json::Value v = TRY(json::Parse(line));
  // A bare null would read as an empty event; a log line is always an object.
  if (!v.IsObject()) return base::Failf("json: cannot decode {} as Event", json::KindName(v));
  return Event::FromJSON(v);
}

}  // namespace vantle::agent
