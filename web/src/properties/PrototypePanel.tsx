// The properties panel's Prototype mode for one layer: its interactions, how it scrolls, and the flow a
// screen starts. Every change is one "update" of the layer through the editor; while agents design
// it only shows, with the pause's note.
import { useMemo } from "react";
import type { DocNode } from "../document/expand";
import { lookupNode } from "../document/lookup";
import type { Rect } from "../geometry/viewport";
import { useEditor, usePause } from "../editor/context";
import { pagesOf, type PageInfo } from "../document/pages";
import { positionIndex } from "../editor/positions";
import { NumberField, SelectField, TextField } from "./fields";
import { Section } from "./sections";
import { layerEdit } from "./writes";
import { scrollingNote } from "../prototype/device";
import {
  actionLabels, addInteraction, delayOf, durationOf, effectiveReactions, hasDestination, instanceNote, nothingHappens, ownershipOf,
  positionLabels, reactionsValue, removeAt, replaceAt, switchAction, transitionLabels, transitionOf, triggerChoices, triggerLabels,
  type Action, type OverlayPosition, type Ownership, type Reaction, type Transition, type Trigger,
} from "../prototype/reactions";
import {
  destinationState, destinationsFor, elsewhereNote, firstDestination, fixedNote, fixedSide, flowNames, flowRename, isScreen, missingNote,
  nextFlowName, overflowOf, overflowOptions, overflowWarning, type DestinationGroup, type Overflow, type PageScreens,
} from "../prototype/screens";
import "../prototype/prototype.css";
import { Icon } from "../icons/Icon";

export interface PrototypePanelProps {
  id: string;
  page: PageInfo | null;
  root: Record<string, unknown> | undefined;
}

const options = <T extends string>(labels: Record<T, string>, keys: T[] = Object.keys(labels) as T[]) =>
  keys.map((value) => ({ value, label: labels[value] }));

export function PrototypePanel({ id, page, root }: PrototypePanelProps) {
  const editor = useEditor();
  const pauseNote = usePause()?.note ?? null;
  // Absent while paused.
  const edit = layerEdit(editor);
  const boxOf = editor.boxOf;
  const pages: PageScreens[] = useMemo(() => (root ? pagesOf(root) : page ? [page] : []) as PageScreens[], [root, page]);
  const pageNodes = page?.children ?? [];
  const all = root ? [root as DocNode] : pageNodes;
  const node = lookupNode(pageNodes, id, all);
  const ownership = ownershipOf(pageNodes, id, all);
  if (!node || !ownership) {
    return (
      <div className="insp-empty muted">
        <p>Select a layer on the canvas</p>
        <p>or in Layers to inspect it.</p>
      </div>
    );
  }
  const topLevel = !id.includes("/") && pageNodes.some((n) => n.id === id);
  const screen = topLevel && isScreen(node, all);
  const update = (props: Record<string, unknown>) => edit?.([{ op: "update", id, props }]);
  return (
    <>
      {pauseNote ? <div className="insp-pause proto-pause" role="note">{pauseNote}</div> : null}
      <InteractionsSection id={id} ownership={ownership} screen={screen} groups={destinationsFor(pages, id, all)} pages={pages}
        update={edit ? update : undefined} />
      <ScrollingSection id={id} node={node} screen={screen} pageNodes={pageNodes} all={all} boxOf={boxOf} update={edit ? update : undefined} />
      {screen ? <FlowSection node={node} pages={pages} update={edit ? update : undefined} /> : null}
    </>
  );
}

type Update = ((props: Record<string, unknown>) => void) | undefined;

interface InteractionsProps {
  id: string;
  ownership: Ownership;
  screen: boolean;
  groups: DestinationGroup[];
  pages: PageScreens[];
  update: Update;
}

