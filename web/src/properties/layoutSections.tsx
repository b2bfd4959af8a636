// "Layout", "Constraints" and "Auto layout" of one node: position, size and sizing, rotation and
// opacity, how it follows its parent's resizing, and the auto layout it gives its children.
import { childUpdatesForSize } from "../canvas/manipulate/constraints";
import { isAbsolute, layoutOf } from "../editor/placement";
import { buildAlign } from "../editor/builders";
import { toast } from "sonner";
import { NumberField, SelectField, TextField } from "./fields";
import { boxText, constraintsOf, constraintsWrite, num, parsePadding, pinConstraint, type Pin } from "./model";
import { sizeWrite, sizingOf, sizingOptions, sizingWrite, type Axis, type Sizing } from "../editor/sizing";
import { Section, alignButtons, editContextOf, type LayerSectionProps } from "./sections";
import { builtRunner, commitOf, layerEdit, updateLayer } from "./writes";
import { Icon, type IconName } from "../icons/Icon";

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

