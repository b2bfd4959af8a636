// The naming rules of skills: which folder names count as skills, which relative document paths
// are safe to read or write, and which names belong to the system itself.
#pragma once

#include <string>
#include <string_view>

namespace vantle::skills {

// False for names that some file system cannot store: empty, ".", "..", a trailing "." or
// space, a character below U+0020 or one of < > : " / \ | ? *, or a device name (CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, COM1-9, LPT1-9 and COM/LPT with a superscript digit ¹ ² ³) in any case,
// with or without an extension ("con.md", "lpt3", "com²").
bool portableComponent(std::string_view name);

// The skill name rule: 1 to 64 characters of a-z, 0-9, ".", "_" and "-", beginning with a letter
// or digit, and portable.
bool canonicalSkillName(std::string_view name);

// path with every "\" turned into "/" when it is a clean relative path: no leading "/", and
// every "/"-separated part (empty parts included) portable. "" for anything unsafe.
std::string cleanPath(std::string_view path);

// The guide skill's name: never installable, never listed among the composer skills.
inline constexpr std::string_view reservedNames[] = {"vantle"};

// True for the names the system keeps for itself: the guide skill and the built-in composer
// skills.
bool reserved(std::string_view name);

}  // namespace vantle::skills
