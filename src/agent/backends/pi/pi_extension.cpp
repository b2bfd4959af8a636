/*
 * Builds the text of a JavaScript module from a fixed head, three constants made from the caller's
 * values, and a fixed body. The constants root, server and outsideReason carry those values into
 * the script, and the body's functions read them by name. The tool-call handler lets a call pass
 * by answering undefined and stops it by answering a block object.
 */
#include "agent/backends/pi/pi_extension.h"

#include "json/value.h"
#include "json/write.h"

namespace vantle::agent {

namespace {

constexpr std::string_view kHead =
    R"js(// Written by Vantle for one run of Pi; removed when the run ends.
import { lstatSync, readlinkSync, realpathSync } from "node:fs";
import { homedir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

)js";

// The handler puts the checked absolute path back into the input, so Pi does not interpret the
// original spelling again. In target, "@" goes before "~" is expanded, so "@~/y" means y in the
// home folder. For a new file "new/a.txt", resolveLinks climbs to the existing folder, resolves
// that and appends both names again. The root is resolved too, or a work folder reached through a
// link would look different from its own files. An error in allowed, such as a missing path or a
// link loop, counts as outside. A name like "..x" is inside, hence the test for ".." plus a
// separator.
constexpr std::string_view kBody = R"js(
// Pi's extension interface, in one place: registering a tool server, watching tool calls, and
// the answer that blocks one.
const pi = {
  registerServer: (api, name, config) => api.registerMcpServer(name, config),
  onToolCall: (api, handler) => api.on("tool_call", handler),
  toolName: (event) => event.toolName,
  input: (event) => event.input,
  block: (reason) => ({ block: true, reason }),
};

const windows = process.platform === "win32";
const unicodeSpaces = /[\u00A0\u2000-\u200A\u202F\u205F\u3000]/g;
const driveLetter = /^\/(?:(?:mnt|cygdrive)\/)?([A-Za-z])(?:\/([\s\S]*))?$/;

// The absolute path Pi's edit and write tools would use for p.
export function target(p) {
  if (typeof p !== "string") throw new TypeError("the path is not a text");
  let s = p.replace(unicodeSpaces, " ");
  if (s.startsWith("@")) s = s.slice(1);
  if (windows && !s.includes("\\")) {
    const m = driveLetter.exec(s);
    if (m) s = m[1].toUpperCase() + ":\\" + (m[2] ?? "").replaceAll("/", "\\");
  }
  if (s === "~") {
    s = homedir();
  } else if (s.startsWith("~/") || (windows && s.startsWith("~\\"))) {
    s = path.join(homedir(), s.slice(2));
  } else if (s.startsWith("file://")) {
    s = fileURLToPath(s);
  }
  return path.resolve(root, s);
}

// p with the symbolic links of its longest existing part resolved and the rest appended. A link
// whose target does not exist yet is followed all the same: writing through it would create
// its target.
function resolveLinks(p, depth = 0) {
  if (depth > 40) throw new Error("too many levels of symbolic links");
  const rest = [];
  let head = p;
  for (;;) {
    try {
      return path.join(realpathSync(head), ...rest);
    } catch {
      let link = false;
      try {
        link = lstatSync(head).isSymbolicLink();
      } catch {}
      if (link) {
        const to = path.resolve(path.dirname(head), readlinkSync(head));
        return resolveLinks(path.join(to, ...rest), depth + 1);
      }
      const parent = path.dirname(head);
      if (parent === head) return p;
      rest.unshift(path.basename(head));
      head = parent;
    }
  }
}

// Whether p lies inside the work folder once links are followed.
export function allowed(p) {
  if (!root) return false;
  let rel;
  try {
    rel = path.relative(resolveLinks(path.resolve(root)), resolveLinks(target(p)));
  } catch {
    return false;
  }
  return rel !== ".." && !rel.startsWith(".." + path.sep) && !path.isAbsolute(rel);
}

export default function (api) {
  if (server) pi.registerServer(api, "vantle", server);
  pi.onToolCall(api, (event) => {
    const tool = pi.toolName(event);
    if (tool !== "edit" && tool !== "write") return undefined;
    const input = pi.input(event);
    if (!input || !allowed(input.path)) return pi.block(outsideReason);
    input.path = target(input.path);
    return undefined;
  });
}
)js";

// A JSON literal, which is also an ECMAScript expression of the same value.
std::string literal(const json::Value& v) { return json::Write(v).value_or("null"); }

}  // namespace

std::string piExtension(const MCPServer& entry, std::string_view workDir) {
  // Stays null without a command; the module then reads "const server = null" and registers
  // nothing.
  json::Value server;
  if (!entry.command.empty()) {
    json::Value args = json::Value::Array();
    for (const std::string& a : entry.args) args.Push(a);
    json::Value env = json::Value::Object();
    for (const auto& [k, v] : entry.env) env.Set(k, v);
    server = json::Value::Record();
    server.Set("command", entry.command);
    server.Set("args", args);
    server.Set("env", env);
    server.Set("exposure", "direct");
  }
  std::string out(kHead);
  // An empty folder becomes "", which is false in the script, so allowed refuses every path. The
  // null that literal falls back to has the same effect.
  out += "const root = " + literal(std::string(workDir)) + ";\n";
  out += "const server = " + literal(server) + ";\n";
  out += "const outsideReason = " + literal(std::string(piOutsideReason)) + ";\n";
  // The body uses these constants by name, so renaming one here means renaming it there.
  out += kBody;
  return out;
}

}  // namespace vantle::agent
