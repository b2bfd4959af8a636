/*
 * Converts conversation messages between the structs, the JSON of the thread files and the JSON of
 * a request. encodeThread and decodeThread go through each message's ToJSON and FromJSON, while
 * wire builds the request form separately and shares only the form of a tool call with the file. A
 * change to chatToolCall::ToJSON therefore affects both the stored threads and what the service
 * receives. apiError stands apart and turns a failed answer's body into readable text.
 */
#include "agent/backends/builtin/builtin_chat.h"

#include <utility>

#include "agent/json_decode.h"
#include "base/strings.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::agent {

json::Value chatToolCall::ToJSON() const {
  return json::Value::Record({
      {"id", id},
      {"type", type},
      {"function", json::Value::Record({{"name", name}, {"arguments", arguments}})},
  });
}

base::Result<chatToolCall> chatToolCall::FromJSON(const json::Value& v) {
  chatToolCall c;
  // Removes the default "function", so that the type holds what the JSON gives and not a value
  // filled in here.
  c.type.clear();
  detail::Fields f(v, "chatToolCall");
  f.Str("id", c.id);
  f.Str("type", c.type);
  json::Value fn;
  f.Raw("function", fn);
  // Errors of the outer object are returned before the nested one is looked at.
  TRY(f.Done());
  detail::Fields g(fn, "chatFunction");
  g.Str("name", c.name);
  g.Str("arguments", c.arguments);
  TRY(g.Done());
  return c;
}

json::Value chatMessage::ToJSON() const {
  json::Value out = json::Value::Record({{"role", role}});
  if (!content.empty()) out.Set("content", content);
  if (!images.empty()) {
    json::Value list = json::Value::Array();
    for (const std::string& img : images) list.Push(img);
    out.Set("images", std::move(list));
  }
  if (!toolCalls.empty()) {
    json::Value list = json::Value::Array();
    for (const chatToolCall& c : toolCalls) list.Push(c.ToJSON());
    out.Set("tool_calls", std::move(list));
  }
  if (!toolCallID.empty()) out.Set("tool_call_id", toolCallID);
  return out;
}

base::Result<chatMessage> chatMessage::FromJSON(const json::Value& v) {
  chatMessage m;
  detail::Fields f(v, "chatMessage");
  f.Str("role", m.role);
  f.Str("content", m.content);
  f.Strings("images", m.images);
  f.Records("tool_calls", m.toolCalls);
  f.Str("tool_call_id", m.toolCallID);
  TRY(f.Done());
  return m;
}

json::Value wire(const chatMessage& m) {
  json::Value out = json::Value::Record({{"role", m.role}});
  if (!m.images.empty()) {
    json::Value parts = json::Value::Array();
    // The text part is sent even when the content is empty, and it precedes the images.
    parts.Push(json::Value::Record({{"type", "text"}, {"text", m.content}}));
    for (const std::string& url : m.images) {
      parts.Push(json::Value::Record(
          {{"type", "image_url"}, {"image_url", json::Value::Record({{"url", url}})}}));
    }
    out.Set("content", std::move(parts));
  } else if (!m.content.empty() || m.toolCalls.empty()) {
    // A message with neither text nor calls lands here too and sends an empty string; null is kept
    // for messages that have calls.
    out.Set("content", m.content);
  } else {
    out.Set("content", nullptr);
  }
  if (!m.toolCalls.empty()) {
    json::Value list = json::Value::Array();
    for (const chatToolCall& c : m.toolCalls) list.Push(c.ToJSON());
    out.Set("tool_calls", std::move(list));
  }
  if (!m.toolCallID.empty()) out.Set("tool_call_id", m.toolCallID);
  return out;
}

// Each check that fails falls through to the raw body, so {"error": "flat"} is returned whole, as
// is a body whose message is empty.
std::string apiError(std::string_view body) {
  if (auto v = json::Parse(body); v && v->IsObject()) {
    const json::Value* err = v->Find("error");
    if (err != nullptr && err->IsObject()) {
      const json::Value* msg = err->Find("message");
      if (msg != nullptr && msg->IsString() && !msg->AsString().empty()) return msg->AsString();
    }
  }
  return std::string(base::TrimSpace(body));
}

base::Result<std::string> encodeThread(const std::vector<chatMessage>& history) {
  json::Value list = json::Value::Array();
  for (const chatMessage& m : history) list.Push(m.ToJSON());
  return json::Write(list);
}

base::Result<std::vector<chatMessage>> decodeThread(std::string_view text) {
  const json::Value root = TRY(json::Parse(text));
  std::vector<chatMessage> out;
  // A file holding just null reads as an empty thread.
  if (root.IsNull()) return out;
  if (!root.IsArray()) {
    return base::Failf("json: cannot decode {} as a list of chatMessage", json::KindName(root));
  }
  // One message that cannot be read fails the whole thread, so no caller continues a conversation
  // with a gap in it.
  for (const json::Value& item : root.Items()) out.push_back(TRY(chatMessage::FromJSON(item)));
  return out;
}

}  // namespace vantle::agent
