import { afterEach, describe, expect, it, vi } from "vitest";
import { ColorField, NumberField, TextField, readNumber } from "./fields";
import { blur, byLabel, click, key, mount, pointer, typeInto, type Mounted } from "./testDom";

let m: Mounted | null = null;
afterEach(() => {
  m?.unmount();
  m = null;
});

describe("NumberField", () => {
  it.each([
    { text: "250", min: 1, max: 100, want: 100 },
    { text: "-4", min: 0, max: undefined, want: 0 },
    { text: "12.5", min: undefined, max: undefined, want: 12.5 },
    { text: "", min: undefined, max: undefined, want: null },
    { text: "abc", min: undefined, max: undefined, want: null },
    { text: "Infinity", min: undefined, max: undefined, want: null },
  ])("reads $text", ({ text, min, max, want }) => expect(readNumber(text, min, max)).toBe(want));

  it("commits a clamped number on Enter and nothing when unchanged", () => {
    const onCommit = vi.fn();
    m = mount(<NumberField label="W" value={10} min={1} max={500} onCommit={onCommit} />);
    const input = byLabel(m.host, "W");
    typeInto(input, "900");
    key(input, "Enter");
    expect(onCommit).toHaveBeenLastCalledWith(500);
    typeInto(input, "10");
    key(input, "Enter");
    typeInto(input, "");
    key(input, "Enter");
    expect(onCommit).toHaveBeenCalledTimes(1);
  });

  it("Escape restores without committing", () => {
    const onCommit = vi.fn();
    m = mount(<NumberField label="X" value={3.14159} onCommit={onCommit} />);
    const input = byLabel(m.host, "X");
    expect(input.value).toBe("3.14");
    typeInto(input, "99");
    key(input, "Escape");
    blur(input);
    expect(onCommit).not.toHaveBeenCalled();
    expect(input.value).toBe("3.14");
  });

  it("arrows add the step, ten times with Shift, and commit", () => {
    const onCommit = vi.fn();
    m = mount(<NumberField label="Gap" value={5} min={0} onCommit={onCommit} />);
    const input = byLabel(m.host, "Gap");
    key(input, "ArrowUp");
    expect(onCommit).toHaveBeenLastCalledWith(6);
    key(input, "ArrowUp", { shiftKey: true });
    expect(onCommit).toHaveBeenLastCalledWith(15);
    key(input, "ArrowDown", { shiftKey: true });
    expect(onCommit).toHaveBeenLastCalledWith(0);
  });

  it("a label drag moves one step per 2 px after 2 px and commits on release", () => {
    const onCommit = vi.fn();
    m = mount(<NumberField label="Rotation" value={10} onCommit={onCommit} />);
    const label = m.host.querySelector('[data-testid="drag-Rotation"]')!;
    pointer(label, "pointerdown", 100);
    pointer(label, "pointermove", 102);
    pointer(label, "pointerup", 102);
    expect(onCommit).not.toHaveBeenCalled();
    pointer(label, "pointerdown", 100);
    pointer(label, "pointermove", 110);
    expect(byLabel(m.host, "Rotation").value).toBe("15");
    pointer(label, "pointerup", 110);
    expect(onCommit).toHaveBeenLastCalledWith(15);
    pointer(label, "pointerdown", 100);
    pointer(label, "pointermove", 96, true);
    pointer(label, "pointerup", 96);
    expect(onCommit).toHaveBeenLastCalledWith(-10);
  });

  it("is read-only without a commit function", () => {
    m = mount(<NumberField label="H" value={4} />);
    const input = byLabel(m.host, "H");
    expect(input.readOnly).toBe(true);
  });
});

describe("TextField", () => {
  it("Enter commits a change, Escape restores, Mod+Enter in a multi-line field", () => {
    const onCommit = vi.fn();
    m = mount(<TextField label="Name" value="a" onCommit={onCommit} />);
    const input = byLabel(m.host, "Name");
    typeInto(input, "b");
    key(input, "Escape");
    blur(input);
    expect(onCommit).not.toHaveBeenCalled();
    typeInto(input, "c");
    key(input, "Enter");
    expect(onCommit).toHaveBeenLastCalledWith("c");
    m.render(<TextField label="Body" multiline value="x" onCommit={onCommit} />);
    const area = byLabel<HTMLTextAreaElement>(m.host, "Body");
    typeInto(area, "x\ny");
    key(area, "Enter");
    expect(onCommit).toHaveBeenCalledTimes(1);
    key(area, "Enter", { ctrlKey: true });
    expect(onCommit).toHaveBeenLastCalledWith("x\ny");
  });
});

