// The document's colour variables and text styles, in the left sidebar's Variables tab. Every
// command is one edit list; nothing changes here until the document reloads.
import { useMemo, type JSX } from "react";
import { toast } from "sonner";
import type { EditOp } from "../daemon/types";
import { useProjectPages } from "./context";
import { useEditor, usePause } from "../editor/context";
import { useSidebarSearch } from "../stores/sidebar";
import { ColorField, NumberField, SelectField, TextField } from "../properties/fields";
import { fontStack, resolveVariable } from "../canvas/tools/textValues";
import {
  changeStyle, colourRows, colourText, isBound, matches, newStyle, newVariable, removeStyle, removeVariable, renameStyle,
  renameVariable, setColour, styleGroups, styleSummary, styleUsage, textStylesOf, themedText, usageText, variableUsage,
  variablesOf, type ColourRow, type Outcome, type StyleRow,
} from "../variables/model";
import "./variables.css";
import { Icon } from "../icons/Icon";

type Obj = Record<string, unknown>;
type Run = (ops: EditOp[] | Outcome) => void;

export function VariablesTab(): JSX.Element {
  const env = useProjectPages();
  const editor = useEditor();
  const pauseNote = usePause()?.note ?? null;
  const search = useSidebarSearch("Variables");
  const root = env.root;
  const paused = pauseNote !== null;
  const usage = useMemo(() => variableUsage(root), [root]);
  const styleUses = useMemo(() => styleUsage(root), [root]);
  const variables = variablesOf(root);

  // Absent while paused, so that every field is read-only.
  const run: Run | undefined = paused ? undefined : (what) => {
    const out: Outcome = Array.isArray(what) ? { ops: what } : what;
    if ("refusal" in out) return void toast(out.refusal);
    if (out.ops.length > 0) void editor.edit(out.ops);
  };

  const rows = colourRows(root, usage);
  const shown = rows.filter((r) => matches(r.name, search));
  const groups = styleGroups(root, search, styleUses);
  const anyStyle = Object.keys(textStylesOf(root)).length > 0;

  return (
    <div className="variables-tab" data-testid="variables-tab">
      <section className="vars-section" aria-label="Color variables">
        <div className="vars-heading">
          <h3>Color variables</h3>
          {paused ? <span className="insp-pause" role="note">{pauseNote}</span> : (
            <button type="button" className="btn ghost" onClick={() => run?.(newVariable(root))}>New variable</button>
          )}
        </div>
        {shown.map((row) => <VariableRow key={row.name} row={row} root={root} usage={usage} run={run} />)}
        {shown.length === 0 ? (
          rows.length > 0 ? <p className="muted vars-empty">No matching variables.</p> : (
            <div className="muted vars-empty">
              <p>No color variables yet.</p>
              <p>Make one here, then pick it in any color field.</p>
            </div>
          )
        ) : null}
      </section>
      <section className="vars-section" aria-label="Text styles">
        <div className="vars-heading">
          <h3>Text styles</h3>
          <button type="button" className="btn ghost" disabled={!run} onClick={() => run?.(newStyle(root))}>New style</button>
        </div>
        {groups.map((g) => (
          <div key={g.group} className="vars-group" role="group" aria-label={g.group || "Ungrouped styles"}>
            {g.group ? <h4>{g.group}</h4> : null}
            {g.styles.map((s) => <StyleItem key={s.name} row={s} root={root} variables={variables} run={run} />)}
          </div>
        ))}
        {groups.length === 0 ? (
          <p className="muted vars-empty">
            {anyStyle ? "No matching text styles." : "No text styles yet. Make one here, or from a text layer in the Inspector."}
          </p>
        ) : null}
      </section>
    </div>
  );
}

