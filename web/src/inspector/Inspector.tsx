// The right panel outside comment mode: the selected layer's properties (Design), its interactions
// (Prototype) or read-only facts (Inspect). Every change goes through the editor's edit function;
// nothing changes here until the document reloads.
import { useMemo } from "react";
import { toast } from "sonner";
import type { EditOp, EditResult } from "../daemon/types";
import { findById, isInstance, type DocNode } from "../document/expand";
import { lookupNode } from "../document/lookup";
import { canvasGeometry, useGeometryVersion } from "../canvas/geometry";
import { placementOf } from "../canvas/manipulate/placement";
import type { Rect } from "../canvas/viewport";
import { selectionOf, useCanvasView } from "../stores/canvasView";
import { useEditorMode, type EditorMode } from "../stores/editorMode";
import type { PageInfo } from "../project/pages";
import { buildBoolean, buildDetach, buildMakeComponent, buildRemoveComponent, type Built, type EditContext } from "../editing/builders";
import { positionIndex } from "../editing/positions";
import { IconRadio } from "./fields";
import { inspectRows } from "./model";
import {
  AppearanceSection, AutoLayoutSection, BooleanButtons, ConstraintsSection, LayoutSection, NodeHeader, PageSection, Section,
  TextSection, alignButtons, distributeButtons, hasAppearance, modKeys, type NodeEnv,
} from "./sections";
import { buildAlign, buildDistribute } from "../editing/builders";
import { assetUrl } from "../daemon/api";
import type { ExportLayer } from "../export/flows";
import { EffectsSection } from "./EffectsSection";
import { ExportSection, multiKey } from "./ExportSection";
import { FillSection, StrokeSection } from "./paintSections";
import { ComponentSections } from "../components/ComponentSections";
import { useSidebar } from "../sidebar/store";
import { PrototypePanel } from "../prototype/PrototypePanel";
import "./inspector.css";
import { Icon } from "../icons/Icon";

