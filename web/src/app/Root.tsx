import { lazy, Suspense } from "react";
import { Outlet, useNavigate } from "react-router";
import { useAction } from "../actions/registry";
import { RootActions } from "./rootActions";
import { useWorkspace } from "../stores/workspace";
import { inDesktop } from "../desktop/bridge";
import { WindowChrome } from "../desktop/WindowChrome";

// Fetched only inside the desktop program; a browser never loads it.
const DesktopRoot = lazy(() => import("./desktop/DesktopRoot"));

// Stays mounted across screens and hosts the actions that work from anywhere.
export function Root() {
  const navigate = useNavigate();
  const setHomeIntent = useWorkspace((s) => s.setHomeIntent);
  useAction("new_project", () => {
    setHomeIntent("new");
    navigate("/");
  });
  useAction("open", () => {
    setHomeIntent("open");
    navigate("/");
  });
  return (
    <>
      <Outlet />
      <WindowChrome />
      <RootActions />
      {inDesktop() ? (
        <Suspense fallback={null}>
          <DesktopRoot />
        </Suspense>
      ) : null}
    </>
  );
}
