// The frontmatter of a SKILL.md: the block between a first line "---" and the next "---",
// from which only the keys "name" and "description" are taken.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantle::skills {

// Characters (code points) of a description; a longer one is cut and "…" appended.
inline constexpr size_t maxDescription = 1024;

struct Frontmatter {
  std::string name;         // as written, quotes removed
  std::string description;  // on one line, white space collapsed, at most maxDescription + "…"
};

// Reads the frontmatter of text. No leading "---" line: nothing. Only lines whose key (before
// the first ":") has no white space at either end count; a later key replaces an earlier one.
// A value "|", ">", "|-" or ">-" takes the indented or blank lines after it, trimmed and joined
// by spaces; a value wrapped in matching single or double quotes loses them.
Frontmatter parseFrontmatter(std::string_view text);

// The frontmatter of the SKILL.md at path, read from its first 200 lines at most (stopping
// after the closing "---"; a line over 64 KiB ends the reading). The file is opened inside its
// folder as a confined root, without following a link at the folder, and only when it is a
// regular file; anything that cannot be read gives an empty result.
Frontmatter frontmatter(std::string_view path);

}  // namespace vantle::skills
