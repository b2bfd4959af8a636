// Mounted by the root route inside the desktop program only, for the whole session: the
// opened-documents follower and the menu events.
import { useEffect, useRef } from "react";
import { actions } from "../actions/registry";
import { useProjectActions } from "../home/projectActions";
import { loadDesktop } from "./bridge";
import { followMenu, followOpenedDocuments } from "./session";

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
      stop = [followMenu(d, actions), followOpenedDocuments(d, (path) => openPath.current(path))];
    });
    return () => {
      gone = true;
      for (const s of stop) s();
    };
  }, []);
  return null;
}
