// The messages of the built-in agent's conversations: as kept in its thread files, and as sent
// to a chat-completions service ("wire" form), plus the reading of a service's error answers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace vantle::agent {

// A call the model asks for. {"id", "type", "function": {"name", "arguments"}}.
struct chatToolCall {
  std::string id = {};
  std::string type = "function";
  std::string name = {};
  std::string arguments = {};  // JSON text, as streamed

  json::Value ToJSON() const;
  static base::Result<chatToolCall> FromJSON(const json::Value& v);
};

// One message of a thread. {"role", "content"?, "images"?, "tool_calls"?, "tool_call_id"?}.
struct chatMessage {
  std::string role = {};  // "user", "assistant" or "tool"
  std::string content = {};
  std::vector<std::string> images = {};  // data URLs
  std::vector<chatToolCall> toolCalls = {};
  std::string toolCallID = {};  // on a tool message: the call it answers

  // The thread file's form.
  json::Value ToJSON() const;
  static base::Result<chatMessage> FromJSON(const json::Value& v);
};

// The message as a request carries it: images become a list of content parts, an assistant
// message with calls and no text gets "content": null, and "images" is never sent.
json::Value wire(const chatMessage& m);

// The message of an error answer: "error"."message" of a JSON body when non-empty, else the
// body trimmed of white space.
std::string apiError(std::string_view body);

// A thread as the compact JSON text of its file, and back.
base::Result<std::string> encodeThread(const std::vector<chatMessage>& history);
base::Result<std::vector<chatMessage>> decodeThread(std::string_view text);

}  // namespace vantle::agent
