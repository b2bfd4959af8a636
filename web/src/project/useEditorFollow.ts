// The editor follows where the document's changes happen: an undo or redo that touched exactly one
// other page opens it, and an agent showing another page is switched to on a fresh empty view, else
// offered.
import { useEffect, useRef } from "react";
import { toast } from "sonner";
import type { AgentIdentity } from "../agents/model";
import { usePresence } from "../stores/presence";
import type { PageInfo } from "../document/pages";

export interface FollowedView {
  docId: string;
  pages: PageInfo[];
  pageId: string | undefined;
  // The page's top-level layers: an empty page is a fresh view.
  nodes: readonly unknown[];
  identify(actor: string): AgentIdentity;
  openPage(id: string): void;
}

export function useEditorFollow({ docId, pages, pageId, nodes, identify, openPage }: FollowedView): void {
  const followed = usePresence((s) => s.followed);
  useEffect(() => {
    if (!followed || followed.docId !== docId || followed.pages.length !== 1) return;
    const target = followed.pages[0];
    if (target !== pageId && pages.some((p) => p.id === target)) openPage(target);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- an undo or redo is followed once, as it arrives
  }, [followed]);

  // Whether the person has used the view since it opened.
  const touchedByUser = useRef(false);
  useEffect(() => {
    const mark = () => (touchedByUser.current = true);
    window.addEventListener("pointerdown", mark, true);
    window.addEventListener("keydown", mark, true);
    return () => {
      window.removeEventListener("pointerdown", mark, true);
      window.removeEventListener("keydown", mark, true);
    };
  }, []);
  const shown = usePresence((s) => s.shown);
  useEffect(() => {
    if (!shown || shown.docId !== docId) return;
    const target = pages.find((p) => p.id === shown.pages[0]);
    if (!target || target.id === pageId) return;
    if (!touchedByUser.current && nodes.length === 0) return openPage(target.id);
    const who = shown.actor ? identify(shown.actor).label : "An agent";
    toast(`${who} is working on ${target.name}`, { action: { label: "Open", onClick: () => openPage(target.id) } });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- an agent's page is offered once, as it arrives
  }, [shown]);
}
