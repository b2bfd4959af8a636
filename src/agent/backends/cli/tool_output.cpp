/*
 * Folds the parts of a tool-server result into one text and at most one image.
 */
#include "agent/backends/cli/tool_output.h"

#include "agent/records.h"

namespace vantle::agent {

mcpOutputText mcpOutput(const std::vector<mcpContent>& parts) {
  mcpOutputText out;
  // A flag, not a test for empty output, so that an empty first part still gets its line feed.
  bool first = true;
  for (const mcpContent& p : parts) {
    if (p.type == "text") {
      if (!first) out.output += '\n';
      out.output += p.text;
      first = false;
    } else if (p.type == "image" && !p.data.empty() && out.image.empty()) {
      out.image = "data:" + p.mimeType + ";base64," + p.data;
    }
  }
  out.output = truncate(out.output, maxMCPOutput);
  return out;
}

}  // namespace vantle::agent
