// How far the command-line backends cut what their tools print, and the text and image of a
// tool-server result, which Codex and Cursor both report in the same parts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vantle::agent {

// Command output longer than this many bytes is cut.
inline constexpr size_t maxCommandOutput = 4000;
// Tool-server output longer than this many bytes is cut.
inline constexpr size_t maxMCPOutput = 8000;

// One part of a tool-server result.
struct mcpContent {
  std::string type = {};
  std::string text = {};
  std::string data = {};
  std::string mimeType = {};
};

// The text parts joined by line feeds (cut at maxMCPOutput bytes) and the first image with data
// as a data URL.
struct mcpOutputText {
  std::string output = {};
  std::string image = {};
};
mcpOutputText mcpOutput(const std::vector<mcpContent>& parts);

}  // namespace vantle::agent
