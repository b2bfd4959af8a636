import { beforeEach, describe, expect, it } from "vitest";
import { createCommentsUiStore } from "./commentsUi";

const draft = { anchor: { x: 1, y: 2 }, at: { x: 1, y: 2 } };

describe("CommentsUiStore", () => {
  let store = createCommentsUiStore();
  beforeEach(() => {
    store = createCommentsUiStore();
  });

  it("turning comment mode on shows hidden pins; off drops the draft and its text", () => {
    store.setState({ hidden: true });
    store.getState().setCommenting(true);
    expect(store.getState()).toMatchObject({ commenting: true, hidden: false });
    store.getState().setDraft(draft);
    store.getState().setDraftBody("text");
    store.getState().open(null);
    store.getState().setDraft(draft);
    store.getState().setDraftBody("text");
    store.getState().setCommenting(false);
    expect(store.getState()).toMatchObject({ commenting: false, draft: null, draftBody: "" });
  });

  it("toggling hidden closes the open thread and the draft", () => {
    store.setState({ openId: "t", draft, draftBody: "x" });
    store.getState().toggleHidden();
    expect(store.getState()).toMatchObject({ hidden: true, openId: null, draft: null, draftBody: "" });
    store.getState().toggleHidden();
    expect(store.getState().hidden).toBe(false);
  });

  it("opening a thread drops the draft; a draft clears its text and closes the thread", () => {
    store.setState({ draft, draftBody: "x" });
    store.getState().open("t");
    expect(store.getState()).toMatchObject({ openId: "t", draft: null, draftBody: "" });
    store.getState().setDraftBody("left over");
    store.getState().setDraft(draft);
    expect(store.getState()).toMatchObject({ openId: null, draft, draftBody: "" });
  });

  it("reset returns to the defaults", () => {
    store.setState({ commenting: true, hidden: true, openId: "t", draft, draftBody: "x", focus: "t" });
    store.getState().reset();
    expect(store.getState()).toMatchObject({ commenting: false, hidden: false, openId: null, draft: null, draftBody: "", focus: null });
  });
});
