// Prompt assembly: the one text an agent backend receives for a run. A few fixed instructions,
// then sections in pseudo-tags (skill, document, assignment, attachment, style, invoked-skill,
// request) so that the agent can tell data from the request. Names from the document and from
// comments are neutralised so that they cannot open or close a tag or a code span.
#pragma once

#include <string>
#include <string_view>

#include "agent/prompt_context.h"

namespace vantle::agent {

// The prompt of one run. Never fails; every field may be empty.
std::string BuildPrompt(const PromptContext& pc);

// The digest by which a conversation remembers which composer skill it was given: the first 8
// bytes of the text's SHA-256 as 16 lower-case hexadecimal digits.
std::string SkillSum(std::string_view skill);

// The sections of BuildPrompt, each appended to b.
void writeComments(std::string& b, const PromptContext& pc);
void writeAssignment(std::string& b, const PromptContext& pc);
void writeDocuments(std::string& b, const PromptContext& pc);
void writeInvoked(std::string& b, const PromptContext& pc);

// Tab, line feed, carriage return, U+2028 and U+2029 become spaces, "<" "‹", ">" "›" and the
// backquote "'"; everything else stays.
std::string neutral(std::string_view s);
// neutral, trimmed, and cut to maxPromptName bytes followed by "…" when longer.
std::string inert(std::string_view s);
// The words of s joined by single spaces.
std::string oneLine(std::string_view s);
// "`id`", then " (type)" and ": name" when given, each part inert.
std::string nodeLabel(std::string_view id, std::string_view type, std::string_view name);
// The direction a variant is nudged toward: mode "Style" picks a look, any other mode a layout;
// variants 1 to 6 take the rows in order and later ones start over.
std::string_view variantLeans(std::string_view mode, int index);

}  // namespace vantle::agent
