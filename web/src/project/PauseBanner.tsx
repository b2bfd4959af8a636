// The banner over the canvas while agents design: who, and a Stop for their runs.
import { useState } from "react";
import type { AgentIdentity } from "../agents/model";
import { useEditor, usePause } from "../editor/context";

export function PauseBanner({ identify }: { identify(actor: string): AgentIdentity }) {
  const editor = useEditor();
  const pause = usePause();
  if (!pause) return null;
  return (
    <div className="pause-banner" role="status">
      <span className="pause-dot" style={{ background: identify(pause.sessions[0] ?? "").color }} />
      <span>{pause.designing} · editing is paused</span>
      <StopButton onStop={() => editor.editing.stopAgents()} />
    </div>
  );
}

function StopButton({ onStop }: { onStop: () => Promise<void> }) {
  const [busy, setBusy] = useState(false);
  return (
    <button className="btn" disabled={busy} onClick={() => { setBusy(true); void onStop().finally(() => setBusy(false)); }}>
      {busy ? "Stopping…" : "Stop"}
    </button>
  );
}
