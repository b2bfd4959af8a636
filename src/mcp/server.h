// The MCP server on standard streams: newline-delimited JSON-RPC 2.0, one request at a time,
// answered from a Backend. Also the in-process entry points (Tools, ToolNames, Call) through
// which the built-in agent sees the very same tools, texts and results as outside agents.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/log.h"
#include "execute/engine.h"
#include "json/value.h"
#include "mcp/backend.h"

namespace vantle::mcp {

// The protocol revision this server speaks, whatever the client asks for.
inline constexpr std::string_view kProtocolVersion = "2025-06-18";

// The longest request line, newline included.
inline constexpr size_t kMaxLine = size_t{8} << 20;

// One tool as offered to an agent.
struct Tool {
  std::string Name;
  std::string Description;
  json::Value InputSchema;  // a generic JSON object

  json::Value ToJSON() const;  // {"name", "description", "inputSchema"}
};

// One item of a tool result: a text, or an image as base64.
struct Content {
  std::string Type;  // "text" or "image"
  std::string Text;
  std::string Data;
  std::string MimeType;

  json::Value ToJSON() const;  // {"type", "text"?, "data"?, "mimeType"?}
};

struct ToolResult {
  std::vector<Content> Contents;
  bool IsError = false;

  json::Value ToJSON() const;  // {"content", "isError"?}
};

// A JSON-RPC error answer.
struct rpcError {
  int code = 0;
  std::string message;
};

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;

// What a tool call answers: a result, or a JSON-RPC error.
using callOutcome = std::expected<ToolResult, rpcError>;

// Serves requests read from the descriptor in and answers on the descriptor out until in ends.
// Every line but a notification gets one answer: text that is not JSON -32700, anything that
// is not a JSON-RPC 2.0 request (a line over kMaxLine - 1 bytes included) -32600, and the loop
// goes on. Returns nothing on a clean end of input; the read error or "write response: ..."
// otherwise. Every backend call gets ctx unchanged.
base::Status ServeFDs(const base::Context& ctx, Backend& backend, const base::Logger& log, int in,
                      int out);
// ServeFDs on standard input and output.
base::Status Serve(const base::Context& ctx, Backend& backend, const base::Logger& log);

// The tools that tools/list offers this backend, in order.
std::vector<Tool> Tools(Backend& backend);
// The names of the full tool set: the comment tools and ask_user always, the two sub-agent
// tools only with spawn.
std::vector<std::string> ToolNames(bool spawn);
// Runs one tool as tools/call does. What tools/call would answer with a JSON-RPC error comes
// back as an error whose text is that error's message.
base::Result<ToolResult> Call(const base::Context& ctx, Backend& backend, std::string_view name,
                              std::string_view arguments);

// The capability tests, made on the backend as it is at the moment of the call.
bool canAsk(Backend& backend);
bool canComment(Backend& backend);
bool canSpawn(Backend& backend);

// The value as JSON indented by two spaces, as one text item; -32603 when it cannot be written.
callOutcome textResult(const json::Value& value);
// A successful run: the indented result without its images, then one PNG item per image.
callOutcome executeResult(const execute::RunResult& result);
ToolResult toolError(std::string message);
ToolResult plainResult(std::string text);

// The raw JSON text of the member key of the JSON object text obj (which must be valid JSON),
// byte for byte; nothing when obj is not an object or lacks the member. Of repeated keys the
// last counts, as when decoding.
std::optional<std::string_view> rawMember(std::string_view obj, std::string_view key);

}  // namespace vantle::mcp
