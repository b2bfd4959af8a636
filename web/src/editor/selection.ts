// The selection: one list of ids in the order they were chosen, and which of them is the primary
// one (the layer the rulers, the layer tree's reveal and a deeper click start from). The primary is
// always in the list, and there is none only when the list is empty.
import { createStore } from "zustand/vanilla";

export interface SelectionState {
  // Replaced, never changed in place.
  ids: string[];
  primary: string | null;
}

const none: string[] = [];

export class Selection {
  readonly store = createStore<SelectionState>()(() => ({ ids: none, primary: null }));

  get ids(): string[] {
    return this.store.getState().ids;
  }

  get primary(): string | null {
    return this.store.getState().primary;
  }

  has(id: string): boolean {
    return this.store.getState().ids.includes(id);
  }

  // One id alone, or nothing.
  select(id: string | null): void {
    this.set(id === null ? none : [id], id);
  }

  // Several ids; the last becomes the primary.
  selectMany(ids: readonly string[]): void {
    this.set(ids.length === 0 ? none : [...ids], ids[ids.length - 1] ?? null);
  }

  // Adds an id at the end, keeping the primary (it becomes the primary only of an empty selection),
  // or takes it out (when it was the primary, the last id left becomes the primary).
  toggle(id: string): void {
    const { ids, primary } = this.store.getState();
    if (ids.includes(id)) {
      const rest = ids.filter((x) => x !== id);
      this.set(rest, primary === id ? (rest[rest.length - 1] ?? null) : primary);
    } else {
      this.set([...ids, id], primary ?? id);
    }
  }

  clear(): void {
    this.set(none, null);
  }

  private set(ids: string[], primary: string | null): void {
    const cur = this.store.getState();
    const same = cur.ids.length === ids.length && cur.ids.every((id, i) => id === ids[i]);
    if (same && cur.primary === primary) return;
    this.store.setState({ ids: same ? cur.ids : ids, primary });
  }
}
