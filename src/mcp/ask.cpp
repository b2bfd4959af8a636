#include <algorithm>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "mcp/arguments.h"
#include "mcp/tools.h"

namespace vantle::mcp {
namespace {

constexpr std::string_view kNoUser =
    "No user is available here; decide yourself and report your assumptions.";

base::Error typeError(const json::Value& v, std::string_view field, std::string_view want) {
  return base::Errorf("json: cannot unmarshal {} into field AskResult.{} of type {}",
                      json::KindName(v), field, want);
}

}  // namespace

json::Value SubTask::ToJSON() const {
  json::Value v = json::Value::Record();
  v.Set("nodeId", NodeID);
  v.Set("task", Task);
  return v;
}

json::Value AskResult::ToJSON() const {
  json::Value v = json::Value::Record();
  v.Set("questionId", QuestionID);
  v.Set("status", Status);
  if (!Answers.empty()) {
    json::Value answers = json::Value::Object();
    for (const auto& [q, a] : Answers) answers.Set(q, a);
    v.Set("answers", answers);
  }
  if (NoUser) v.Set("noUser", true);
  return v;
}

base::Result<AskResult> AskResult::FromJSON(const json::Value& v) {
  AskResult r;
  if (v.IsNull()) return r;
  if (!v.IsObject()) return base::Fail(typeError(v, "(answer)", "object"));
  for (const auto& [key, val] : v.Members()) {
    if (val.IsNull()) continue;
    if (key == "questionId" || key == "status") {
      if (!val.IsString()) return base::Fail(typeError(val, key, "string"));
      (key == "status" ? r.Status : r.QuestionID) = val.AsString();
    } else if (key == "noUser") {
      if (!val.IsBool()) return base::Fail(typeError(val, key, "bool"));
      r.NoUser = val.AsBool();
    } else if (key == "answers") {
      if (!val.IsObject()) return base::Fail(typeError(val, key, "map[string]string"));
      for (const auto& [q, a] : val.Members()) {
        if (!a.IsString() && !a.IsNull()) return base::Fail(typeError(a, key, "string"));
        r.Answers[q] = a.AsString();
      }
    }
  }
  return r;
}

std::string AskResult::Text() const {
  if (NoUser) return std::string(kNoUser);
  if (Status == "skipped") {
    return "The user skipped these questions; continue with your best judgment and say which "
           "assumptions you made.";
  }
  if (Status == "answered") {
    std::vector<std::string> lines;
    for (const auto& [q, a] : Answers) lines.push_back(base::Quote(q) + " = " + base::Quote(a));
    std::sort(lines.begin(), lines.end());
    return fmt::format("{}", fmt::join(lines, "\n"));
  }
  return "The user has not answered yet; the questions stay open in the app. Call ask_user again "
         "with {\"questionId\": " +
         base::Quote(QuestionID) + "} to keep waiting for the answers.";
}

Tool askDefinition() {
  json::Value option = objectSchema({{"label", property("string", "The choice, in 1 to 5 words.")},
                                     {"description", property("string", "What picking it means.")}},
                                    {"label", "description"});
  json::Value options = property(
      "array", "2 to 4 real choices; the user can always write their own answer instead.");
  options.Set("minItems", 2);
  options.Set("maxItems", 4);
  options.Set("items", option);
  json::Value question = objectSchema(
      {{"question", property("string",
                             "The full question, ending with a question mark. Each question in "
                             "one ask needs its own text.")},
       {"header", property("string", "A short label for it, at most 12 characters.")},
       {"options", options},
       {"multiSelect",
        property("boolean", "Let the user pick more than one; their picks come back joined by \", \".")}},
      {"question", "header", "options", "multiSelect"});
  json::Value questions = json::Value::Object();
  questions.Set("type", "array");
  questions.Set("minItems", 1);
  questions.Set("maxItems", 4);
  questions.Set("items", question);
  return {"ask_user",
          "Ask the user 1 to 4 questions, each with 2 to 4 choices, when their answer changes "
          "what you make, and wait for the answers. They show in the app; the user picks, writes "
          "their own answer, or skips. Returns one \"question\" = \"answer\" line per answer, or "
          "tells you to go on by yourself. If the user has not answered within about 45 seconds, "
          "it says so: call it again with that questionId to keep waiting.",
          objectSchema(
              {{"questions", questions},
               {"questionId",
                property("string",
                         "Only to keep waiting on an earlier ask that has no answer yet; then "
                         "omit questions.")}},
              {})};
}

ToolResult askUser(const base::Context& ctx, Backend& backend, std::string_view raw) {
  auto* asker = dynamic_cast<Asker*>(&backend);
  if (asker == nullptr || !asker->CanAsk()) {
    return toolError("ask_user is not available: no user follows this agent here; " +
                     std::string(kNoUser));
  }
  std::string questionID;
  bool haveQuestions = false;
  if (auto parsed = arguments::Parse(raw)) {
    questionID = parsed->Text("questionId");
    haveQuestions = rawMember(raw, "questions").has_value();
  }
  if (questionID.empty() && !haveQuestions) {
    return toolError("ask_user needs questions, or the questionId of an ask still waiting");
  }
  auto result = asker->AskUser(ctx, questionID, questionID.empty() ? std::string(raw) : "");
  if (!result) return toolError(result.error().Text());
  return plainResult(result->Text());
}

}  // namespace vantle::mcp