export interface InspectorProps {
  page: PageInfo | null;
  root: Record<string, unknown> | undefined;
  pauseNote: string | null;
  editDocument(ops: EditOp[]): Promise<EditResult | undefined>;
  onEditVariables?(): void;
  // The open document and its name: exports, image previews and uploads.
  docId?: string;
  projectName?: string;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const shownSkip = new Set(["reusable", "variant", "componentSet", "children", "properties"]);

// A top-level instance shown with its component's members under its own.
function expanded(node: DocNode, all: DocNode[]): DocNode {
  if (!isInstance(node) || typeof node.ref !== "string") return node;
  const component = findById(all, node.ref);
  if (!component) return node;
  const out: DocNode = { id: node.id };
  for (const [k, v] of Object.entries(component)) if (!shownSkip.has(k)) out[k] = v;
  for (const [k, v] of Object.entries(node)) if (k !== "children") out[k] = v;
  return out;
}

const modes: { value: EditorMode; label: string }[] = [
  { value: "Design", label: "Design" }, { value: "Prototype", label: "Prototype" }, { value: "Inspect", label: "Inspect" },
];

// "Edit variables…" in a colour field opens the sidebar's Variables tab.
const showVariablesTab = () => useSidebar.getState().showTab("Variables");

const boxOf = (id: string): Rect | undefined => canvasGeometry.current?.boxOf(id);

function NoSelection() {
  return (
    <div className="insp-empty muted">
      <p>Select a layer on the canvas</p>
      <p>or in Layers to inspect it.</p>
    </div>
  );
}

export function Inspector({ page, root, pauseNote, editDocument, onEditVariables = showVariablesTab, docId, projectName }: InspectorProps) {
  const mode = useEditorMode((s) => s.mode);
  const setMode = useEditorMode((s) => s.setMode);
  const selectedId = useCanvasView((s) => s.selectedId);
  const selectedIds = useCanvasView((s) => s.selectedIds);
  const selection = useMemo(() => selectionOf({ selectedId, selectedIds }), [selectedId, selectedIds]);
  // Positions and sizes come from the canvas' renders: a new render shows at once.
  useGeometryVersion((s) => s.version);
  const pageNodes = useMemo(() => (page?.children ?? []) as DocNode[], [page]);
  const all = useMemo(() => (root ? [root as DocNode] : pageNodes), [root, pageNodes]);
  const variables = isObject(root?.variables) ? root.variables : null;
  const textStyles = isObject(root?.textStyles) ? root.textStyles : null;
  const ctx: EditContext = useMemo(() => ({ page: pageNodes, boxOf: (id: string) => boxOf(id) }), [pageNodes]);

  const paused = pauseNote !== null;
  const edit = async (ops: EditOp[]): Promise<boolean> => (ops.length === 0 ? false : (await editDocument(ops)) !== undefined);
  const runBuilt = (built: Built) => {
    if ("refusal" in built) return void toast(built.refusal);
    if (built.ops.length === 0) return;
    void editDocument(built.ops).then((result) => {
      const sel = built.select;
      if (!result || !sel) return;
      const ids = "ids" in sel ? sel.ids : sel.made === "all" ? (result.ids ?? []) : sel.made.map((i) => result.ids?.[i]).filter((x): x is string => !!x);
      if (ids.length) useCanvasView.getState().selectMany(ids);
    });
  };

  let body: React.ReactNode;
  if (mode === "Inspect") {
    body = selection.length === 0 ? <NoSelection /> : <InspectRows id={selection[0]} pageNodes={pageNodes} all={all} />;
  } else if (mode === "Prototype") {
    body = selection.length === 0 ? <NoSelection /> : selection.length > 1 ? <p className="muted insp-empty">Select one layer to add interactions.</p> : (
      <PrototypePanel id={selection[0]} page={page} root={root} pauseNote={pauseNote} boxOf={boxOf} edit={paused ? undefined : edit} />
    );
  } else if (selection.length === 0) {
    // A document without pages keeps its background on the root, which "document" names.
    const writable = page ? page.id : null;
    body = (
      <>
        <PageSection name={page?.name ?? ""} background={page?.background} pauseNote={pauseNote}
          onBackground={!paused && writable ? (v) => void edit([{ op: "update", id: writable, props: { background: v } }]) : undefined} />
        <p className="muted insp-empty">Select a layer on the canvas or in Layers to inspect it.</p>
      </>
    );
  } else if (selection.length > 1) {
    body = (
      <MultiSelection ids={selection} ctx={ctx} pauseNote={pauseNote} runBuilt={paused ? undefined : runBuilt}
        layers={selection.map((id) => ({ id, name: lookupNode(pageNodes, id, all)?.name }))} docId={docId} projectName={projectName} />
    );
  } else {
    body = (
      <OneNode id={selection[0]} pageNodes={pageNodes} all={all} ctx={ctx} variables={variables} textStyles={textStyles}
        pauseNote={pauseNote} edit={paused ? undefined : edit} runBuilt={paused ? undefined : runBuilt} onEditVariables={onEditVariables}
        docId={docId} projectName={projectName} />
    );
  }

  return (
    <div className="inspector" data-testid="inspector">
      <div className="insp-header">
        <IconRadio label="Inspector mode" value={mode} options={modes} onCommit={setMode} />
        <button type="button" className="btn ghost" aria-label="Inspector options" title="Inspector options"
          onClick={() => toast("Inspector preferences are coming soon.")}><Icon name="ellipsis" /></button>
      </div>
      <div className="insp-body">{body}</div>
    </div>
  );
}

function InspectRows({ id, pageNodes, all }: { id: string; pageNodes: DocNode[]; all: DocNode[] }) {
  const found = lookupNode(pageNodes, id, all);
  const node = found ? expanded(found, all) : null;
  const rows = inspectRows(node, id, boxOf(id));
  return (
    <dl className="insp-facts" aria-label="Inspect">
      {rows.map(([k, v]) => (
        <div key={k} className="insp-fact"><dt>{k}</dt><dd>{v}</dd></div>
      ))}
    </dl>
  );
}

interface MultiSelectionProps {
  ids: string[];
  ctx: EditContext;
  pauseNote: string | null;
  runBuilt?: (b: Built) => void;
  layers: ExportLayer[];
  docId?: string;
  projectName?: string;
}

function MultiSelection({ ids, ctx, pauseNote, runBuilt, layers, docId, projectName }: MultiSelectionProps) {
  const pos = positionIndex(ctx.page);
  const anyFree = ids.some((id) => {
    const p = pos.get(id);
    return !!p && placementOf(id, p.node, p.parent) === "free";
  });
  const canAlign = anyFree && !!runBuilt;
  const canDistribute = !!runBuilt && ids.filter((id) => {
    const p = pos.get(id);
    return !!p && placementOf(id, p.node, p.parent) === "free";
  }).length >= 3;
  const combinable = !("refusal" in buildBoolean(ctx, ids, "union"));
  return (
    <>
      <section className="insp-section" aria-label="Selection">
        <h3>{ids.length} layers</h3>
        {pauseNote ? <div className="insp-pause" role="note">{pauseNote}</div> : null}
      </section>
      <Section title="Align">
        <div className="insp-row">
          {alignButtons.map((a) => (
            <button key={a.edge} type="button" className="btn ghost" aria-label={a.label} title={a.label} disabled={!canAlign}
              onClick={() => runBuilt?.(buildAlign(ctx, ids, a.edge))}><Icon name={a.icon} /></button>
          ))}
          {distributeButtons.map((d) => (
            <button key={d.axis} type="button" className="btn ghost" aria-label={d.label} title={d.label} disabled={!canDistribute}
              onClick={() => runBuilt?.(buildDistribute(ctx, ids, d.axis))}>
              <Icon name={d.icon} />
            </button>
          ))}
        </div>
        {!anyFree ? <p className="muted">These layers sit in auto layouts, which place them.</p> : null}
      </Section>
      {combinable ? (
        <Section title="Boolean">
          <BooleanButtons ids={ids} env={{ ctx, runBuilt }} />
        </Section>
      ) : null}
      <ExportSection rowsKey={multiKey} layers={layers} docId={docId} projectName={projectName} />
    </>
  );
}

interface OneNodeProps {
  id: string;
  pageNodes: DocNode[];
  all: DocNode[];
  ctx: EditContext;
  variables: Record<string, unknown> | null;
  textStyles: Record<string, unknown> | null;
  pauseNote: string | null;
  edit?: (ops: EditOp[]) => Promise<boolean>;
  runBuilt?: (b: Built) => void;
  onEditVariables?: () => void;
  docId?: string;
  projectName?: string;
}

function OneNode({ id, pageNodes, all, ctx, variables, textStyles, pauseNote, edit, runBuilt, onEditVariables, docId, projectName }: OneNodeProps) {
  const path = id.includes("/");
  const found = lookupNode(pageNodes, id, all);
  if (!found) return <NoSelection />;
  const node = expanded(found, all);
  let parent: DocNode | null;
  const ancestors: string[] = [];
  const label = (n: DocNode) => (typeof n.name === "string" && n.name !== "" ? n.name : String(n.type ?? n.id));
  if (path) {
    const segs = id.split("/");
    parent = lookupNode(pageNodes, segs.slice(0, -1).join("/"), all);
    for (let i = 1; i < segs.length; i++) {
      const up = lookupNode(pageNodes, segs.slice(0, i).join("/"), all);
      if (up) ancestors.push(label(up));
    }
    const head = positionIndex(pageNodes);
    for (let p = head.get(segs[0])?.parent; p; p = head.get(p.id)?.parent) ancestors.unshift(label(p));
  } else {
    const pos = positionIndex(pageNodes);
    parent = pos.get(id)?.parent ?? null;
    for (let p = parent; p; p = pos.get(p.id)?.parent ?? null) ancestors.unshift(label(p));
  }
  const free = placementOf(id, node, parent) === "free";
  const box = boxOf(id);
  const parentBox = parent ? boxOf(parent.id) : { x: 0, y: 0, width: 0, height: 0 };
  const env: NodeEnv = {
    id, node, raw: path ? null : found, parent, free, box, parentBox, ctx, variables, textStyles, edit, runBuilt,
    docId, assetAddress: (url: string) => (docId ? assetUrl(docId, url) : url), onEditVariables,
  };
  const type = node.type;
  return (
    <>
      <NodeHeader env={env} ancestors={ancestors} pauseNote={pauseNote} />
      {!path ? <ComponentButtons env={env} /> : null}
      {!path ? <ComponentSections id={id} all={all} page={pageNodes} edit={edit} /> : null}
      <LayoutSection env={env} />
      {type === "boolean" ? (
        <Section title="Boolean"><BooleanButtons ids={[id]} env={env} /></Section>
      ) : null}
      {free && parent ? <ConstraintsSection env={env} /> : null}
      {type === "frame" ? <AutoLayoutSection env={env} /> : null}
      {type === "text" ? <TextSection env={env} /> : null}
      {hasAppearance(type) ? <AppearanceSection env={env} /> : null}
      <FillSection env={env} />
      <StrokeSection env={env} />
      <EffectsSection env={env} />
      <ExportSection rowsKey={id} layers={[{ id, name: node.name }]} docId={docId} projectName={projectName} />
    </>
  );
}

function ComponentButtons({ env }: { env: NodeEnv }) {
  const { node, ctx, id, runBuilt } = env;
  if (isInstance(node)) {
    return (
      <button type="button" className="btn ghost" title={`Detach instance (${modKeys("B")})`} disabled={!runBuilt}
        onClick={() => runBuilt?.(buildDetach(ctx, [id]))}>Detach instance</button>
    );
  }
  if (node.reusable === true) {
    return (
      <button type="button" className="btn ghost" disabled={!runBuilt} onClick={() => runBuilt?.(buildRemoveComponent(ctx, [id]))}>Remove component</button>
    );
  }
  return (
    <button type="button" className="btn ghost" title={`Create component (${modKeys("K")})`} disabled={!runBuilt}
      onClick={() => runBuilt?.(buildMakeComponent(ctx, [id]))}>Create component</button>
  );
}
