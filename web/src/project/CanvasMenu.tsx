// The canvas's context menu: zoom, the selection's page, its HTML and its id.
import { useState, type ReactNode } from "react";
import { ContextMenu } from "radix-ui";
import { toast } from "sonner";
import { actions } from "../actions/registry";
import { useEditor, usePause, usePrimary, useSelectedIds } from "../editor/context";
import type { EditOp } from "../daemon/types";
import type { PageInfo } from "../document/pages";
import { copyHtml, htmlFormatLabel, type HtmlFormat } from "../export/files";
import { keyLabel } from "../commands/labels";
import { command } from "../commands/shortcuts";

const zoomFit = command("zoom_fit");
const zoomSelection = command("zoom_selection");
const zoomReset = command("zoom_reset");
const copyHtmlKeys = command("copy_html").keys;
const deselect = command("deselect");
const undo = command("undo");
const redo = command("redo");
import { Icon } from "../icons/Icon";

export interface CanvasMenuProps {
  docId: string;
  pages: PageInfo[];
  currentPage: string | null;
  onOpenPage(id: string): void;
  onShowLayers(): void;
  // Opens the Agents tab; the composer's mention already follows the selection.
  onAskAgent?: () => void;
  children: ReactNode;
}

function Item({ label, keys, disabled, onSelect }: { label: string; keys?: string; disabled?: boolean; onSelect(): void }) {
  return (
    <ContextMenu.Item className="menu-item menu-row" disabled={disabled} onSelect={onSelect}>
      <span className="menu-label">{label}</span>
      {keys ? <span className="menu-keys">{keyLabel(keys)}</span> : null}
    </ContextMenu.Item>
  );
}

// Moving layers to another page: one "move" per layer to the page node.
export function moveToPageOps(ids: string[], page: string): EditOp[] {
  return ids.map((id) => ({ op: "move", id, parent: page }));
}

export function CanvasMenu({ docId, pages, currentPage, onOpenPage, onShowLayers, onAskAgent, children }: CanvasMenuProps) {
  // Opening re-reads the boxes, which arrive with the renders and not with the selection.
  const [, reopened] = useState(0);
  const editor = useEditor();
  const selection = useSelectedIds();
  const primary = usePrimary();
  const paused = usePause() !== null;
  const hasBox = primary !== null && editor.boxOf(primary) !== undefined;
  const movable = selection.length > 0 && selection.every((id) => !id.includes("/")) && !paused;
  const others = pages.filter((p) => p.id !== currentPage && p.node !== null);

  const move = async (page: PageInfo) => {
    const result = await editor.edit(moveToPageOps(selection, page.id));
    if (!result) return;
    toast(`Moved to ${page.name}`, { action: { label: "Open", onClick: () => onOpenPage(page.id) } });
  };

  const copyId = async () => {
    if (!primary) return;
    try {
      await navigator.clipboard.writeText(primary);
      toast.success("Layer ID copied");
    } catch (err) {
      toast.error((err as Error).message);
    }
  };

  const copyAs = (format: HtmlFormat) => void copyHtml(docId, selection, format);

  return (
    <ContextMenu.Root onOpenChange={(open) => open && reopened((n) => n + 1)}>
      <ContextMenu.Trigger asChild>{children}</ContextMenu.Trigger>
      <ContextMenu.Portal>
        <ContextMenu.Content className="menu" data-testid="canvas-menu">
          <Item label={zoomFit.label} keys={zoomFit.keys} onSelect={() => actions.run("zoom_fit")} />
          <Item label={zoomSelection.label} keys={zoomSelection.keys} disabled={!hasBox} onSelect={() => actions.run("zoom_selection")} />
          <Item label={zoomReset.label} keys={zoomReset.keys} onSelect={() => actions.run("zoom_reset")} />
          <ContextMenu.Separator className="menu-sep" />
          {onAskAgent ? <Item label="Ask agent about selection" disabled={selection.length === 0} onSelect={onAskAgent} /> : null}
          <Item label="Show in Layers" disabled={selection.length === 0} onSelect={onShowLayers} />
          {pages.length > 1 ? (
            <ContextMenu.Sub>
              <ContextMenu.SubTrigger className="menu-item menu-row" disabled={!movable || others.length === 0}>
                <span className="menu-label">Move to page</span>
                <span className="menu-keys"><Icon name="chevron-right" size={12} /></span>
              </ContextMenu.SubTrigger>
              <ContextMenu.Portal>
                <ContextMenu.SubContent className="menu">
                  {others.map((p) => (
                    <ContextMenu.Item key={p.id} className="menu-item" onSelect={() => void move(p)}>{p.name}</ContextMenu.Item>
                  ))}
                </ContextMenu.SubContent>
              </ContextMenu.Portal>
            </ContextMenu.Sub>
          ) : null}
          <ContextMenu.Sub>
            <ContextMenu.SubTrigger className="menu-item menu-row" disabled={selection.length === 0}>
              <span className="menu-label">Copy as</span>
              <span className="menu-keys"><Icon name="chevron-right" size={12} /></span>
            </ContextMenu.SubTrigger>
            <ContextMenu.Portal>
              <ContextMenu.SubContent className="menu">
                <Item label={htmlFormatLabel["html-css"]} onSelect={() => copyAs("html-css")} />
                <Item label={htmlFormatLabel["html-tailwind"]} keys={copyHtmlKeys} onSelect={() => copyAs("html-tailwind")} />
              </ContextMenu.SubContent>
            </ContextMenu.Portal>
          </ContextMenu.Sub>
          <Item label="Copy layer ID" disabled={primary === null} onSelect={() => void copyId()} />
          <Item label={deselect.label} keys={deselect.keys} disabled={selection.length === 0} onSelect={() => editor.selection.select(null)} />
          <ContextMenu.Separator className="menu-sep" />
          <Item label={undo.label} keys={undo.keys} onSelect={() => actions.run("undo")} />
          <Item label={redo.label} keys={redo.keys} onSelect={() => actions.run("redo")} />
        </ContextMenu.Content>
      </ContextMenu.Portal>
    </ContextMenu.Root>
  );
}
