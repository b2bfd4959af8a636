// What the engine gathers for one agent run to assemble its prompt: the document overview,
// the selection, open comments, the chosen style, attachments, invoked skills, the composer
// skill and the user's request. Every field is optional; empty means absent.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "agent/event.h"
#include "agent/records.h"

namespace vantle::agent {

// The most top-level nodes a prompt names.
inline constexpr size_t maxListedFrames = 10;
// The most bytes of one neutralised name.
inline constexpr size_t maxPromptName = 120;
// The most characters of one comment body.
inline constexpr size_t maxPromptComment = 200;
// The most comments a caller passes; the total goes into OpenComments.
inline constexpr size_t MaxPromptComments = 20;

// A top-level node of the current page.
struct Frame {
  std::string ID = {};
  std::string Name = {};
  std::string Type = {};  // node type
  std::optional<bool> Visible = {};  // in the user's viewport; unknown when empty
};

// A reusable component.
struct Component {
  std::string ID = {};
  std::string Name = {};
  std::string Page = {};  // name of the page holding it
};

// A page of the document.
struct Page {
  std::string ID = {};
  std::string Name = {};
  int Frames = 0;     // number of top-level nodes
  bool Here = false;  // the page the agent works on
};

// One open comment thread in the digest an agent's prompt carries.
struct Comment {
  std::string ThreadID = {};
  std::string NodeID = {};
  std::string NodeName = {};  // only when the node is a layer
  std::string Author = {};    // of the first comment
  std::string Body = {};      // of the first comment
  int Replies = 0;            // comments after the first
};

// A file attached to the request, with its text.
struct Document {
  std::string Name = {};
  std::string Path = {};
  std::string Text = {};
};

// A skill the user invoked for this request.
struct InvokedSkill {
  std::string Name = {};
  std::string Dir = {};  // folder of the skill; may be empty
  std::string Text = {};
};

// The assignment of one of several variants designed side by side.
struct VariantBrief {
  int Index = 0;  // this variant's number, from 1
  int Count = 0;  // how many variants
  std::string FrameID = {};
  std::string FrameName = {};
  double X = 0;
  double Y = 0;
  std::string Source = {};  // id of the node the variants copy; may be empty
  std::string Mode = {};    // "Layout" or "Style"
};

// The node a sub-agent was given.
struct TaskBrief {
  std::string NodeID = {};
  std::string NodeName = {};
};

struct PromptContext {
  std::string DocPath = {};
  std::string DocName = {};
  std::vector<Frame> Frames = {};  // top-level nodes of the current page, in document order
  std::vector<Component> Components = {};
  std::vector<agent::Page> Pages = {};
  std::optional<agent::Selection> Selection = {};
  std::string Skill = {};  // the composer skill's SKILL.md; empty when the conversation has it
  std::string Prompt = {};  // the user's request
  std::string Style = {};   // the design style the user picked
  bool FirstTurn = false;   // the conversation is new
  std::optional<VariantBrief> Variant = {};
  std::optional<TaskBrief> Task = {};
  int Spawn = 0;  // how many sub-agents this agent may start; 0 or less for none
  std::vector<agent::Slot> Helpers = {};  // backend and model of each sub-agent, in start order
  std::vector<Comment> Comments = {};
  int OpenComments = 0;  // open threads on the page; may exceed the comments listed
  std::vector<Document> Documents = {};
  std::vector<InvokedSkill> Invoked = {};
};

}  // namespace vantle::agent
