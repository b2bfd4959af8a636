// What a press on the canvas does: the tool, or placing comments. The toolbar's buttons and the
// command keys choose through here, so that choosing one leaves the other.
import { useCanvasView, type Tool } from "./canvasView";
import { useCommentsUi } from "./commentsUi";

// Choosing a tool leaves comment mode.
export function chooseTool(tool: Tool): void {
  useCanvasView.getState().setTool(tool);
  if (useCommentsUi.getState().commenting) useCommentsUi.getState().setCommenting(false);
}

// Turns comment mode on or off; on, the select tool is chosen.
export function toggleCommenting(): void {
  const ui = useCommentsUi.getState();
  if (!ui.commenting) useCanvasView.getState().setTool("select");
  ui.setCommenting(!ui.commenting);
}
