// Mounted by the root route inside the desktop program only, for the whole session: the
// opened-documents follower, the menu events, the saver of exported files and the update notice.
import { useEffect, useRef } from "react";
import { actions } from "../actions/registry";
import { useProjectActions } from "../home/projectActions";
import { setFileSaver } from "../export/save";
import { loadDesktop } from "./bridge";
import { desktopSaver } from "./saver";
import { followMenu, followOpenedDocuments } from "./session";
import { UpdateNotice } from "./updates";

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
        () => setFileSaver(null),
      ];
    });
    return () => {
      gone = true;
      for (const s of stop) s();
    };
  }, []);
  return <UpdateNotice />;
}
