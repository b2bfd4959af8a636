// The "Canvas tools" toolbar: each button sets the canvas tool.
import { useCanvasView, type Tool } from "../stores/canvasView";
import { useCommentsUi } from "../stores/commentsUi";
import { toggleCommenting } from "../comments/CommentPins";

export const toolButtons: { tool: Tool; label: string; key: string }[] = [
  { tool: "select", label: "Select tool", key: "V" },
  { tool: "frame", label: "Frame", key: "F" },
  { tool: "rectangle", label: "Rectangle", key: "R" },
  { tool: "ellipse", label: "Ellipse", key: "O" },
  { tool: "line", label: "Line", key: "L" },
  { tool: "pen", label: "Pen", key: "P" },
  { tool: "text", label: "Text", key: "T" },
  { tool: "hand", label: "Hand tool", key: "H" },
];

const glyphs: Record<Tool, string> = {
  select: "↖", frame: "#", rectangle: "▭", ellipse: "◯", line: "╱", pen: "✒", text: "T", hand: "✋",
};

// Choosing a tool leaves comment mode.
export function chooseTool(tool: Tool): void {
  useCanvasView.getState().setTool(tool);
  if (useCommentsUi.getState().commenting) useCommentsUi.getState().setCommenting(false);
}

export function Toolbar({ onOpenAgents }: { onOpenAgents(): void }) {
  const tool = useCanvasView((s) => s.tool);
  const commenting = useCommentsUi((s) => s.commenting);
  return (
    <div className="canvas-toolbar" role="toolbar" aria-label="Canvas tools">
      {toolButtons.map((b) => (
        <button key={b.tool} className={tool === b.tool && !commenting ? "btn on tool" : "btn ghost tool"} aria-label={b.label}
          title={`${b.label} (${b.key})`} aria-pressed={tool === b.tool && !commenting} onClick={() => chooseTool(b.tool)}>
          {glyphs[b.tool]}
        </button>
      ))}
      <button className={commenting ? "btn on tool" : "btn ghost tool"} aria-label="Comment tool" title="Comment tool (C)"
        aria-pressed={commenting} onClick={toggleCommenting}>💬</button>
      <span className="toolbar-sep" />
      <button className="btn ghost tool" aria-label="Open AI panel" title="Open AI panel" onClick={onOpenAgents}>✦</button>
    </div>
  );
}
