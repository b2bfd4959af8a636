/*
 * Runs FindBinary against a temporary folder that holds two small executable scripts and stands in
 * for PATH, checking that an override comes first, then the search path, then the error.
 */
#include "agent/find_binary.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/scoped_env.h"
#include "fsx/testdir.h"

namespace vantle::agent {
namespace {

void writeProgram(const std::string& path) {
  // Looking up by name needs the execute bits set below; an override only has to exist.
  fsx::TestDir::Write(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), 0755);
}

TEST(FindBinaryTest, OverrideThenSearchPathThenError) {
  fsx::TestDir dir;
  writeProgram(dir / "vantle-test-agent");
  writeProgram(dir / "elsewhere");
  base::ScopedEnv path("PATH", dir.Path());

  // An existing override wins over the search path, a missing one does not count.
  EXPECT_EQ(FindBinary("vantle-test-agent", dir / "elsewhere").value(), dir / "elsewhere");
  EXPECT_EQ(FindBinary("vantle-test-agent", dir / "gone").value(), dir / "vantle-test-agent");
  EXPECT_EQ(FindBinary("vantle-test-agent", "").value(), dir / "vantle-test-agent");

  // This lookup also asks the real login shell and user folders, so the name must be one no
  // machine has.
  auto missing = FindBinary("vantle-no-such-agent-program", "");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), ErrBinaryNotFound));
  EXPECT_EQ(missing.error().Text(),
            "agent program not found: \"vantle-no-such-agent-program\"");
}

}  // namespace
}  // namespace vantle::agent
