// The Design mode sections of one node. Each takes the node as shown (instances expanded) and a
// `Commit` that is absent while paused, so every field is read-only then.
import { useState, type ReactNode } from "react";
import { toast } from "sonner";
import type { EditOp } from "../daemon/types";
import type { DocNode } from "../document/expand";
import { isMac } from "../actions/environment";
import { childUpdatesForSize } from "../canvas/manipulate/constraints";
import { isAbsolute, layoutOf } from "../canvas/manipulate/placement";
import { effectiveTextValue } from "../canvas/tools/textValues";
import type { Rect } from "../canvas/viewport";
import { buildAlign, buildBoolean, type AlignEdge, type BooleanOperation, type Built } from "../editing/builders";
import { ColorField, IconRadio, NumberField, SelectField, TextField } from "./fields";
import {
  boxText, chooseStyleWrite, constraintsOf, constraintsWrite, createStyleOps, detachStyleWrite, fontChangeWrite, num,
  parsePadding, parseRadius, pinConstraint, sizeWrite, sizingOf, sizingOptions, sizingWrite, type Axis, type Pin,
  type Props, type Sizing,
} from "./model";
import type { EditContext } from "../editing/builders";
import { Icon, type IconName } from "../icons/Icon";

export const modKeys = (key: string) => `⌥${isMac() ? "⌘" : "Ctrl"}${key}`;

export interface NodeEnv {
  id: string;
  node: DocNode; // as shown: an instance expanded
  raw: DocNode | null; // as the document holds it (null for instance paths)
  parent: DocNode | null;
  free: boolean;
  box: Rect | undefined;
  parentBox: Rect | undefined;
  ctx: EditContext;
  variables: Record<string, unknown> | null;
  textStyles: Record<string, unknown> | null;
  // Absent while paused.
  edit?: (ops: EditOp[]) => Promise<boolean>;
  runBuilt?: (built: Built) => void;
  // The open document (absent in views without one): image uploads and previews.
  docId?: string;
  assetAddress: (url: string) => string;
  onEditVariables?: () => void;
}

export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="insp-section" aria-label={title}>
      <h3>{title}</h3>
      {children}
    </section>
  );
}

const update = (env: NodeEnv, props: Props, extra: EditOp[] = []) => env.edit?.([{ op: "update", id: env.id, props }, ...extra]);
const commitOf = <T,>(env: NodeEnv, fn: (v: T) => void): ((v: T) => void) | undefined => (env.edit ? fn : undefined);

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

export function BooleanButtons({ ids, env }: { ids: string[]; env: Pick<NodeEnv, "ctx" | "runBuilt"> }) {
  return (
    <div className="insp-row">
      {booleanButtons.map((b) => (
        <button key={b.op} type="button" className="btn ghost" aria-label={b.label} title={`${b.label} (${modKeys(b.key)})`}
          disabled={!env.runBuilt} onClick={() => env.runBuilt?.(buildBoolean(env.ctx, ids, b.op))}><Icon name={b.icon} /></button>
      ))}
    </div>
  );
}

// ---- Layout ----

const axisName = { width: "width", height: "height" } as const;

