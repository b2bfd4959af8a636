// What the Design mode sections of one node share: the layer they show (instances expanded), the
// editor they write through, whose writes are absent while agents design, so every field is
// read-only then; the section frame, the button tables, the header and the page's section. Then
// "Layout", "Constraints" and "Auto layout": position, size and sizing, rotation and opacity, how
// the node follows its parent's resizing, and the auto layout it gives its children.
import { useState, type ReactNode } from "react";
import { toast } from "sonner";
import { childUpdatesForSize } from "../canvas/manipulate/constraints";
import type { DocNode } from "../document/expand";
import { isMac } from "../util/environment";
import { buildAlign, buildBoolean, type AlignEdge, type BooleanOperation, type Built, type EditContext } from "../editor/builders";
import { isAbsolute, layoutOf } from "../editor/placement";
import { sizeWrite, sizingOf, sizingOptions, sizingWrite, type Axis, type Sizing } from "../editor/sizing";
import { ColorField, NumberField, SelectField, TextField } from "./fields";
import { boxText, constraintsOf, constraintsWrite, num, parsePadding, pinConstraint, type Pin } from "./model";
import { Icon, type IconName } from "../icons/Icon";
import { builtRunner, commitOf, layerEdit, updateLayer, type SectionEditor } from "./writes";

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

const noBox = { x: 0, y: 0, width: 0, height: 0 };
const axisName = { width: "width", height: "height" } as const;

export function LayoutSection({ layer, editor }: LayerSectionProps) {
  const { node, free, parent } = layer;
  const edit = layerEdit(editor);
  const runBuilt = builtRunner(editor);
  const ctx = editContextOf(layer, editor);
  const box = editor.boxOf(layer.id);
  const parentBox = parent ? editor.boxOf(parent.id) : noBox;
  const inFlow = !!parent && layoutOf(parent) !== null && !isAbsolute(node);
  const options = sizingOptions(node, inFlow);
  const relX = box ? box.x - (parentBox?.x ?? 0) : null;
  const relY = box ? box.y - (parentBox?.y ?? 0) : null;
  // The document's own number first: it is what the reloaded content says, while render boxes
  // may still be on their way.
  const size = (axis: Axis) => num(node[axis]) ?? box?.[axis] ?? 0;
  const other = (axis: Axis): Axis => (axis === "width" ? "height" : "width");

  const commitSize = (axis: Axis, v: number) => {
    const props = sizeWrite(node, axis, v, size(other(axis)));
    const next = Math.max(1, v);
    const extra = layer.raw && box ? childUpdatesForSize(layer.raw, box, { ...box, [axis]: next }, ctx.boxOf) : [];
    if (node.type === "boolean") {
      delete props.width;
      delete props.height;
      if (Object.keys(props).length === 0) return void edit?.(extra);
    }
    void updateLayer(edit, layer.id, props, extra);
  };
  const sizingSelect = (axis: Axis) => {
    if (!options) return null;
    const name = axisName[axis];
    return (
      <SelectField<Sizing> label={axis === "width" ? "Width sizing" : "Height sizing"} value={sizingOf(node, axis)}
        options={options.map((m) => ({ value: m, label: `${m} ${name}` }))}
        onCommit={commitOf(edit, (m: Sizing) => void updateLayer(edit, layer.id, sizingWrite(node, axis, m, size(axis), size(other(axis)))))} />
    );
  };
  return (
    <Section title="Layout">
      {free && parent && parentBox && box ? (
        <div className="insp-row">
          {alignButtons.map((a) => (
            <button key={a.edge} type="button" className="btn ghost" aria-label={a.label} title={a.label} disabled={!runBuilt}
              onClick={() => runBuilt?.(buildAlign(ctx, [layer.id], a.edge))}><Icon name={a.icon} /></button>
          ))}
        </div>
      ) : null}
      <div className="insp-grid">
        <NumberField label="X" value={free ? (num(node.x) ?? relX) : relX} onCommit={free ? commitOf(edit, (v: number) => void updateLayer(edit, layer.id, { x: v })) : undefined} />
        <NumberField label="Y" value={free ? (num(node.y) ?? relY) : relY} onCommit={free ? commitOf(edit, (v: number) => void updateLayer(edit, layer.id, { y: v })) : undefined} />
        <NumberField label="W" min={1} value={num(node.width) ?? box?.width ?? null} onCommit={commitOf(edit, (v: number) => commitSize("width", v))} />
        <NumberField label="H" min={1} value={num(node.height) ?? box?.height ?? null} onCommit={commitOf(edit, (v: number) => commitSize("height", v))} />
      </div>
      {options ? <div className="insp-grid">{sizingSelect("width")}{sizingSelect("height")}</div> : null}
      <div className="insp-grid">
        <NumberField label="Rotation" icon={<Icon name="rotate-cw" size={12} />} value={num(node.rotation) ?? 0} onCommit={commitOf(edit, (v: number) => void updateLayer(edit, layer.id, { rotation: v }))} />
        <NumberField label="Opacity" icon={<Icon name="blend" size={12} />} min={0} max={100} precision={0} value={Math.round((num(node.opacity) ?? 1) * 100)}
          onCommit={commitOf(edit, (v: number) => void updateLayer(edit, layer.id, { opacity: v / 100 }))} />
      </div>
    </Section>
  );
}

