/*
 * Checks that new ids draw on one counter per writer, whatever the prefix, so the number alone
 * keeps ids apart within a writer.
 */
#include "execute/html_writer.h"

#include <gtest/gtest.h>

namespace vantle::execute {
namespace {

TEST(HTMLWriterNewID, RunsAcrossPrefixesAndRestartsInANewWriter) {
  htmlWriter first;
  EXPECT_EQ(first.newID("clip"), "vantle-clip1");
  EXPECT_EQ(first.newID("grad"), "vantle-grad2");
  EXPECT_EQ(first.newID("clip"), "vantle-clip3");
  EXPECT_EQ(first.nextID, 3);

  htmlWriter second;
  EXPECT_EQ(second.newID("grad"), "vantle-grad1");
}

}  // namespace
}  // namespace vantle::execute
