// The window's copy, cut and paste events are offered to the layer clipboard first. Until a layer
// clipboard is attached nothing is copied and every event goes on to the page's own handlers.
export type ClipboardKind = "copy" | "cut" | "paste";

export interface LayerClipboard {
  // Whether the clipboard holds copied layers (a paste of them beats an image import).
  hasLayers(): boolean;
  // Returns true when the event was used.
  handle(kind: ClipboardKind, e: ClipboardEvent): boolean;
}

let attached: LayerClipboard | null = null;

export function attachLayerClipboard(c: LayerClipboard | null): void {
  attached = c;
}

export const hasCopiedLayers = (): boolean => attached?.hasLayers() ?? false;

export function offerClipboardEvent(kind: ClipboardKind, e: ClipboardEvent): boolean {
  return attached?.handle(kind, e) ?? false;
}