// ---- Constraints ----

const horizontalOptions = [
  { value: "left", label: "Left" }, { value: "right", label: "Right" }, { value: "left_right", label: "Left & right" },
  { value: "center", label: "Center" }, { value: "scale", label: "Scale" },
];
const verticalOptions = [
  { value: "top", label: "Top" }, { value: "bottom", label: "Bottom" }, { value: "top_bottom", label: "Top & bottom" },
  { value: "center", label: "Center" }, { value: "scale", label: "Scale" },
];
const pins: { side: Pin; label: string; icon: IconName }[] = [
  { side: "top", label: "Pin top", icon: "arrow-up-to-line" },
  { side: "bottom", label: "Pin bottom", icon: "arrow-down-to-line" },
  { side: "left", label: "Pin left", icon: "arrow-left-to-line" },
  { side: "right", label: "Pin right", icon: "arrow-right-to-line" },
];

export function ConstraintsSection({ layer, editor }: LayerSectionProps) {
  const edit = layerEdit(editor);
  const c = constraintsOf(layer.node);
  const write = (next: typeof c) => void updateLayer(edit, layer.id, constraintsWrite(next));
  return (
    <Section title="Constraints">
      <div className="insp-grid">
        <SelectField label="Horizontal constraint" value={c.horizontal} options={horizontalOptions}
          onCommit={commitOf(edit, (v: string) => write({ ...c, horizontal: v }))} />
        <SelectField label="Vertical constraint" value={c.vertical} options={verticalOptions}
          onCommit={commitOf(edit, (v: string) => write({ ...c, vertical: v }))} />
      </div>
      <div className="insp-row">
        {pins.map((p) => (
          <button key={p.side} type="button" className="btn ghost" aria-label={p.label} title={p.label} disabled={!edit}
            onClick={(e) => write(pinConstraint(c, p.side, e.shiftKey))}><Icon name={p.icon} /></button>
        ))}
        <button type="button" className="btn ghost" aria-label="Center horizontally" title="Center horizontally" disabled={!edit}
          onClick={() => write({ ...c, horizontal: "center" })}><Icon name="move-horizontal" /></button>
        <button type="button" className="btn ghost" aria-label="Center vertically" title="Center vertically" disabled={!edit}
          onClick={() => write({ ...c, vertical: "center" })}><Icon name="move-vertical" /></button>
      </div>
    </Section>
  );
}

// ---- Auto layout ----

const directionOptions = [
  { value: "none", label: "Free (no auto layout)" }, { value: "horizontal", label: "Horizontal" }, { value: "vertical", label: "Vertical" },
];
const distributeOptions = [
  { value: "start", label: "Main: start" }, { value: "center", label: "Main: center" }, { value: "end", label: "Main: end" },
  { value: "space_between", label: "Main: space between" }, { value: "space_around", label: "Main: space around" },
];
const alignItemsOptions = [
  { value: "start", label: "Cross: start" }, { value: "center", label: "Cross: center" }, { value: "end", label: "Cross: end" },
];

export function AutoLayoutSection({ layer, editor }: LayerSectionProps) {
  const edit = layerEdit(editor);
  const { node } = layer;
  const direction = layoutOf(node) ?? "none";
  const str = (v: unknown, d: string) => (typeof v === "string" ? v : d);
  return (
    <Section title="Auto layout">
      <SelectField label="Auto layout direction" value={direction} options={directionOptions}
        onCommit={commitOf(edit, (v: string) => void updateLayer(edit, layer.id, { layout: v }))} />
      {direction !== "none" ? (
        <>
          <div className="insp-grid">
            <NumberField label="Gap" min={0} value={num(node.gap) ?? 0} onCommit={commitOf(edit, (v: number) => void updateLayer(edit, layer.id, { gap: v }))} />
            <TextField label="Padding" icon="Pad" value={boxText(node.padding ?? 0)} onCommit={commitOf(edit, (text: string) => {
              const p = parsePadding(text);
              if (!p.ok) return void toast.error(p.message);
              void updateLayer(edit, layer.id, { padding: p.value });
            })} />
          </div>
          <SelectField label="Distribute" value={str(node.justifyContent, "start")} options={distributeOptions}
            onCommit={commitOf(edit, (v: string) => void updateLayer(edit, layer.id, { justifyContent: v }))} />
          <SelectField label="Align items" value={str(node.alignItems, "start")} options={alignItemsOptions}
            onCommit={commitOf(edit, (v: string) => void updateLayer(edit, layer.id, { alignItems: v }))} />
        </>
      ) : null}
    </Section>
  );
}