function InteractionsSection({ ownership, screen, groups, pages, update }: InteractionsProps) {
  const list = effectiveReactions(ownership);
  const first = firstDestination(groups);
  const write = update && ((next: Reaction[]) => update({ reactions: reactionsValue(ownership, next) }));
  const note = instanceNote(ownership);
  return (
    <Section title="Interactions">
      <div className="insp-row">
        <button type="button" className="btn ghost" disabled={!write} onClick={() => write?.(addInteraction(list, first))}>Add interaction</button>
      </div>
      {note ? (
        <div className="proto-note">
          <p className="muted">{note.text}</p>
          <button type="button" className="btn ghost" disabled={!update}
            onClick={() => update?.({ reactions: note.button === "Turn off" ? [] : null })}>{note.button}</button>
        </div>
      ) : null}
      {nothingHappens(ownership) ? <p className="muted">Nothing happens on click. Add an interaction to open another frame in Present.</p> : null}
      {list.map((r, i) => (
        <ReactionRow key={i} index={i} reaction={r} list={list} screen={screen} groups={groups} pages={pages} first={first}
          change={write && ((next) => write(replaceAt(list, i, next)))} remove={write && (() => write(removeAt(list, i)))} />
      ))}
    </Section>
  );
}

interface RowProps {
  index: number;
  reaction: Reaction;
  list: Reaction[];
  screen: boolean;
  groups: DestinationGroup[];
  pages: PageScreens[];
  first: string | null;
  change?: (r: Reaction) => void;
  remove?: () => void;
}

function ReactionRow({ index, reaction: r, list, screen, groups, pages, first, change, remove }: RowProps) {
  const n = index + 1;
  const title = screen ? `Interaction ${n}` : triggerLabels[r.trigger];
  const set = (patch: Partial<Reaction>) => change?.({ ...r, ...patch });
  return (
    <div className="proto-reaction" role="group" aria-label={title}>
      <div className="proto-reaction-head">
        <h4>{title}</h4>
        <button type="button" className="btn ghost" aria-label={`Remove interaction ${n}`} title={`Remove interaction ${n}`}
          disabled={!remove} onClick={remove}><Icon name="minus" size={14} /></button>
      </div>
      {screen ? (
        <Labelled text="Trigger">
          <SelectField<Trigger> label="Trigger" value={r.trigger} options={options(triggerLabels, triggerChoices(list, index))}
            onCommit={change && ((t) => {
              const next: Reaction = { ...r, trigger: t };
              if (t === "click") delete next.delay;
              change(next);
            })} />
        </Labelled>
      ) : null}
      {r.trigger === "after-delay" ? (
        <NumberField label="Delay" value={delayOf(r)} min={0} max={10000} step={100} precision={0}
          onCommit={change && ((v) => set({ delay: Math.round(v) }))} />
      ) : null}
      <Labelled text="Action">
        <SelectField<Action> label="Action" value={r.action} options={options(actionLabels)}
          onCommit={change && ((a) => {
            const next = switchAction(r, a, first);
            if (next) change(next);
          })} />
      </Labelled>
      {hasDestination(r.action) ? <DestinationField reaction={r} groups={groups} pages={pages} onPick={change && ((d) => set({ destination: d }))} /> : null}
      {r.action === "overlay" ? (
        <>
          <Labelled text="Position">
            <SelectField<OverlayPosition> label="Position" value={r.position ?? "center"} options={options(positionLabels)}
              onCommit={change && ((p) => set({ position: p }))} />
          </Labelled>
          <Check label="Dim the screen under it" checked={r.dim !== false} onChange={change && ((v) => set({ dim: v }))} />
          <Check label="Close on a click outside" checked={r.closeOnOutside !== false} onChange={change && ((v) => set({ closeOnOutside: v }))} />
        </>
      ) : null}
      {r.action === "back" ? <p className="muted">Goes back the way it came.</p> : null}
      {r.action === "close" ? <p className="muted">Closes the overlay on top, the way it opened.</p> : null}
      {hasDestination(r.action) ? (
        <>
          <Labelled text="Transition">
            <SelectField<Transition> label="Transition" value={transitionOf(r)} options={options(transitionLabels)}
              onCommit={change && ((t) => set({ transition: t }))} />
          </Labelled>
          {transitionOf(r) !== "instant" ? (
            <NumberField label="Duration" value={durationOf(r)} min={0} max={2000} step={50} precision={0}
              onCommit={change && ((v) => set({ duration: Math.round(v) }))} />
          ) : null}
        </>
      ) : null}
    </div>
  );
}

function Labelled({ text, children }: { text: string; children: React.ReactNode }) {
  return (
    <div className="proto-labelled">
      <span className="insp-label">{text}</span>
      {children}
    </div>
  );
}

function Check({ label, checked, onChange }: { label: string; checked: boolean; onChange?: (v: boolean) => void }) {
  return (
    <label className="proto-check">
      <input type="checkbox" aria-label={label} checked={checked} disabled={!onChange} onChange={(e) => onChange?.(e.target.checked)} />
      {label}
    </label>
  );
}

