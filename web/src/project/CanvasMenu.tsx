// The canvas's context menu: zoom, the selection's page, its HTML and its id.
import { useState, type ReactNode } from "react";
import { ContextMenu } from "radix-ui";
import { toast } from "sonner";
import { actions } from "../actions/registry";
import { selectionOf, useCanvasView } from "../stores/canvasView";
import { canvasGeometry } from "../canvas/geometry";
import type { EditOp, EditResult } from "../daemon/types";
import type { PageInfo } from "./pages";
import { copyHtml, htmlFormatLabel, type HtmlFormat } from "./files";
import { keyLabel } from "./shortcuts";
import { Icon } from "../icons/Icon";

export interface CanvasMenuProps {
  docId: string;
  pages: PageInfo[];
  currentPage: string | null;
  paused: boolean;
  editDocument(ops: EditOp[]): Promise<EditResult | undefined>;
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

export function CanvasMenu({ docId, pages, currentPage, paused, editDocument, onOpenPage, onShowLayers, onAskAgent, children }: CanvasMenuProps) {
  // Opening re-reads the boxes, which arrive with the renders and not with the selection.
  const [, reopened] = useState(0);
  const primary = useCanvasView((s) => s.selectedId);
  const selectedIds = useCanvasView((s) => s.selectedIds);
  const selection = selectionOf({ selectedId: primary, selectedIds });
  const hasBox = primary !== null && canvasGeometry.current?.boxOf(primary) !== undefined;
  const movable = selection.length > 0 && selection.every((id) => !id.includes("/")) && !paused;
  const others = pages.filter((p) => p.id !== currentPage && p.node !== null);

  const move = async (page: PageInfo) => {
    const result = await editDocument(moveToPageOps(selection, page.id));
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
          <Item label="Zoom to fit" keys="Shift 1" onSelect={() => actions.run("zoom_fit")} />
          <Item label="Zoom to selection" keys="Shift Mod 2" disabled={!hasBox} onSelect={() => actions.run("zoom_selection")} />
          <Item label="Zoom to 100%" keys="Mod 0" onSelect={() => actions.run("zoom_reset")} />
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
                <Item label={htmlFormatLabel["html-tailwind"]} keys="Alt Mod C" onSelect={() => copyAs("html-tailwind")} />
              </ContextMenu.SubContent>
            </ContextMenu.Portal>
          </ContextMenu.Sub>
          <Item label="Copy layer ID" disabled={primary === null} onSelect={() => void copyId()} />
          <Item label="Deselect" keys="Esc" disabled={selection.length === 0} onSelect={() => useCanvasView.getState().select(null)} />
          <ContextMenu.Separator className="menu-sep" />
          <Item label="Undo" keys="Mod Z" onSelect={() => actions.run("undo")} />
          <Item label="Redo" keys="Shift Mod Z" onSelect={() => actions.run("redo")} />
        </ContextMenu.Content>
      </ContextMenu.Portal>
    </ContextMenu.Root>
  );
}
