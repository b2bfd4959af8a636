// "Text" of one text node: its content, its text style and the font values it shows with the
// style applied; a font change of a styled text detaches it.
import { toast } from "sonner";
import { effectiveTextValue } from "../canvas/tools/textValues";
import { IconRadio, NumberField, SelectField, TextField } from "./fields";
import { chooseStyleWrite, createStyleOps, detachStyleWrite, fontChangeWrite, num, type Props } from "./model";
import { Section, type LayerSectionProps } from "./sections";
import { commitOf, layerEdit, updateLayer } from "./writes";
import { Icon } from "../icons/Icon";

const alignOptions = [
  { value: "left", label: "Align text left", icon: <Icon name="text-align-start" /> }, { value: "center", label: "Align text center", icon: <Icon name="text-align-center" /> },
  { value: "right", label: "Align text right", icon: <Icon name="text-align-end" /> }, { value: "justify", label: "Justify text", icon: <Icon name="text-align-justify" /> },
];

export function TextSection({ layer, editor }: LayerSectionProps) {
  const edit = layerEdit(editor);
  const { node, textStyles, variables } = layer;
  const ctx = { variables, textStyles };
  const eff = (k: Parameters<typeof effectiveTextValue>[1]) => effectiveTextValue(node, k, ctx);
  const style = typeof node.textStyle === "string" && node.textStyle !== "" ? node.textStyle : "";
  const names = Object.keys(textStyles ?? {}).sort((a, b) => a.localeCompare(b));
  const styleOptions = [{ value: "", label: "No style" }];
  if (style && !names.includes(style)) styleOptions.push({ value: style, label: `${style} (missing)` });
  for (const n of names) styleOptions.push({ value: n, label: n });

  const font = (change: Props) => {
    const { props, detachedFrom } = fontChangeWrite(node, textStyles, change);
    void updateLayer(edit, layer.id, props)?.then((ok) => { if (ok && detachedFrom) toast(`Detached from “${detachedFrom}”`); });
  };
  const createStyle = () => {
    const made = createStyleOps(node, layer.id, textStyles);
    void edit?.(made.ops).then((ok) => { if (ok) toast(made.message); });
  };
  const numOr = (v: unknown) => num(v);
  return (
    <Section title="Text">
      <TextField label="Text content" multiline value={typeof node.content === "string" ? node.content : ""}
        onCommit={commitOf(edit, (v: string) => void updateLayer(edit, layer.id, { content: v }))} />
      <div className="insp-row" title={style ? "Detach style: keep the look, stop following the style" : undefined}>
        <SelectField label="Text style" value={style} options={styleOptions}
          onCommit={commitOf(edit, (v: string) => void updateLayer(edit, layer.id, v === "" ? detachStyleWrite(node, textStyles) : chooseStyleWrite(v, textStyles)))} />
        {!style ? (
          <button type="button" className="btn ghost" aria-label="Create text style" title="Create a text style from this text"
            disabled={!edit} onClick={createStyle}><Icon name="plus" size={14} /></button>
        ) : null}
      </div>
      <TextField label="Font family" placeholder="Inter" value={typeof eff("fontFamily") === "string" ? (eff("fontFamily") as string) : ""}
        onCommit={commitOf(edit, (v: string) => font({ fontFamily: v.trim() === "" ? null : v }))} />
      <div className="insp-grid">
        <NumberField label="Font size" min={1} value={numOr(eff("fontSize")) ?? 14} onCommit={commitOf(edit, (v: number) => font({ fontSize: v }))} />
        <NumberField label="Font weight" min={100} max={900} step={100} precision={0} value={numOr(eff("fontWeight")) ?? 400}
          onCommit={commitOf(edit, (v: number) => font({ fontWeight: v }))} />
        <NumberField label="Line height" placeholder="Auto" min={0} step={0.1} value={numOr(eff("lineHeight"))}
          onCommit={commitOf(edit, (v: number) => font({ lineHeight: v }))} />
        <NumberField label="Letter spacing" step={0.1} value={numOr(eff("letterSpacing")) ?? 0}
          onCommit={commitOf(edit, (v: number) => font({ letterSpacing: v }))} />
      </div>
      <IconRadio label="Text align" value={typeof node.textAlign === "string" ? node.textAlign : "left"} options={alignOptions}
        onCommit={commitOf(edit, (v: string) => void updateLayer(edit, layer.id, { textAlign: v }))} />
    </Section>
  );
}

