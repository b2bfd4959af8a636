// The free modifier of a drag (drop into any frame, whatever its size): Meta, and where the
// shortcut key is Control (not macOS) also Control, since desktops there keep Meta for themselves.
export function freeHeld(e: { metaKey: boolean; ctrlKey: boolean }, mac: boolean): boolean {
  return e.metaKey || (!mac && e.ctrlKey);
}
