// The open page's tree of layers and its index (document order, parents, locked layers).
import type { DocNode } from "../document/expand";
import { indexTree, type TreeIndex } from "./tree";

export class PageTree {
  private tree: DocNode[] | null = null;
  private index: TreeIndex | null = null;

  // The page's top-level layers; null until the page is loaded.
  get nodes(): DocNode[] | null {
    return this.tree;
  }

  // Indexed once per tree.
  get ix(): TreeIndex | null {
    if (this.tree && !this.index) this.index = indexTree(this.tree);
    return this.index;
  }

  set(tree: DocNode[] | null): void {
    if (tree === this.tree) return;
    this.tree = tree;
    this.index = null;
  }
}