function VariableRow({ row, root, usage, run }: { row: ColourRow; root: Obj | undefined; usage: Map<string, number>; run?: Run }) {
  const { name } = row;
  return (
    <div className="vars-row" role="group" aria-label={name}>
      <div className="vars-line">
        <span className="insp-chip" style={{ background: colourText(row.colour).slice(0, 7) }} />
        <TextField label={`Name of ${name}`} value={name} onCommit={run && ((to) => run(renameVariable(root, name, to.trim())))} />
        <span className="muted vars-usage">{usageText(row.usage)}</span>
        <button type="button" className="btn ghost" aria-label={`Remove ${name}`} title={`Remove ${name}`} disabled={!run}
          onClick={() => run?.(removeVariable(root, name, usage))}><Icon name="x" size={14} /></button>
      </div>
      {row.themed ? (
        <p className="muted vars-themed">{themedText(row.themed)}</p>
      ) : (
        <ColorField label={`${name} color`} value={colourText(row.colour)} onCommit={run && ((v) => run(setColour(name, v)))} />
      )}
    </div>
  );
}

const weights = ["100", "200", "300", "400", "500", "600", "700", "800", "900"];
const numberOf = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

function StyleItem({ row, root, variables, run }: { row: StyleRow; root: Obj | undefined; variables: Obj; run?: Run }) {
  const { name, style } = row;
  const set = (key: string) => run && ((v: unknown) => run(changeStyle(name, style, key, v)));
  const resolved = (key: string) => resolveVariable(style[key], variables);
  // A value bound to a variable is shown, not edited.
  const field = (key: string, label: string, editor: JSX.Element) =>
    isBound(style[key]) ? <span key={key} className="muted vars-bound">{`${label} follows ${style[key]}`}</span> : editor;
  const weight = style.fontWeight === undefined || style.fontWeight === null ? "400" : String(style.fontWeight);
  const weightOptions = (weights.includes(weight) ? weights : [...weights, weight]).map((w) => ({ value: w, label: w }));
  const sample = {
    fontFamily: fontStack(resolved("fontFamily")),
    fontWeight: String(resolved("fontWeight") ?? 400),
    fontStyle: typeof resolved("fontStyle") === "string" ? (resolved("fontStyle") as string) : undefined,
  };
  return (
    <div className="vars-style" role="group" aria-label={name}>
      <div className="vars-line">
        <span className="vars-sample" aria-hidden="true" style={sample}>Ag</span>
        <TextField label={`Name of ${name}`} value={name} onCommit={run && ((to) => run(renameStyle(root, name, to)))} />
        <span className="muted vars-usage">{usageText(row.usage)}</span>
        <button type="button" className="btn ghost" aria-label={`Remove ${name}`} title={`Remove ${name}`} disabled={!run}
          onClick={() => run?.(removeStyle(name))}><Icon name="x" size={14} /></button>
      </div>
      <p className="muted vars-summary">{styleSummary(style, variables)}</p>
      <div className="vars-fields">
        {field("fontFamily", "Font",
          <TextField label="Font" placeholder="Inter" value={typeof style.fontFamily === "string" ? style.fontFamily : ""}
            onCommit={set("fontFamily") && ((v) => set("fontFamily")!(v.trim() === "" ? undefined : v.trim()))} />)}
        {field("fontSize", "Size", <NumberField label="Size" value={numberOf(style.fontSize)} min={1} onCommit={set("fontSize")} />)}
        {field("fontWeight", "Weight",
          <SelectField label="Weight" value={weight} options={weightOptions}
            onCommit={set("fontWeight") && ((v) => set("fontWeight")!(Number.isFinite(Number(v)) ? Number(v) : v))} />)}
        {field("lineHeight", "LH", <NumberField label="LH" value={numberOf(style.lineHeight)} min={0} step={0.1} placeholder="Auto" onCommit={set("lineHeight")} />)}
        {field("letterSpacing", "LS", <NumberField label="LS" value={numberOf(style.letterSpacing)} step={0.1} onCommit={set("letterSpacing")} />)}
      </div>
    </div>
  );
}
