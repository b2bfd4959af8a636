// "Export": the export rows of a layer (or of a multi-selection, kept under ":multi"), the
// button that exports them, and the HTML row.
import { useState } from "react";
import { exportLayer, exportLayers, type ExportLayer } from "../export/flows";
import { exportFormats, exportScales, isRaster, nextRow, scaleLabel } from "../export/formats";
import { copyHtml, exportHtml, htmlFormatLabel, type HtmlFormat } from "../export/files";
import { useExportSettings, type ExportSetting } from "../stores/exportSettings";
import { SelectField } from "./fields";
import { Section } from "./sections";
import { Icon } from "../icons/Icon";

export const multiKey = ":multi";

const noRows: ExportSetting[] = [];
const htmlFormats = (Object.keys(htmlFormatLabel) as HtmlFormat[]).map((f) => ({ value: f, label: htmlFormatLabel[f] }));
const scaleOptions = exportScales.map((s) => ({ value: String(s), label: scaleLabel(s) }));

export interface ExportSectionProps {
  // Where the rows are kept: the layer's id, or ":multi".
  rowsKey: string;
  layers: ExportLayer[];
  docId?: string;
  projectName?: string;
}

export function ExportSection({ rowsKey, layers, docId, projectName }: ExportSectionProps) {
  const rows = useExportSettings((s) => s.byLayer[rowsKey] ?? noRows);
  const setFor = useExportSettings((s) => s.setFor);
  const [html, setHtml] = useState<HtmlFormat>("html-tailwind");
  const [busy, setBusy] = useState(false);
  const write = (next: ExportSetting[]) => setFor(rowsKey, next);
  const change = (i: number, row: ExportSetting) => write(rows.map((r, j) => (j === i ? row : r)));
  const nodes = layers.map((l) => l.id);

  const runExport = async () => {
    if (!docId || rows.length === 0) return;
    setBusy(true);
    try {
      if (rowsKey === multiKey) await exportLayers(docId, layers, rows);
      else await exportLayer(docId, layers[0], rows);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Section title="Export">
      {rows.map((row, i) => (
        <div key={i} className="insp-row insp-export-row" role="group" aria-label={`Export ${i + 1}`}>
          <SelectField label={`Export ${i + 1} format`} value={row.format} options={exportFormats}
            onCommit={(format) => change(i, { ...row, format })} />
          {isRaster(row.format) ? (
            <SelectField label={`Export ${i + 1} scale`} value={String(row.scale)} options={scaleOptions}
              onCommit={(s) => change(i, { ...row, scale: Number(s) })} />
          ) : (
            <span className="muted" title="Vector formats keep every size">Any size</span>
          )}
          <button type="button" className="btn ghost" aria-label={`Remove export ${i + 1}`} title="Remove export"
            onClick={() => write(rows.filter((_, j) => j !== i))}><Icon name="minus" size={14} /></button>
        </div>
      ))}
      <div className="insp-row">
        <button type="button" className="btn ghost" onClick={() => write([...rows, nextRow(rows)])}>Add export</button>
        {rows.length > 0 ? (
          <button type="button" className="btn" disabled={!docId || busy} onClick={() => void runExport()}>
            {layers.length > 1 ? `Export ${layers.length} layers` : `Export ${rows.length === 1 ? "1 file" : `${rows.length} files`}`}
          </button>
        ) : null}
      </div>
      <div className="insp-row insp-html-row" role="group" aria-label="HTML code">
        <SelectField label="HTML format" value={html} options={htmlFormats} onCommit={setHtml} />
        <button type="button" className="btn ghost" disabled={!docId}
          onClick={() => docId && void copyHtml(docId, nodes, html)}>Copy HTML</button>
        <button type="button" className="btn ghost" disabled={!docId}
          onClick={() => docId && void exportHtml(docId, nodes, projectName || "project", html)}>Export HTML</button>
      </div>
    </Section>
  );
}
