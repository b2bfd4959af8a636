// What the page knows about where it runs. macOS is told by the user agent; the desktop shell
// by its bridge (see desktop/bridge).

function userAgent(): string {
  return typeof navigator === "undefined" ? "" : navigator.userAgent;
}

export function isMac(ua: string = userAgent()): boolean {
  return /Mac|iPhone|iPad/.test(ua);
}

// The system named in feedback mails.
export function systemName(ua: string = userAgent()): "macOS" | "Windows" | "Linux" {
  if (isMac(ua)) return "macOS";
  if (/Windows/.test(ua)) return "Windows";
  return "Linux";
}

// How interface texts name the machine: "this Mac" would be wrong on the Linux the daemon runs on.
export function thisDevice(ua: string = userAgent()): string {
  return isMac(ua) ? "this Mac" : "this computer";
}
