// Where the device and its screen stand on the stage, how far they are scaled, and where
// overlays sit over the screen. Pure.
import { deviceOf, visibleHeight, type Device } from "../prototype/device";
import type { Rect, Size } from "../geometry/viewport";
import type { OverlayPosition } from "./model";

export type DeviceOption = "auto" | "none";
export type ChromeKind = Device | "none";

export interface Chrome {
  radius: number;
  bezel: number;
  bar: number;
}

export const chromes: Record<ChromeKind, Chrome> = {
  phone: { radius: 44, bezel: 10, bar: 0 },
  tablet: { radius: 20, bezel: 14, bar: 0 },
  desktop: { radius: 10, bezel: 0, bar: 40 },
  slide: { radius: 0, bezel: 0, bar: 0 },
  none: { radius: 8, bezel: 0, bar: 0 },
};

export const stageMargin = 32;
export const maxScale = 1.5;

export const stageColours = { dark: "#1c1c1f", light: "#e9e9ec", fullscreen: "#000" } as const;

// The chrome a screen box gets: its device, or "none" when the device frame is off (a slide
// stays a slide).
export function chromeKind(width: number, height: number, device: DeviceOption): ChromeKind {
  const kind = deviceOf(width, height);
  return device === "none" && kind !== "slide" ? "none" : kind;
}

// Desktop and slide screens fill a fullscreen stage edge to edge.
export const fillsFullscreen = (kind: ChromeKind): boolean => kind === "desktop" || kind === "slide";

// The part of a screen shown at once: its width and its device's visible height.
export function shownSize(box: Size): Size {
  return { width: box.width, height: visibleHeight(box.width, box.height) };
}

export interface ScreenLayout {
  kind: ChromeKind;
  scale: number;
  margin: number;
  // Scaled chrome, in stage pixels.
  radius: number;
  bezel: number;
  bar: number;
  // The device's outer box and the screen's box, in stage pixels.
  device: Rect;
  screen: Rect;
  // The shown part of the screen, unscaled.
  shown: Size;
}

export function layoutScreen(stage: Size, box: Size, device: DeviceOption, fullscreen: boolean): ScreenLayout {
  const kind = chromeKind(box.width, box.height, device);
  const edgeToEdge = fullscreen && fillsFullscreen(kind);
  const chrome = chromes[kind];
  const margin = edgeToEdge ? 0 : stageMargin;
  const radius = edgeToEdge ? 0 : chrome.radius;
  const bar = edgeToEdge ? 0 : chrome.bar;
  const bezel = chrome.bezel;
  const shown = shownSize(box);
  const across = (stage.width - 2 * margin) / (shown.width + 2 * bezel);
  const down = (stage.height - 2 * margin) / (shown.height + 2 * bezel + bar);
  let scale = Math.min(across, down);
  if (!Number.isFinite(scale)) scale = kind === "slide" ? 0 : maxScale;
  if (kind !== "slide") scale = Math.min(scale, maxScale);
  scale = Math.max(0, scale);
  const outerW = (shown.width + 2 * bezel) * scale;
  const outerH = (shown.height + 2 * bezel + bar) * scale;
  const dx = (stage.width - outerW) / 2;
  const dy = (stage.height - outerH) / 2;
  return {
    kind,
    scale,
    margin,
    radius: radius * scale,
    bezel: bezel * scale,
    bar: bar * scale,
    device: { x: dx, y: dy, width: outerW, height: outerH },
    screen: {
      x: dx + bezel * scale,
      y: dy + (bezel + bar) * scale,
      width: shown.width * scale,
      height: shown.height * scale,
    },
    shown,
  };
}

// An overlay of the given scaled size over a screen of the given scaled size, relative to the
// screen's top-left corner: centred across, at the top, the bottom or the middle.
export function overlayPlace(screen: Size, overlay: Size, position: OverlayPosition): Rect {
  const x = (screen.width - overlay.width) / 2;
  const y =
    position === "top" ? 0 : position === "bottom" ? screen.height - overlay.height : (screen.height - overlay.height) / 2;
  return { x, y, width: overlay.width, height: overlay.height };
}

// The stage's colour: black behind an edge-to-edge fullscreen screen, else the chosen background.
export function stageColour(background: "dark" | "light", fullscreen: boolean, kind: ChromeKind | null): string {
  if (fullscreen && kind !== null && fillsFullscreen(kind)) return stageColours.fullscreen;
  return stageColours[background];
}
