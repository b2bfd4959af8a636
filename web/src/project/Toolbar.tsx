// The "Canvas tools" toolbar: each button sets the canvas tool.
import { useCanvasView, type Tool } from "../stores/canvasView";
import { useCommentsUi } from "../stores/commentsUi";
import { toggleCommenting } from "../comments/CommentPins";
import { Icon, type IconName } from "../icons/Icon";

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

const icons: Record<Tool, IconName> = {
  select: "mouse-pointer-2", frame: "frame", rectangle: "square", ellipse: "circle", line: "slash", pen: "pen-tool", text: "type", hand: "hand",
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
          <Icon name={icons[b.tool]} />
        </button>
      ))}
      <button className={commenting ? "btn on tool" : "btn ghost tool"} aria-label="Comment tool" title="Comment tool (C)"
        aria-pressed={commenting} onClick={toggleCommenting}><Icon name="message-circle" /></button>
      <span className="toolbar-sep" />
      <button className="btn ghost tool" aria-label="Open AI panel" title="Open AI panel" onClick={onOpenAgents}><Icon name="sparkles" /></button>
    </div>
  );
}
