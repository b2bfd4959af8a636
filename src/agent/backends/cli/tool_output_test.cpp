/*
 * Checks how mcpOutput joins texts, chooses the image and cuts a long text.
 */
#include "agent/backends/cli/tool_output.h"

#include <gtest/gtest.h>

#include <string>

namespace vantle::agent {
namespace {

TEST(ToolOutputTest, MCPOutput) {
  const mcpOutputText out = mcpOutput({
      {.type = "text", .text = "one"},
      {.type = "image", .mimeType = "image/png"},  // no data: passed over
      {.type = "text", .text = ""},
      {.type = "image", .data = "AA", .mimeType = "image/jpeg"},
      {.type = "image", .data = "BB", .mimeType = "image/png"},
      {.type = "resource", .text = "ignored"},
      {.type = "text", .text = "two"},
  });
  // The empty text part still takes a line of its own, hence two line feeds in a row.
  EXPECT_EQ(out.output, "one\n\ntwo");
  EXPECT_EQ(out.image, "data:image/jpeg;base64,AA");

  const mcpOutputText cut = mcpOutput({{.type = "text", .text = std::string(9000, 'y')}});
  // The ellipsis comes on top of the 8000 bytes kept, so a cut text is slightly longer than the
  // limit.
  EXPECT_EQ(cut.output, std::string(8000, 'y') + "\u2026");
  EXPECT_EQ(cut.image, "");
}

}  // namespace
}  // namespace vantle::agent
