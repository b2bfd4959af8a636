// What the Design mode sections of one node share: the layer they show (instances expanded), the
// editor they write through, whose writes are absent while agents design, so every field is
// read-only then; the section frame, the button tables, the header and the page's section.
import { useState, type ReactNode } from "react";
import type { DocNode } from "../document/expand";
import { isMac } from "../util/environment";
import { buildBoolean, type AlignEdge, type BooleanOperation, type Built, type EditContext } from "../editor/builders";
import { ColorField } from "./fields";
import { Icon, type IconName } from "../icons/Icon";
import { layerEdit, updateLayer, type SectionEditor } from "./writes";

export const modKeys = (key: string) => `⌥${isMac() ? "⌘" : "Ctrl"}${key}`;

// One layer as the Design sections show it, with the document's values its fields offer.
export interface SectionLayer {
  id: string;
  node: DocNode; // as shown: an instance expanded
  raw: DocNode | null; // as the document holds it (null for instance paths)
  parent: DocNode | null;
  free: boolean;
  page: DocNode[]; // the page's top-level nodes, which the builders read
  variables: Record<string, unknown> | null;
  textStyles: Record<string, unknown> | null;
  // The open document (absent in views without one): image uploads and previews.
  docId?: string;
  onEditVariables?: () => void;
}

export interface LayerSectionProps {
  layer: SectionLayer;
  editor: SectionEditor;
}

// What the builders read: the layer's page and the editor's boxes.
export const editContextOf = (layer: SectionLayer, editor: SectionEditor): EditContext => ({ page: layer.page, boxOf: editor.boxOf });

export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="insp-section" aria-label={title}>
      <h3>{title}</h3>
      {children}
    </section>
  );
}

export const alignButtons: { edge: AlignEdge; label: string; icon: IconName }[] = [
  { edge: "left", label: "Align left", icon: "align-start-vertical" },
  { edge: "hcentre", label: "Align horizontal centers", icon: "align-center-vertical" },
  { edge: "right", label: "Align right", icon: "align-end-vertical" },
  { edge: "top", label: "Align top", icon: "align-start-horizontal" },
  { edge: "vcentre", label: "Align vertical centers", icon: "align-center-horizontal" },
  { edge: "bottom", label: "Align bottom", icon: "align-end-horizontal" },
];

// Equal gaps between three or more layers, beside the alignment buttons of a multi-selection.
export const distributeButtons: { axis: "x" | "y"; label: string; icon: IconName }[] = [
  { axis: "x", label: "Distribute horizontal spacing", icon: "align-horizontal-distribute-center" },
  { axis: "y", label: "Distribute vertical spacing", icon: "align-vertical-distribute-center" },
];

export const booleanButtons: { op: BooleanOperation; label: string; key: string; icon: IconName }[] = [
  { op: "union", label: "Union", key: "U", icon: "squares-unite" },
  { op: "subtract", label: "Subtract", key: "S", icon: "squares-subtract" },
  { op: "intersect", label: "Intersect", key: "I", icon: "squares-intersect" },
  { op: "exclude", label: "Exclude", key: "E", icon: "squares-exclude" },
];

export function BooleanButtons({ ids, ctx, runBuilt }: { ids: string[]; ctx: EditContext; runBuilt?: (built: Built) => void }) {
  return (
    <div className="insp-row">
      {booleanButtons.map((b) => (
        <button key={b.op} type="button" className="btn ghost" aria-label={b.label} title={`${b.label} (${modKeys(b.key)})`}
          disabled={!runBuilt} onClick={() => runBuilt?.(buildBoolean(ctx, ids, b.op))}><Icon name={b.icon} /></button>
      ))}
    </div>
  );
}

// ---- Header ----

export function NodeHeader({ layer, editor, ancestors, pauseNote }: LayerSectionProps & { ancestors: string[]; pauseNote: string | null }) {
  const { node, id } = layer;
  const edit = layerEdit(editor);
  const [renaming, setRenaming] = useState(false);
  const name = typeof node.name === "string" && node.name !== "" ? node.name : String(node.type ?? id);
  const type = String(node.type ?? "node");
  return (
    <header className="insp-node-header">
      {renaming && edit ? (
        <input aria-label="Layer name" autoFocus defaultValue={name}
          onKeyDown={(e) => {
            if (e.key === "Enter") e.currentTarget.blur();
            if (e.key === "Escape") {
              e.currentTarget.value = name;
              e.currentTarget.blur();
            }
          }}
          onBlur={(e) => {
            setRenaming(false);
            const v = e.currentTarget.value.trim();
            if (v !== "" && v !== name) void updateLayer(edit, layer.id, { name: v });
          }} />
      ) : (
        <strong className="insp-name" title="Double-click to rename" onDoubleClick={() => setRenaming(true)}>{name}</strong>
      )}
      <div className="muted insp-path">{ancestors.length ? `${type} · ${ancestors.join(" / ")}` : type}</div>
      {pauseNote ? <div className="insp-pause" role="note">{pauseNote}</div> : null}
    </header>
  );
}

// ---- Page ----

export const defaultBackground = "#0A0A0C";

export function PageSection({ name, background, pauseNote, onBackground }: {
  name: string;
  background: string | undefined;
  pauseNote: string | null;
  onBackground?: (v: string | null) => void;
}) {
  return (
    <section className="insp-section" aria-label="Page">
      <h3>{name}</h3>
      {pauseNote ? <div className="insp-pause" role="note">{pauseNote}</div> : null}
      <h4>Background</h4>
      <ColorField label="Page background" alpha={false} value={background ?? defaultBackground}
        onCommit={onBackground && ((v) => onBackground(v.slice(0, 7)))} />
      {background ? (
        <button type="button" className="btn ghost" disabled={!onBackground} onClick={() => onBackground?.(null)}>Reset background</button>
      ) : (
        <p className="muted">The editor&apos;s default canvas.</p>
      )}
    </section>
  );
}
