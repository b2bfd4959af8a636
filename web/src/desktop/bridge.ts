// Seam to the desktop shell. The page runs inside the shell's window only when the shell's
// command channel is present; the commands themselves come with the desktop integration.
export interface DesktopBridge {
  pickDocument(): Promise<string | null>;
}

let bridge: DesktopBridge | null = null;

export function desktop(): DesktopBridge | null {
  return bridge;
}

export function setDesktopBridge(b: DesktopBridge | null): void {
  bridge = b;
}
