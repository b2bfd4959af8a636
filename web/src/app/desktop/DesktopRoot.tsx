// Mounted by the root route inside the desktop program only, for the whole session: the
// opened-documents follower, the menu events, the saver of exported files, the update notice, and
// the notice that the daemon has ended.
import { useEffect, useRef } from "react";
import { toast } from "sonner";
import { actions } from "../../actions/registry";
import { useProjectActions } from "../../home/projectActions";
import { setFileSaver } from "../../export/save";
import { loadDesktop } from "../../desktop/bridge";
import { desktopSaver } from "./saver";
import { markDaemonEnded, restartVantle, useDaemonState } from "../../desktop/daemonState";
import { followDaemon, followMenu, followOpenedDocuments } from "./session";
import { UpdateNotice } from "../../desktop/updates";

// Shown on every screen once the daemon has ended: nothing works until the program restarts.
function DaemonEndedNotice() {
  const ended = useDaemonState((s) => s.ended);
  if (!ended) return null;
  return (
    <div className="daemon-ended" role="alert">
      <p>
        <strong>Vantle needs to restart.</strong> Its background service stopped, so projects cannot be opened,
        changed or saved until Vantle restarts.
      </p>
      <button type="button" className="btn primary" onClick={() => void restartVantle().catch((err) => console.error("restart", err))}>
        Restart Vantle
      </button>
    </div>
  );
}

export const reloadedTitle = "This window was reloaded after it stopped working";
export const reloadedText = (reason: string) => `Its page stopped (${reason}). Your open projects are as you left them.`;

export default function DesktopRoot() {
  const projectActions = useProjectActions();
  // The newest render's navigate: the follower outlives renders.
  const openPath = useRef(projectActions.openPath);
  openPath.current = projectActions.openPath;

  useEffect(() => {
    let stop: Array<() => void> = [];
    let gone = false;
    void loadDesktop().then((d) => {
      if (!d || gone) return;
      setFileSaver(desktopSaver(d));
      stop = [
        followMenu(d, actions),
        followOpenedDocuments(d, (path) => openPath.current(path)),
        followDaemon(d, markDaemonEnded),
        () => setFileSaver(null),
      ];
      // A page the program loaded again after its web process ended says so, once.
      d.pageReloaded().then(
        (reason) => {
          if (reason && !gone) toast.warning(reloadedTitle, { description: reloadedText(reason), duration: 15_000 });
        },
        () => undefined,
      );
    });
    return () => {
      gone = true;
      for (const s of stop) s();
    };
  }, []);
  return (
    <>
      <UpdateNotice />
      <DaemonEndedNotice />
    </>
  );
}