const noChoice = "";

function DestinationField({ reaction, groups, pages, onPick }: { reaction: Reaction; groups: DestinationGroup[]; pages: PageScreens[]; onPick?: (id: string) => void }) {
  const state = destinationState(groups, pages, reaction.destination);
  const screens = (g: DestinationGroup) => g.screens.map((s) => <option key={s.id} value={s.id}>{s.name}</option>);
  return (
    <>
      <Labelled text="Destination">
        <label className="insp-field insp-select">
          <select aria-label="Destination" value={state.kind === "none" ? noChoice : state.id} disabled={!onPick}
            onChange={(e) => { if (e.target.value !== noChoice) onPick?.(e.target.value); }}>
            {state.kind === "none" ? <option value={noChoice}>Choose a frame</option> : null}
            {state.kind === "elsewhere" ? <option value={state.id}>{state.label}</option> : null}
            {state.kind === "missing" ? <option value={state.id}>Missing frame</option> : null}
            {groups.length > 1 ? groups.map((g) => <optgroup key={g.page.id} label={g.page.name}>{screens(g)}</optgroup>) : groups.flatMap(screens)}
          </select>
        </label>
      </Labelled>
      {state.kind === "elsewhere" ? <p className="proto-warning">{elsewhereNote}</p> : null}
      {state.kind === "missing" ? <p className="proto-warning">{missingNote}</p> : null}
    </>
  );
}

interface ScrollingProps {
  id: string;
  node: DocNode;
  screen: boolean;
  pageNodes: DocNode[];
  all: DocNode[];
  boxOf(id: string): Rect | undefined;
  update: Update;
}

const numberOr = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);

function ScrollingSection({ id, node, screen, pageNodes, all, boxOf, update }: ScrollingProps) {
  const box = boxOf(id);
  let parent: DocNode | null = null;
  if (!id.includes("/")) parent = positionIndex(pageNodes).get(id)?.parent ?? null;
  const underScreen = parent !== null && pageNodes.includes(parent) && isScreen(parent, all);
  const scrollable = !screen && node.type === "frame";
  if (!screen && !scrollable && !underScreen) return null;
  const overflow = overflowOf(node);
  const warning = overflowWarning(node);
  const fixed = node.scrollPosition === "fixed";
  return (
    <Section title="Scrolling">
      {screen ? (
        <p className="muted" data-testid="scroll-note">
          {scrollingNote(box?.width ?? numberOr(node.width, 0), box?.height ?? numberOr(node.height, 0))}
        </p>
      ) : null}
      {scrollable ? (
        <>
          <Labelled text="Overflow">
            <SelectField<"none" | Overflow> label="Overflow" value={overflow ?? "none"} options={overflowOptions}
              onCommit={update && ((v) => update({ overflow: v === "none" ? null : v }))} />
          </Labelled>
          {overflow ? <p className="muted">Clips its content; it scrolls in Present.</p> : null}
          {warning ? <p className="proto-warning">{warning}</p> : null}
        </>
      ) : null}
      {underScreen && parent ? (
        <>
          <Labelled text="Position when scrolling">
            <SelectField<"scroll" | "fixed"> label="Position when scrolling" value={fixed ? "fixed" : "scroll"}
              options={[{ value: "scroll", label: "Scroll with parent" }, { value: "fixed", label: "Fixed" }]}
              onCommit={update && ((v) => update({ scrollPosition: v === "fixed" ? "fixed" : null }))} />
          </Labelled>
          {fixed ? <p className="muted">{fixedNote(fixedSide(node, box, boxOf(parent.id)))}</p> : null}
        </>
      ) : null}
    </Section>
  );
}

function FlowSection({ node, pages, update }: { node: DocNode; pages: PageScreens[]; update: Update }) {
  const name = typeof node.flowStart === "string" ? node.flowStart : null;
  return (
    <Section title="Flow starting point">
      <Check label="Start a flow on this frame" checked={name !== null}
        onChange={update && ((on) => update({ flowStart: on ? nextFlowName(flowNames(pages)) : null }))} />
      {name !== null ? (
        <TextField label="Flow name" value={name} onCommit={update && ((typed) => {
          const next = flowRename(name, typed);
          if (next !== null) update({ flowStart: next });
        })} />
      ) : null}
    </Section>
  );
}