export function LayoutSection({ env }: { env: NodeEnv }) {
  const { node, box, parentBox, free, parent } = env;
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
    const extra = env.raw && box ? childUpdatesForSize(env.raw, box, { ...box, [axis]: next }, env.ctx.boxOf) : [];
    if (node.type === "boolean") {
      delete props.width;
      delete props.height;
      if (Object.keys(props).length === 0) return void env.edit?.(extra);
    }
    void update(env, props, extra);
  };
  const sizingSelect = (axis: Axis) => {
    if (!options) return null;
    const name = axisName[axis];
    return (
      <SelectField<Sizing> label={axis === "width" ? "Width sizing" : "Height sizing"} value={sizingOf(node, axis)}
        options={options.map((m) => ({ value: m, label: `${m} ${name}` }))}
        onCommit={commitOf(env, (m: Sizing) => void update(env, sizingWrite(node, axis, m, size(axis), size(other(axis)))))} />
    );
  };
  return (
    <Section title="Layout">
      {free && parent && parentBox && box ? (
        <div className="insp-row">
          {alignButtons.map((a) => (
            <button key={a.edge} type="button" className="btn ghost" aria-label={a.label} title={a.label} disabled={!env.runBuilt}
              onClick={() => env.runBuilt?.(buildAlign(env.ctx, [env.id], a.edge))}><Icon name={a.icon} /></button>
          ))}
        </div>
      ) : null}
      <div className="insp-grid">
        <NumberField label="X" value={free ? (num(node.x) ?? relX) : relX} onCommit={free ? commitOf(env, (v: number) => void update(env, { x: v })) : undefined} />
        <NumberField label="Y" value={free ? (num(node.y) ?? relY) : relY} onCommit={free ? commitOf(env, (v: number) => void update(env, { y: v })) : undefined} />
        <NumberField label="W" min={1} value={num(node.width) ?? box?.width ?? null} onCommit={commitOf(env, (v: number) => commitSize("width", v))} />
        <NumberField label="H" min={1} value={num(node.height) ?? box?.height ?? null} onCommit={commitOf(env, (v: number) => commitSize("height", v))} />
      </div>
      {options ? <div className="insp-grid">{sizingSelect("width")}{sizingSelect("height")}</div> : null}
      <div className="insp-grid">
        <NumberField label="Rotation" icon={<Icon name="rotate-cw" size={12} />} value={num(node.rotation) ?? 0} onCommit={commitOf(env, (v: number) => void update(env, { rotation: v }))} />
        <NumberField label="Opacity" icon={<Icon name="blend" size={12} />} min={0} max={100} precision={0} value={Math.round((num(node.opacity) ?? 1) * 100)}
          onCommit={commitOf(env, (v: number) => void update(env, { opacity: v / 100 }))} />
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

export function ConstraintsSection({ env }: { env: NodeEnv }) {
  const c = constraintsOf(env.node);
  const write = (next: typeof c) => void update(env, constraintsWrite(next));
  return (
    <Section title="Constraints">
      <div className="insp-grid">
        <SelectField label="Horizontal constraint" value={c.horizontal} options={horizontalOptions}
          onCommit={commitOf(env, (v: string) => write({ ...c, horizontal: v }))} />
        <SelectField label="Vertical constraint" value={c.vertical} options={verticalOptions}
          onCommit={commitOf(env, (v: string) => write({ ...c, vertical: v }))} />
      </div>
      <div className="insp-row">
        {pins.map((p) => (
          <button key={p.side} type="button" className="btn ghost" aria-label={p.label} title={p.label} disabled={!env.edit}
            onClick={(e) => write(pinConstraint(c, p.side, e.shiftKey))}><Icon name={p.icon} /></button>
        ))}
        <button type="button" className="btn ghost" aria-label="Center horizontally" title="Center horizontally" disabled={!env.edit}
          onClick={() => write({ ...c, horizontal: "center" })}><Icon name="move-horizontal" /></button>
        <button type="button" className="btn ghost" aria-label="Center vertically" title="Center vertically" disabled={!env.edit}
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

export function AutoLayoutSection({ env }: { env: NodeEnv }) {
  const { node } = env;
  const direction = layoutOf(node) ?? "none";
  const str = (v: unknown, d: string) => (typeof v === "string" ? v : d);
  return (
    <Section title="Auto layout">
      <SelectField label="Auto layout direction" value={direction} options={directionOptions}
        onCommit={commitOf(env, (v: string) => void update(env, { layout: v }))} />
      {direction !== "none" ? (
        <>
          <div className="insp-grid">
            <NumberField label="Gap" min={0} value={num(node.gap) ?? 0} onCommit={commitOf(env, (v: number) => void update(env, { gap: v }))} />
            <TextField label="Padding" icon="Pad" value={boxText(node.padding ?? 0)} onCommit={commitOf(env, (text: string) => {
              const p = parsePadding(text);
              if (!p.ok) return void toast.error(p.message);
              void update(env, { padding: p.value });
            })} />
          </div>
          <SelectField label="Distribute" value={str(node.justifyContent, "start")} options={distributeOptions}
            onCommit={commitOf(env, (v: string) => void update(env, { justifyContent: v }))} />
          <SelectField label="Align items" value={str(node.alignItems, "start")} options={alignItemsOptions}
            onCommit={commitOf(env, (v: string) => void update(env, { alignItems: v }))} />
        </>
      ) : null}
    </Section>
  );
}

// ---- Text ----

const alignOptions = [
  { value: "left", label: "Align text left", icon: <Icon name="text-align-start" /> }, { value: "center", label: "Align text center", icon: <Icon name="text-align-center" /> },
  { value: "right", label: "Align text right", icon: <Icon name="text-align-end" /> }, { value: "justify", label: "Justify text", icon: <Icon name="text-align-justify" /> },
];

export function TextSection({ env }: { env: NodeEnv }) {
  const { node, textStyles, variables } = env;
  const ctx = { variables, textStyles };
  const eff = (k: Parameters<typeof effectiveTextValue>[1]) => effectiveTextValue(node, k, ctx);
  const style = typeof node.textStyle === "string" && node.textStyle !== "" ? node.textStyle : "";
  const names = Object.keys(textStyles ?? {}).sort((a, b) => a.localeCompare(b));
  const styleOptions = [{ value: "", label: "No style" }];
  if (style && !names.includes(style)) styleOptions.push({ value: style, label: `${style} (missing)` });
  for (const n of names) styleOptions.push({ value: n, label: n });

  const font = (change: Props) => {
    const { props, detachedFrom } = fontChangeWrite(node, textStyles, change);
    void update(env, props)?.then((ok) => { if (ok && detachedFrom) toast(`Detached from “${detachedFrom}”`); });
  };
  const createStyle = () => {
    const made = createStyleOps(node, env.id, textStyles);
    void env.edit?.(made.ops).then((ok) => { if (ok) toast(made.message); });
  };
  const numOr = (v: unknown) => num(v);
  return (
    <Section title="Text">
      <TextField label="Text content" multiline value={typeof node.content === "string" ? node.content : ""}
        onCommit={commitOf(env, (v: string) => void update(env, { content: v }))} />
      <div className="insp-row" title={style ? "Detach style: keep the look, stop following the style" : undefined}>
        <SelectField label="Text style" value={style} options={styleOptions}
          onCommit={commitOf(env, (v: string) => void update(env, v === "" ? detachStyleWrite(node, textStyles) : chooseStyleWrite(v, textStyles)))} />
        {!style ? (
          <button type="button" className="btn ghost" aria-label="Create text style" title="Create a text style from this text"
            disabled={!env.edit} onClick={createStyle}><Icon name="plus" size={14} /></button>
        ) : null}
      </div>
      <TextField label="Font family" placeholder="Inter" value={typeof eff("fontFamily") === "string" ? (eff("fontFamily") as string) : ""}
        onCommit={commitOf(env, (v: string) => font({ fontFamily: v.trim() === "" ? null : v }))} />
      <div className="insp-grid">
        <NumberField label="Font size" min={1} value={numOr(eff("fontSize")) ?? 14} onCommit={commitOf(env, (v: number) => font({ fontSize: v }))} />
        <NumberField label="Font weight" min={100} max={900} step={100} precision={0} value={numOr(eff("fontWeight")) ?? 400}
          onCommit={commitOf(env, (v: number) => font({ fontWeight: v }))} />
        <NumberField label="Line height" placeholder="Auto" min={0} step={0.1} value={numOr(eff("lineHeight"))}
          onCommit={commitOf(env, (v: number) => font({ lineHeight: v }))} />
        <NumberField label="Letter spacing" step={0.1} value={numOr(eff("letterSpacing")) ?? 0}
          onCommit={commitOf(env, (v: number) => font({ letterSpacing: v }))} />
      </div>
      <IconRadio label="Text align" value={typeof node.textAlign === "string" ? node.textAlign : "left"} options={alignOptions}
        onCommit={commitOf(env, (v: string) => void update(env, { textAlign: v }))} />
    </Section>
  );
}

// ---- Appearance ----

export const hasAppearance = (type: unknown) => ["frame", "rectangle", "polygon", "ref", "image", "ellipse"].includes(String(type));

export function AppearanceSection({ env }: { env: NodeEnv }) {
  const { node } = env;
  if (node.type === "ellipse") {
    return (
      <Section title="Appearance">
        <div className="insp-grid">
          <NumberField label="Arc start" value={num(node.startAngle) ?? 0} onCommit={commitOf(env, (v: number) => void update(env, { startAngle: v }))} />
          <NumberField label="Arc sweep" min={-360} max={360} value={num(node.sweepAngle) ?? 360}
            onCommit={commitOf(env, (v: number) => void update(env, { sweepAngle: v }))} />
          <NumberField label="Inner radius ratio" min={0} max={100} precision={0} value={Math.round((num(node.innerRadius) ?? 0) * 100)}
            onCommit={commitOf(env, (v: number) => void update(env, { innerRadius: v / 100 }))} />
        </div>
      </Section>
    );
  }
  return (
    <Section title="Appearance">
      <TextField label="Corner radius" value={boxText(node.cornerRadius ?? 0)} onCommit={commitOf(env, (text: string) => {
        const r = parseRadius(text);
        if (!r.ok) return void toast.error(r.message);
        void update(env, { cornerRadius: r.value });
      })} />
      {node.type === "polygon" ? (
        <NumberField label="Polygon sides" min={3} max={360} precision={0} value={num(node.polygonCount) ?? 3}
          onCommit={commitOf(env, (v: number) => void update(env, { polygonCount: Math.round(v) }))} />
      ) : null}
    </Section>
  );
}

// ---- Header ----

export function NodeHeader({ env, ancestors, pauseNote }: { env: NodeEnv; ancestors: string[]; pauseNote: string | null }) {
  const { node, id } = env;
  const [renaming, setRenaming] = useState(false);
  const name = typeof node.name === "string" && node.name !== "" ? node.name : String(node.type ?? id);
  const type = String(node.type ?? "node");
  return (
    <header className="insp-node-header">
      {renaming && env.edit ? (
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
            if (v !== "" && v !== name) void update(env, { name: v });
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
