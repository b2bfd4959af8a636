// The right panel outside comment mode: the selected layer's properties (Design), its interactions
// (Prototype) or read-only facts (Inspect). Every change goes through the editor's edit function;
// nothing changes here until the document reloads.
import { useMemo } from "react";
import { toast } from "sonner";
import { findById, isInstance, type DocNode } from "../document/expand";
import { lookupNode } from "../document/lookup";
import { placementOf } from "../editor/placement";
import { useEditor, useGeometryVersion, usePause, useSelectedIds } from "../editor/context";
import { useEditorMode, type EditorMode } from "../stores/editorMode";
import type { PageInfo } from "../document/pages";
import { buildBoolean, buildDetach, buildMakeComponent, buildRemoveComponent, type EditContext } from "../editor/builders";
import { positionIndex } from "../editor/positions";
import { IconRadio } from "./fields";
import { inspectRows } from "./model";
import {
  AutoLayoutSection, BooleanButtons, ConstraintsSection, LayoutSection, NodeHeader, PageSection, Section, alignButtons,
  distributeButtons, editContextOf, modKeys, type SectionLayer, type LayerSectionProps,
} from "./sections";
import { TextSection } from "./TextSection";
import { AppearanceSection, hasAppearance } from "./AppearanceSection";
import { builtRunner, layerEdit, type BuiltRunner } from "./writes";
import { buildAlign, buildDistribute } from "../editor/builders";
import type { ExportLayer } from "../export/flows";
import { EffectsSection } from "./EffectsSection";
import { ExportSection, multiKey } from "./ExportSection";
import { FillSection, StrokeSection } from "./paintSections";
import { ComponentSections } from "./ComponentSections";
import { useSidebar } from "../stores/sidebar";
import { PrototypePanel } from "./PrototypePanel";
import "./properties.css";
import { Icon } from "../icons/Icon";
import { isObject } from "../util/isObject";

export interface PropertiesPanelProps {
  page: PageInfo | null;
  root: Record<string, unknown> | undefined;
  onEditVariables?(): void;
  // The open document's name, for exports.
  projectName?: string;
}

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

function NoSelection() {
  return (
    <div className="insp-empty muted">
      <p>Select a layer on the canvas</p>
      <p>or in Layers to inspect it.</p>
    </div>
  );
}

// A button or switch pressed with the pointer does not keep the focus: the keys that follow belong
// to the canvas (Enter would otherwise press "+ Text" a second time, a letter would go nowhere).
// Pressed from the keyboard (detail 0) it keeps it, so that moving on with Tab still works.
function letGoAfterPointer(e: React.MouseEvent<HTMLElement>): void {
  if (e.detail === 0 || !(e.target instanceof Element)) return;
  const pressed = e.target.closest('button, input[type="checkbox"], input[type="radio"]');
  if (pressed instanceof HTMLElement && pressed === document.activeElement) pressed.blur();
}

export function PropertiesPanel({ page, root, onEditVariables = showVariablesTab, projectName }: PropertiesPanelProps) {
  const mode = useEditorMode((s) => s.mode);
  const setMode = useEditorMode((s) => s.setMode);
  const editor = useEditor();
  // The open document: exports, image previews and uploads.
  const docId = editor.docId;
  const selection = useSelectedIds();
  // Every field is read-only while agents design, with the pause's note beside it.
  const pauseNote = usePause()?.note ?? null;
  // Positions and sizes come from the canvas' renders: a new render shows at once.
  useGeometryVersion();
  const pageNodes = useMemo(() => page?.children ?? [], [page]);
  const all = useMemo(() => (root ? [root as DocNode] : pageNodes), [root, pageNodes]);
  const variables = isObject(root?.variables) ? root.variables : null;
  const textStyles = isObject(root?.textStyles) ? root.textStyles : null;
  const boxOf = editor.boxOf;
  const ctx: EditContext = useMemo(() => ({ page: pageNodes, boxOf }), [pageNodes, boxOf]);

  const edit = layerEdit(editor);

  let body: React.ReactNode;
  if (mode === "Inspect") {
    body = selection.length === 0 ? <NoSelection /> : <InspectRows id={selection[0]} pageNodes={pageNodes} all={all} />;
  } else if (mode === "Prototype") {
    body = selection.length === 0 ? <NoSelection /> : selection.length > 1 ? <p className="muted insp-empty">Select one layer to add interactions.</p> : (
      <PrototypePanel id={selection[0]} page={page} root={root} />
    );
  } else if (selection.length === 0) {
    // A document without pages keeps its background on the root, which "document" names.
    const writable = page ? page.id : null;
    body = (
      <>
        <PageSection name={page?.name ?? ""} background={page?.background} pauseNote={pauseNote}
          onBackground={edit && writable ? (v) => void edit([{ op: "update", id: writable, props: { background: v } }]) : undefined} />
        <p className="muted insp-empty">Select a layer on the canvas or in Layers to inspect it.</p>
      </>
    );
  } else if (selection.length > 1) {
    body = (
      <MultiSelection ids={selection} ctx={ctx} pauseNote={pauseNote} runBuilt={builtRunner(editor)}
        layers={selection.map((id) => ({ id, name: lookupNode(pageNodes, id, all)?.name }))} docId={docId} projectName={projectName} />
    );
  } else {
    body = (
      <OneNode id={selection[0]} pageNodes={pageNodes} all={all} variables={variables} textStyles={textStyles}
        pauseNote={pauseNote} onEditVariables={onEditVariables} docId={docId} projectName={projectName} />
    );
  }

  return (
    <div className="inspector" data-testid="inspector" onClick={letGoAfterPointer}>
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
  const { boxOf } = useEditor();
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
  runBuilt?: BuiltRunner;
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
          <BooleanButtons ids={ids} ctx={ctx} runBuilt={runBuilt} />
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
  variables: Record<string, unknown> | null;
  textStyles: Record<string, unknown> | null;
  pauseNote: string | null;
  onEditVariables?: () => void;
  docId?: string;
  projectName?: string;
}

function OneNode({ id, pageNodes, all, variables, textStyles, pauseNote, onEditVariables, docId, projectName }: OneNodeProps) {
  const editor = useEditor();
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
  const layer: SectionLayer = { id, node, raw: path ? null : found, parent, free, page: pageNodes, variables, textStyles, docId, onEditVariables };
  const shown: LayerSectionProps = { layer, editor };
  const type = node.type;
  return (
    <>
      <NodeHeader {...shown} ancestors={ancestors} pauseNote={pauseNote} />
      {!path ? <ComponentButtons {...shown} /> : null}
      {!path ? <ComponentSections id={id} all={all} page={pageNodes} editor={editor} /> : null}
      <LayoutSection {...shown} />
      {type === "boolean" ? (
        <Section title="Boolean"><BooleanButtons ids={[id]} ctx={editContextOf(layer, editor)} runBuilt={builtRunner(editor)} /></Section>
      ) : null}
      {free && parent ? <ConstraintsSection {...shown} /> : null}
      {type === "frame" ? <AutoLayoutSection {...shown} /> : null}
      {type === "text" ? <TextSection {...shown} /> : null}
      {hasAppearance(type) ? <AppearanceSection {...shown} /> : null}
      <FillSection {...shown} />
      <StrokeSection {...shown} />
      <EffectsSection {...shown} />
      <ExportSection rowsKey={id} layers={[{ id, name: node.name }]} docId={docId} projectName={projectName} />
    </>
  );
}

function ComponentButtons({ layer, editor }: LayerSectionProps) {
  const { node, id } = layer;
  const ctx = editContextOf(layer, editor);
  const runBuilt = builtRunner(editor);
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
