// The device a screen stands for, and how much of it shows at once in Present. Pure: the properties panel's
// scrolling note, the canvas fold lines and Present all read the same rule.

export type Device = "phone" | "tablet" | "slide" | "desktop";

/** Width:height ratios that make a screen a slide, when neither phone nor tablet wide. */
const SLIDE_RATIOS: ReadonlyArray<readonly [number, number]> = [[16, 9], [4, 3]];

/** The viewport a device shows, as reference width and height; a screen's visible height scales
 *  the reference height by its own width. */
const VIEWPORTS: Record<Exclude<Device, "slide">, readonly [number, number]> = {
  phone: [390, 844],
  tablet: [834, 1194],
  desktop: [1440, 900],
};

/** The device of a screen box: width decides first, then a 16:9 or 4:3 ratio (within 1 %) makes a
 *  slide, anything else is a desktop screen. */
export function deviceOf(width: number, height: number): Device {
  if (width <= 600) return "phone";
  if (width <= 1024) return "tablet";
  if (height > 0 && SLIDE_RATIOS.some(([a, b]) => Math.abs(width * b - height * a) <= 0.01 * height * a)) return "slide";
  return "desktop";
}

/** The height of the screen shown at once: all of a slide, else the device's viewport scaled to the
 *  screen's width, never more than the screen itself. */
export function visibleHeight(width: number, height: number): number {
  const device = deviceOf(width, height);
  if (device === "slide") return height;
  const [refW, refH] = VIEWPORTS[device];
  return Math.min(height, Math.round((width * refH) / refW));
}

export interface ScreenView {
  device: Device;
  /** The screen's width and the height shown at once. */
  viewport: { width: number; height: number };
  /** True when the screen is taller than its viewport, so it scrolls in Present. */
  scrolls: boolean;
}

/** Everything Present and the editor need about one screen box. */
export function screenView(width: number, height: number): ScreenView {
  const shown = visibleHeight(width, height);
  return { device: deviceOf(width, height), viewport: { width, height: shown }, scrolls: height > shown };
}

/** The properties panel's one-line note on how a screen plays. */
export function scrollingNote(width: number, height: number): string {
  const view = screenView(width, height);
  return view.scrolls
    ? `Scrolls in Present · viewport ${view.viewport.width} × ${view.viewport.height}`
    : "Fits without scrolling";
}
