// Comment mode of the open document; reset when another document opens.
import { create } from "zustand";

interface CommentsUiFields {
  commenting: boolean;
  hidden: boolean;
  openId: string | null;
  draft: unknown;
  draftBody: string;
  focus: string | null;
}

export interface CommentsUiState extends CommentsUiFields {
  set(patch: Partial<CommentsUiFields>): void;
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

export const useCommentsUi = create<CommentsUiState>()((set) => ({
  ...initial,
  set: (patch) => set(patch),
  reset: () => set({ ...initial }),
}));
