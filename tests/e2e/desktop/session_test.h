// The fixture every real-window test starts from: a private desktop session per test (the test is
// skipped when an X tool is missing), and on a failure a screenshot of the screen and the logs of
// the programs the test started.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "session.h"

namespace vantle::e2e {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = MissingTools(); !missing.empty()) {
      GTEST_SKIP() << "needs " << missing;
    }
    session_ = std::make_unique<Session>();
    ASSERT_TRUE(session_->ok()) << session_->error();
  }
  // A fixture that adds to SetUp calls this first and stops when it says so.
  bool Stopped() const { return IsSkipped() || HasFatalFailure(); }

  void TearDown() override {
    if (session_ && HasFailure()) {
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      std::string path = std::string(VANTLE_E2E_ARTIFACTS) + "/" + info->name() + ".png";
      session_->Screenshot(path);
      std::cerr << "screenshot: " << path << "\n";
      for (const auto& l : logs_) std::cerr << "--- " << l << "\n" << Session::ReadFile(l);
    }
    Release();
    session_.reset();
  }
  // What the fixture holds on the session goes before the session does.
  virtual void Release() {}

  std::unique_ptr<Session> session_;
  std::vector<std::string> logs_;  // the logs of the programs started, shown on a failure
};

}  // namespace vantle::e2e
