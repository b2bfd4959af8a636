// The coding-agent programs on the user's machine as image makers, one headless run per
// generation: Claude Code draws SVG, Codex makes a raster image with its image tool. Each run
// works in a fresh temporary folder (removed when the call returns), in a process group of its
// own that receives SIGTERM when the context ends (and is killed 3 seconds later), with the
// daemon's environment less its token and provider keys: the programs sign in on their own.
#pragma once

#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "providers/anthropic.h"
#include "providers/clients.h"

namespace vantle::providers {

// SVG drawn by the claude program (ClaudePath; model SVGModel when set), calling onText (may
// be empty) with the text so far after each text delta. Errors: "claude code is not
// installed", "claude svg: <cause>" (the context's error when it ended), "start claude:
// <cause>", "<ErrNoCredit>: claude code: <reason>", "claude code is not signed in (run `claude`
// in a terminal and sign in): <reason>", "claude code drew no svg: <reason>", "claude code did
// not return svg markup".
base::Result<std::string> ClaudeSVG(const base::Context& ctx, const Clients& c,
                                    std::string_view prompt, const OnText& onText);

// A raster image made by the codex program (CodexPath) with its image tool; aspect such as
// "16:9" may be empty. An image Codex saved is returned even when the run failed or the context
// ended. Errors: "codex is not installed", "codex image: <cause>", "<ErrNoCredit>: codex
// image_gen: <reason>", "codex is not signed in (run `codex login` in a terminal): <reason>",
// "codex made no image: <reason>".
base::Result<ImageResult> CodexImage(const base::Context& ctx, const Clients& c,
                                     std::string_view prompt, std::string_view aspect);

// The image file a Codex run saved, or "": the newest image in the thread's folder of
// "generated_images" in Codex's home folder, else the first existing image path named in the
// reply. A thread id that is not a plain folder name is ignored, and a file counts only when,
// with symbolic links resolved, it is a regular file named as an image inside
// "generated_images" or inside runDir (the run's temporary folder); the path returned is the
// resolved one.
std::string codexImageFile(const Clients& c, std::string_view threadId, std::string_view reply,
                           std::string_view runDir);

// Codex's home folder: CodexHome when set, else $CODEX_HOME, else ".codex" in the user's home
// folder ("" when none is known).
std::string codexHome(const Clients& c);

// The text trimmed of white space, the part after its last line break, trimmed again.
std::string lastLine(std::string_view text);

}  // namespace vantle::providers
