// Self-update inside the desktop program: the check (at start and every six hours, never
// retried), the notice of a new version (once per version for this session), and installing it
// followed by a restart. The About page and the notice read the same check and the same install
// state. Imports only the bridge, so a browser loads none of the desktop module through here.
import { useEffect } from "react";
import { useQuery } from "@tanstack/react-query";
import { toast } from "sonner";
import { create } from "zustand";
import { fresh, keys } from "../daemon/cache";
import { inDesktop, loadDesktop } from "./bridge";
import type { UpdateInfo } from "./shell";

export type InstallState =
  | { kind: "idle" }
  | { kind: "installing"; version: string }
  | { kind: "failed"; message: string };

interface UpdateStore {
  install: InstallState;
  // Versions already announced by the notice; kept in memory only, so a new session announces
  // again what this one offered.
  announced: ReadonlySet<string>;
}

export const useUpdateStore = create<UpdateStore>(() => ({ install: { kind: "idle" }, announced: new Set() }));

// True the first time a version is offered in this session; false every later time.
export function announceOnce(version: string): boolean {
  const { announced } = useUpdateStore.getState();
  if (announced.has(version)) return false;
  useUpdateStore.setState({ announced: new Set([...announced, version]) });
  return true;
}

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

// Where the notice and the install's progress appear.
const corner = { position: "top-right" } as const;

// Downloads and installs the offered version, then restarts the program into it. A second call
// while one install runs does nothing. The failure stays on the About page until the next try.
export async function installUpdate(version: string): Promise<void> {
  if (useUpdateStore.getState().install.kind === "installing") return;
  useUpdateStore.setState({ install: { kind: "installing", version } });
  const id = toast.loading(`Installing Vantle ${version}…`, corner);
  try {
    const d = await loadDesktop();
    if (!d) throw new Error("Updates need the desktop app.");
    await d.updater.downloadAndInstall();
    await d.restartApp();
  } catch (err) {
    const message = messageOf(err);
    useUpdateStore.setState({ install: { kind: "failed", message } });
    toast.error(`Update failed: ${message}`, { ...corner, id });
  }
}

// The program's update check as a query: null when this version is the newest. Disabled in a
// browser, which has no updater.
export function useUpdateCheck() {
  return useQuery<UpdateInfo | null>({
    queryKey: keys.updates,
    queryFn: async () => {
      const d = await loadDesktop();
      return d ? d.updater.check() : null;
    },
    enabled: inDesktop(),
    staleTime: fresh.updates,
    refetchInterval: fresh.updates,
    refetchIntervalInBackground: true,
    retry: false,
  });
}

// Mounted for the whole desktop session: runs the check and announces each new version once, in
// a toast at the top right for ten seconds. A failed check is left to the About page.
export function UpdateNotice(): null {
  const version = useUpdateCheck().data?.version;
  useEffect(() => {
    if (!version || !announceOnce(version)) return;
    toast(`Vantle ${version} is available`, {
      ...corner,
      duration: 10_000,
      closeButton: true,
      action: { label: "Install and restart", onClick: () => void installUpdate(version) },
    });
  }, [version]);
  return null;
}

export interface AboutUpdates {
  text: string;
  // The one button: install the offered version, or check again; none where nothing can be
  // checked.
  button: "Install and restart" | "Check for updates" | null;
  busy: boolean;
}

// The program's answer to a check in a build that has no release address or key: a fact of the
// build, not a failure.
export const updatesNotSetUp = "updates are not set up in this build";

// What the About page says, the install's state first, then the check's.
export function aboutUpdates(
  install: InstallState,
  check: { fetching: boolean; error: unknown; checked: boolean; update: UpdateInfo | null | undefined },
): AboutUpdates {
  const offer = check.update?.version;
  const button = offer ? "Install and restart" : "Check for updates";
  if (install.kind === "installing") {
    return { text: `Installing ${install.version}…`, button: "Install and restart", busy: true };
  }
  if (install.kind === "failed") return { text: `Update failed: ${install.message}`, button, busy: check.fetching };
  if (check.fetching) return { text: "Checking…", button: "Check for updates", busy: true };
  if (check.error && messageOf(check.error) === updatesNotSetUp) {
    return { text: "Updates are not set up in this build of Vantle.", button: null, busy: false };
  }
  if (check.error) return { text: `Could not check: ${messageOf(check.error)}`, button: "Check for updates", busy: false };
  if (offer) return { text: `Vantle ${offer} is available.`, button, busy: false };
  if (check.checked) return { text: "Vantle is up to date.", button, busy: false };
  return { text: "Checked when Vantle opens and every few hours.", button, busy: false };
}