describe("after Enter", () => {
  it.each([
    { name: "a number field", ui: (f: (v: unknown) => void) => <NumberField label="Gap" value={0} onCommit={f} />, label: "Gap", text: "20", want: 20, mod: false },
    { name: "a text field", ui: (f: (v: unknown) => void) => <TextField label="Pad" value="0" onCommit={f} />, label: "Pad", text: "8 16", want: "8 16", mod: false },
    { name: "a multi-line field (Mod+Enter)", ui: (f: (v: unknown) => void) => <TextField label="Text content" value="a" multiline onCommit={f} />, label: "Text content", text: "b", want: "b", mod: true },
  ])("$name commits once and lets the keys go", ({ ui, label, text, want, mod }) => {
    const onCommit = vi.fn();
    m = mount(ui(onCommit));
    const input = byLabel<HTMLInputElement>(m.host, label);
    input.focus();
    typeInto(input, text);
    key(input, "Enter", { ctrlKey: mod });
    expect(onCommit).toHaveBeenCalledTimes(1);
    expect(onCommit).toHaveBeenCalledWith(want);
    // The next letters go to the canvas, not into the field.
    expect(document.activeElement).not.toBe(input);
  });
});

describe("ColorField", () => {
  const vars = { brand: { type: "color", value: "#ff0000" } };

  it.each([
    { entry: "#abc", want: "#AABBCC" },
    { entry: "abcd", want: "#AABBCCDD" },
    { entry: "12345678", want: "#12345678" },
  ])("hex $entry commits $want", ({ entry, want }) => {
    const onCommit = vi.fn();
    m = mount(<ColorField label="Fill" value="#000000" variables={vars} onCommit={onCommit} />);
    const input = byLabel(m.host, "Fill");
    typeInto(input, entry);
    key(input, "Enter");
    expect(onCommit).toHaveBeenLastCalledWith(want);
  });

  it("ignores an invalid hex and drops the alpha byte at 100 %", () => {
    const onCommit = vi.fn();
    m = mount(<ColorField label="Fill" value="#FF000080" variables={vars} onCommit={onCommit} />);
    const input = byLabel(m.host, "Fill");
    typeInto(input, "#12");
    key(input, "Enter");
    expect(onCommit).not.toHaveBeenCalled();
    const opacity = byLabel(m.host, "Fill opacity");
    expect(opacity.value).toBe("50");
    typeInto(opacity, "100");
    key(opacity, "Enter");
    expect(onCommit).toHaveBeenLastCalledWith("#FF0000");
  });

  it("the variable menu writes $name, detaches to the colour and lists none", () => {
    const onCommit = vi.fn();
    m = mount(<ColorField label="Fill" value="#000000" variables={vars} onCommit={onCommit} />);
    click(byLabel(m.host, "Fill variables"));
    const entry = [...m.host.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent?.startsWith("brand"))!;
    click(entry);
    expect(onCommit).toHaveBeenLastCalledWith("$brand");

    m.render(<ColorField label="Fill" value="$brand" variables={vars} onCommit={onCommit} />);
    expect(m.host.querySelector('[data-testid="Fill variable"]')!.getAttribute("title")).toBe("brand: #FF0000");
    click(byLabel(m.host, "Fill variables"));
    const detach = [...m.host.querySelectorAll("button")].find((b) => b.textContent === "Detach variable")!;
    expect(detach.title).toBe("Keep its color as a plain value");
    click(detach);
    expect(onCommit).toHaveBeenLastCalledWith("#FF0000");

    m.render(<ColorField label="Fill" value="$gone" variables={{}} onCommit={onCommit} />);
    const shown = m.host.querySelector('[data-testid="Fill variable"]')!;
    expect(shown.textContent).toBe("missing");
    expect(shown.getAttribute("title")).toBe("gone is not a color variable of this file");
    click(byLabel(m.host, "Fill variables"));
    expect(m.host.textContent).toContain("No color variables yet");
    const gone = [...m.host.querySelectorAll("button")].find((b) => b.textContent === "Detach variable")!;
    expect(gone.disabled).toBe(true);
    expect(gone.title).toBe("The variable is missing");
  });
});
