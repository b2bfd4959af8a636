// The nine tools: their definitions (fixed texts written for a language model), the order and
// conditions in which they are offered, and what each does with its arguments.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "json/value.h"
#include "mcp/backend.h"
#include "mcp/server.h"
#include "platform/embed/embed.h"

namespace vantle::mcp {

// The most sub-agents one spawn_agents call may start.
inline constexpr int maxSubTasks = 6;

// The tool definitions in offering order, with the comment, ask and spawn groups as the flags
// say. Built anew on every call.
std::vector<Tool> toolDefinitions(bool spawn, bool comment, bool ask);

// Runs the named tool with its raw JSON arguments (empty: none).
callOutcome callTool(const base::Context& ctx, Backend& backend, std::string_view name,
                     std::string_view arguments);

// The web client's built files, where get_style finds one example picture per archetype
// ("styles/<slug>.webp"). Bound once at start; none bound means briefs come without pictures.
void SetStyleExamples(const embed::Tree* tree);

// The skill document name for read_skill's path (or its undocumented skill member).
std::string skillName(std::string_view path, std::string_view skill);
// Lower-case ASCII letters and digits of name, each run of anything else one "-" between them.
std::string styleSlug(std::string_view name);
// The members of params whose values are texts; nothing when params is not an object.
std::map<std::string, std::string, std::less<>> stringParams(const json::Value& params);
// The brief, then (when the archetype has an example picture) the note and the picture.
ToolResult briefResult(std::string brief, std::string_view name, std::string note);
// The hint appended to a failed run's error when it can be retried by edits.
std::string snippetEditsHint(std::string_view editID);

// ask_user (questions to the user).
Tool askDefinition();
ToolResult askUser(const base::Context& ctx, Backend& backend, std::string_view arguments);

}  // namespace vantle::mcp
