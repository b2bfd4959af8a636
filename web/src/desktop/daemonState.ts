// Whether the desktop program's daemon has ended by itself. The program says so with the event
// "daemon-ended", and answers "app:daemon_running" for a page that loads after it happened.
// Nothing the page asks of the daemon can succeed until the program restarts, which starts a
// fresh daemon. Imports only the bridge, so a browser loads no desktop module through here.
import { create } from "zustand";
import { closeConnection } from "../daemon/connection";
import { setUnreachableText } from "../daemon/request";
import { withDesktop } from "./bridge";

export const useDaemonState = create<{ ended: boolean }>(() => ({ ended: false }));

// What a failed call says once the daemon has ended.
export const daemonEndedText = "Vantle's background service has stopped. Restart Vantle to keep working.";

export function markDaemonEnded(): void {
  if (useDaemonState.getState().ended) return;
  useDaemonState.setState({ ended: true });
  setUnreachableText(daemonEndedText);
  closeConnection();
}

// Starts the program again: a new daemon with a new token, and this page is not reused.
export async function restartVantle(): Promise<void> {
  await withDesktop((d) => d.restartApp());
}
