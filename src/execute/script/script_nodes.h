// Script nodes: nodes of type "script" whose children are computed by a short program instead
// of being stored.
//
// The program is the node's "script" text, or a file beside the document named by
// "scriptUri". It declares its inputs with lines such as
//
//   // @input count: number = 3
//   // @input label: string = "Hi"
//
// and sees them as vantle.input, together with the node's size as vantle.width and
// vantle.height. It runs as the body of a function and returns the list of nodes to show.
//
// Every evaluation gets an interpreter of its own with the standard built-ins only: nothing of
// the design API, nothing of the document beyond the resolved inputs, and a Math.random that
// restarts the same xorshift32 sequence each time, so an evaluation is repeatable. The caller
// holds the document's writer lock while a node evaluates, so the program is bounded: it is
// stopped after a time limit and its heap is capped, and either ends it with a script error.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "json/value.h"
#include "schema/document.h"

namespace vantle::execute {

// The longest a script node may run, whatever budget its caller has left.
inline constexpr std::chrono::milliseconds scriptNodeTimeLimit{3000};
// The heap each script node's interpreter may use.
inline constexpr uint32_t scriptNodeHeapBytes = 64u << 20;

// The program of node: its "script" when that is not blank, else the file named by
// "scriptUri" relative to the folder of docPath. The file must lie inside that folder once
// symbolic links are resolved.
base::Result<std::string> scriptSource(std::string_view docPath, const json::Value& node);

// The object the program sees as vantle.input: every input declared in source, taken from the
// node's "inputs" (variable references resolved with doc's variables, no theme) or from the
// declaration's default. Fails on a declared input with neither, and on a provided input that
// is not declared.
base::Result<json::Value> resolveScriptInputs(std::string_view source, const schema::Document& doc,
                                              const json::Value& node);

// source as the body of a function called at once, so it hands back its nodes with return.
std::string wrapScript(std::string_view source);

// Evaluates node and returns the nodes it shows, each with a fresh id and a name. docPath is
// the document's file ("" for a document without one); doc supplies the variables. The program
// runs for at most scriptNodeTimeLimit, and less when ctx ends sooner.
base::Result<std::vector<json::Value>> evalScriptNode(std::string_view docPath,
                                                      const schema::Document& doc,
                                                      const json::Value& node,
                                                      const base::Context& ctx = {});

}  // namespace vantle::execute
