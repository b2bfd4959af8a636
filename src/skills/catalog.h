// The composer catalog: the skills a person can invoke from the prompt composer's "/" menu,
// made of the installed user skills and the built-in composer skills compiled into the program.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "json/value.h"

namespace vantle::skills {

// The longest SKILL.md text handed to a prompt; a longer one is cut (see Entry::Text).
inline constexpr size_t MaxInvokedBytes = 102400;

// One item of the composer catalog.
struct Entry {
  std::string id;           // "builtin:<folder>" or "vantle:<folder>"
  std::string name;         // the frontmatter name when it passes the name rule, else the folder
  std::string description;  // from the frontmatter; left out of the JSON when empty
  std::string source;       // "builtin" or "vantle"
  std::string dir;          // the installed skill's folder; empty for a built-in

  // {"id", "name", "description" (when not empty), "source", "dir"}.
  json::Value ToJSON() const;

  // The skill's SKILL.md text for a prompt, from the compiled-in tree or from dir (opened as a
  // confined root, the file only when regular). A text over MaxInvokedBytes keeps its first
  // MaxInvokedBytes bytes, cut at the byte, followed by "\n[… cut: the rest is in SKILL.md]".
  // Error: "read skill <name>: <cause>".
  base::Result<std::string> Text() const;

 private:
  friend std::vector<Entry> builtinEntries();
  std::string builtin_;  // a built-in's SKILL.md inside the compiled-in tree
};

// The first entry of list whose id is id.
std::optional<Entry> Find(const std::vector<Entry>& list, std::string_view id);

// The built-in composer skills: one per folder of "builtin" in the compiled-in tree that holds a
// SKILL.md, named by its frontmatter when that name passes the name rule, sorted by name.
std::vector<Entry> builtinEntries();

}  // namespace vantle::skills
