// Comment mode of the open document; reset when another document opens.
import { create } from "zustand";
import type { Point } from "../geometry/viewport";

// Where a comment is pinned on its page: to a node, x and y relative to its box and `at` the canvas
// point it was placed at; or, without a node, to the canvas point x, y. Threads keep theirs too.
export interface Anchor {
  page?: string;
  node?: string;
  x: number;
  y: number;
  at?: Point;
}

// A comment being written: where it will be anchored and the canvas point its popover starts from.
export interface CommentDraft {
  anchor: Anchor;
  at: Point;
}

interface CommentsUiFields {
  commenting: boolean;
  hidden: boolean;
  openId: string | null;
  draft: CommentDraft | null;
  draftBody: string;
  focus: string | null;
}

export interface CommentsUiState extends CommentsUiFields {
  // Turning comment mode on shows the pins again; turning it off drops the draft and its text.
  setCommenting(on: boolean): void;
  // Showing or hiding the pins closes the open thread and the draft.
  toggleHidden(): void;
  open(id: string | null): void;
  setDraft(draft: CommentDraft | null): void;
  setDraftBody(body: string): void;
  setFocus(id: string | null): void;
  reset(): void;
}

const initial: CommentsUiFields = {
  commenting: false,
  hidden: false,
  openId: null,
  draft: null,
  draftBody: "",
  focus: null,
};

export function createCommentsUiStore() {
  return create<CommentsUiState>()((set) => ({
    ...initial,
    setCommenting: (on) => set(on ? { commenting: true, hidden: false } : { commenting: false, draft: null, draftBody: "" }),
    toggleHidden: () => set((s) => ({ hidden: !s.hidden, openId: null, draft: null, draftBody: "" })),
    open: (id) => set({ openId: id, draft: null, draftBody: "" }),
    setDraft: (draft) => set({ draft, draftBody: "", openId: null }),
    setDraftBody: (draftBody) => set({ draftBody }),
    setFocus: (focus) => set({ focus }),
    reset: () => set({ ...initial }),
  }));
}

export const useCommentsUi = createCommentsUiStore();
