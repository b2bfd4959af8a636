// Questions to the user and permission requests: checking the questions an agent asks, and the
// shortening of large tool inputs shown on permission cards. The waits themselves live on the
// session (the Ask and Permit callbacks of a run) and the answers come in through the manager.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "agent/event.h"
#include "base/error.h"
#include "json/value.h"

namespace vantle::agent {

// A tool input longer than this many bytes of compact JSON is shortened on permission cards.
inline constexpr size_t maxPermissionInput = 4096;
// Text members of a shortened input are cut to this many bytes.
inline constexpr size_t maxPermissionText = 1000;

// The questions of {"questions": [...]} (other members are ignored), checked in this order:
// "questions: <cause>" when the JSON does not decode; "ask 1 to 4 questions, not %d";
// then per question i "questions[%d] needs its question text", "questions[%d] repeats %q; each
// question needs its own text" (an exact repeat of an earlier text), "questions[%d] needs 2 to
// 4 options, not %d (the user can always write their own answer)" and
// "questions[%d].options[%d] needs a label". The questions are returned unchanged.
base::Result<std::vector<Question>> ParseQuestions(std::string_view raw);

// The input as a permission card shows it: unchanged up to maxPermissionInput bytes of compact
// JSON; a longer object with every text member over maxPermissionText bytes cut to that many
// and "…"; null for a longer input that is not an object. Never changes the given value.
json::Value shortenInput(const json::Value& input);

}  // namespace vantle::agent
