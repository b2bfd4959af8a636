// Test helpers: backends that record what the tools ask of them, and a Serve run over files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcp/backend.h"
#include "mcp/server.h"

namespace vantle::mcp::testing {

// A backend with only the three required operations; answers what the test sets.
class recorder : public Backend {
 public:
  base::Result<execute::RunResult> execResult = execute::RunResult{.success = true};
  base::Result<json::Value> stateResult = json::Value::Object();
  base::Result<std::string> skillResult = std::string("skill text");

  std::vector<std::string> calls;  // "Execute <path>", "Skill <name>", ...
  execute::Request lastRequest;

  base::Result<execute::RunResult> Execute(const base::Context&, const std::string& path,
                                        const execute::Request& req) override {
    calls.push_back("Execute " + path);
    lastRequest = req;
    return execResult;
  }
  base::Result<json::Value> State(const base::Context&, const std::string& path) override {
    calls.push_back("State " + path);
    return stateResult;
  }
  base::Result<std::string> Skill(const base::Context&, const std::string& name) override {
    calls.push_back("Skill " + name);
    return skillResult;
  }
};

// Every capability; CanSpawn and CanAsk as set.
class fullBackend : public recorder, public Commenter, public Spawner, public Asker {
 public:
  bool spawn = true;
  bool ask = true;
  std::vector<SubTask> lastTasks;
  std::optional<std::vector<std::string>> lastIDs;
  std::string lastBody;
  std::string lastQuestionID;
  std::string lastQuestions;
  base::Result<AskResult> askResult = AskResult{.QuestionID = "q-1", .Status = "skipped", .Answers = {}};

  base::Result<json::Value> Comments(const base::Context&, const std::string& path,
                                     const std::string& page, bool resolved) override {
    calls.push_back("Comments " + path + " " + page + (resolved ? " resolved" : ""));
    return json::Value::Object();
  }
  base::Result<json::Value> ReplyComment(const base::Context&, const std::string& path,
                                         const std::string& thread,
                                         const std::string& body) override {
    calls.push_back("ReplyComment " + path + " " + thread);
    lastBody = body;
    return json::Value::Object();
  }
  bool CanSpawn() const override { return spawn; }
  base::Result<json::Value> Spawn(const base::Context&, const std::string& path,
                                  const std::vector<SubTask>& tasks) override {
    calls.push_back("Spawn " + path);
    lastTasks = tasks;
    return json::Value::Object();
  }
  base::Result<json::Value> WaitAgents(
      const base::Context&, const std::optional<std::vector<std::string>>& ids) override {
    calls.push_back("WaitAgents");
    lastIDs = ids;
    return json::Value::Object();
  }
  bool CanAsk() const override { return ask; }
  base::Result<AskResult> AskUser(const base::Context&, const std::string& questionID,
                                  const std::string& questions) override {
    calls.push_back("AskUser");
    lastQuestionID = questionID;
    lastQuestions = questions;
    return askResult;
  }
};

// A backend with comments only, as the mcp command's switching backend is.
class commentingBackend : public recorder, public Commenter {
 public:
  base::Result<json::Value> Comments(const base::Context&, const std::string& path,
                                     const std::string&, bool) override {
    calls.push_back("Comments " + path);
    return json::Value::Object();
  }
  base::Result<json::Value> ReplyComment(const base::Context&, const std::string& path,
                                         const std::string&, const std::string&) override {
    calls.push_back("ReplyComment " + path);
    return json::Value::Object();
  }
};

struct served {
  base::Status status;
  std::string out;  // everything written back
  std::string log;  // the log records
};

// Feeds input to ServeFDs from a file and collects what it writes.
inline served serveText(Backend& backend, const std::string& input) {
  served s;
  FILE* in = std::tmpfile();
  FILE* out = std::tmpfile();
  EXPECT_TRUE(in && out);
  EXPECT_EQ(std::fwrite(input.data(), 1, input.size(), in), input.size());
  std::fflush(in);
  std::rewind(in);
  base::Logger log([&s](std::string_view rec) { s.log += rec; });
  s.status = ServeFDs(base::Background(), backend, log, fileno(in), fileno(out));
  std::rewind(out);
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) s.out.append(buf, n);
  std::fclose(in);
  std::fclose(out);
  return s;
}

}  // namespace vantle::mcp::testing
