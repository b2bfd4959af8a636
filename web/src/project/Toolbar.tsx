// The "Canvas tools" toolbar: each button sets the canvas tool. The keys in the tooltips are the
// command table's.
import { useCanvasView, type Tool } from "../stores/canvasView";
import { useCommentsUi } from "../stores/commentsUi";
import { chooseTool, toggleCommenting } from "../stores/toolChoice";
import { command, toolLetter } from "../commands/shortcuts";
import { Icon, type IconName } from "../icons/Icon";

export const toolButtons: { tool: Tool; label: string }[] = [
  { tool: "select", label: "Select tool" },
  { tool: "frame", label: "Frame" },
  { tool: "rectangle", label: "Rectangle" },
  { tool: "ellipse", label: "Ellipse" },
  { tool: "line", label: "Line" },
  { tool: "pen", label: "Pen" },
  { tool: "text", label: "Text" },
  { tool: "hand", label: "Hand tool" },
];

const commentKeys = command("comment_tool").keys;

const icons: Record<Tool, IconName> = {
  select: "mouse-pointer-2", frame: "frame", rectangle: "square", ellipse: "circle", line: "slash", pen: "pen-tool", text: "type", hand: "hand",
};

export function Toolbar({ onOpenAgents }: { onOpenAgents(): void }) {
  const tool = useCanvasView((s) => s.tool);
  const commenting = useCommentsUi((s) => s.commenting);
  return (
    <div className="canvas-toolbar" role="toolbar" aria-label="Canvas tools">
      {toolButtons.map((b) => (
        <button key={b.tool} className={tool === b.tool && !commenting ? "btn on tool" : "btn ghost tool"} aria-label={b.label}
          title={`${b.label} (${toolLetter(b.tool)})`} aria-pressed={tool === b.tool && !commenting} onClick={() => chooseTool(b.tool)}>
          <Icon name={icons[b.tool]} />
        </button>
      ))}
      <button className={commenting ? "btn on tool" : "btn ghost tool"} aria-label="Comment tool" title={`Comment tool (${commentKeys})`}
        aria-pressed={commenting} onClick={toggleCommenting}><Icon name="message-circle" /></button>
      <span className="toolbar-sep" />
      <button className="btn ghost tool" aria-label="Open AI panel" title="Open AI panel" onClick={onOpenAgents}><Icon name="sparkles" /></button>
    </div>
  );
}
