#include <gtest/gtest.h>

#include "mcp/mcp_testing.h"
#include "json/parse.h"
#include "json/write.h"
#include "mcp/tools.h"

namespace vantle::mcp {
namespace {

using testing::fullBackend;

TEST(AskResult, Text) {
  struct textCase {
    AskResult result;
    std::string want;
  };
  const std::vector<textCase> cases = {
      {{.QuestionID = "q-1", .Status = "answered", .Answers = {{"Which?", "A"}}, .NoUser = true},
       "No user is available here; decide yourself and report your assumptions."},
      {{.QuestionID = "q-1", .Status = "skipped"},
       "The user skipped these questions; continue with your best judgment and say which "
       "assumptions you made."},
      {{.QuestionID = "q-1",
        .Status = "answered",
        .Answers = {{"Which tone?", "Calm, \"quiet\""}, {"Audience?", "Teams, Solo"}}},
       "\"Audience?\" = \"Teams, Solo\"\n\"Which tone?\" = \"Calm, \\\"quiet\\\"\""},
      {{.QuestionID = "q-1", .Status = "answered"}, ""},
      {{.QuestionID = "q-7", .Status = "pending"},
       "The user has not answered yet; the questions stay open in the app. Call ask_user again "
       "with {\"questionId\": \"q-7\"} to keep waiting for the answers."},
  };
  for (const textCase& c : cases) EXPECT_EQ(c.result.Text(), c.want) << c.result.Status;
}

TEST(AskResult, JSONForm) {
  AskResult r{.QuestionID = "q-2", .Status = "pending"};
  EXPECT_EQ(json::Write(r.ToJSON()).value_or(""), R"({"questionId":"q-2","status":"pending"})");
  r.Answers["A?"] = "b";
  r.NoUser = true;
  EXPECT_EQ(json::Write(r.ToJSON()).value_or(""),
            R"({"questionId":"q-2","status":"pending","answers":{"A?":"b"},"noUser":true})");
  auto back = AskResult::FromJSON(r.ToJSON());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Answers, r.Answers);
  EXPECT_TRUE(back->NoUser);
  EXPECT_FALSE(AskResult::FromJSON(json::Parse(R"({"status":3})").value()));
}

TEST(AskUser, PassesQuestionsOrTheIDToResume) {
  fullBackend backend;
  backend.askResult = AskResult{.QuestionID = "q-3", .Status = "answered", .Answers = {{"Q?", "A"}}};
  const std::string asking =
      R"({"questions": [{"question":"Q?","header":"Q","options":[{"label":"A","description":"a"},{"label":"B","description":"b"}],"multiSelect":false}], "z": 1.50})";
  auto r = Call(base::Background(), backend, "ask_user", asking);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->IsError);
  EXPECT_EQ(r->Contents[0].Text, "\"Q?\" = \"A\"");
  EXPECT_EQ(backend.lastQuestionID, "");
  EXPECT_EQ(backend.lastQuestions, asking) << "the arguments travel unchanged";

  r = Call(base::Background(), backend, "ask_user", R"({"questionId":"q-3","questions":[]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(backend.lastQuestionID, "q-3");
  EXPECT_EQ(backend.lastQuestions, "");

  backend.askResult = base::Fail("question 1 needs 2 to 4 options");
  r = Call(base::Background(), backend, "ask_user", asking);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->IsError);
  EXPECT_EQ(r->Contents[0].Text, "question 1 needs 2 to 4 options");
}

}  // namespace
}  // namespace vantle::mcp
