// What the page does for the desktop program for the whole session: it takes the documents the
// program queued (at start and on every "open-documents") and runs the program's "menu" actions.
import type { ActionName, ActionRegistry } from "../../actions/registry";
import type { Desktop } from "../../desktop/shell";

// Takes the queued documents now and after every "open-documents", opening each path in the
// order given; one take finishes (its documents opened) before the next begins. A failing take
// is ignored: the documents stay queued in the program for the next one. open reports its own
// failures. Returns the function that stops following.
export function followOpenedDocuments(d: Desktop, open: (path: string) => Promise<void>): () => void {
  let stopped = false;
  let chain: Promise<void> = Promise.resolve();
  const take = () => {
    chain = chain.then(async () => {
      if (stopped) return;
      let paths: string[];
      try {
        paths = await d.takeOpenedDocuments();
      } catch {
        return;
      }
      for (const path of paths) {
        try {
          await open(path);
        } catch (err) {
          console.error(err);
        }
      }
    });
  };
  const unlisten = d.listen("open-documents", take);
  take();
  return () => {
    stopped = true;
    unlisten();
  };
}

// Runs each "menu" event's action through the registry (its newest handler).
export function followMenu(d: Desktop, registry: ActionRegistry): () => void {
  return d.listen("menu", (name) => {
    if (typeof name === "string" && name !== "") registry.run(name as ActionName);
  });
}

// Calls ended once the program says that its daemon has ended: at once when it already has, or
// when the event "daemon-ended" comes. A failed question counts as running.
export function followDaemon(d: Desktop, ended: () => void): () => void {
  let stopped = false;
  const unlisten = d.listen("daemon-ended", () => {
    if (!stopped) ended();
  });
  d.daemonRunning().then(
    (running) => {
      if (!running && !stopped) ended();
    },
    () => undefined,
  );
  return () => {
    stopped = true;
    unlisten();
  };
}
