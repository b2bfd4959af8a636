// What the engine gathers about a document for an agent's prompt.
#pragma once

#include <string>

namespace vantle::agent {

// One open comment thread in the digest an agent's prompt carries.
struct Comment {
  std::string ThreadID = {};
  std::string NodeID = {};
  std::string NodeName = {};  // only when the node is a layer
  std::string Author = {};    // of the first comment
  std::string Body = {};      // of the first comment
  int Replies = 0;            // comments after the first
};

}  // namespace vantle::agent
