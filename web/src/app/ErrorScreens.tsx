import { Link, useRouteError } from "react-router";
import { WindowChrome } from "../desktop/WindowChrome";

export function NotFoundScreen() {
  return (
    <div className="screen-message">
      <p>
        Page not found. <Link to="/">Return Home</Link>
      </p>
    </div>
  );
}

export function ProjectNotFoundScreen() {
  return (
    <div className="screen-message">
      <h1>Project not found</h1>
      <p className="muted">This link does not point to a Vantle project.</p>
      <Link className="btn" to="/">
        Return to workspace
      </Link>
    </div>
  );
}

export function CrashScreen() {
  const error = useRouteError();
  const message = error instanceof Error && error.message ? error.message : "Unexpected application error.";
  return (
    <div className="screen-message">
      {/* In place of the root, which holds the window's controls elsewhere. */}
      <WindowChrome />
      <h1>Something went wrong</h1>
      <p className="muted">{message}</p>
      <a className="btn" href="#/">
        Return to workspace
      </a>
    </div>
  );
}
