// A small reader for the formatted text agents write. It yields plain data that the view turns
// into elements; nothing an agent wrote ever becomes markup, an address or a loaded image.

export type Inline =
  | { kind: "text"; text: string }
  | { kind: "code"; text: string }
  | { kind: "bold"; children: Inline[] }
  | { kind: "italic"; children: Inline[] }
  | { kind: "link"; text: string; url: string };

export type Align = "left" | "center" | "right" | null;

export type Block =
  | { kind: "heading"; level: number; text: string }
  | { kind: "paragraph"; text: string }
  | { kind: "list"; ordered: boolean; items: string[] }
  | { kind: "quote"; blocks: Block[] }
  | { kind: "code"; lang: string; text: string }
  | { kind: "rule" }
  | { kind: "table"; header: string[]; align: Align[]; rows: string[][] };

const fenceRe = /^ {0,3}```\s*([\w+-]*)\s*$/;
const headingRe = /^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$/;
const ruleRe = /^ {0,3}([-*_])(?:\s*\1){2,}\s*$/;
const quoteRe = /^ {0,3}>\s?(.*)$/;
const bulletRe = /^ {0,3}([-*+])\s+(.*)$/;
const numberRe = /^ {0,3}(\d{1,9})[.)]\s+(.*)$/;
const alignRe = /^\s*\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/;

function cells(line: string): string[] {
  let s = line.trim();
  if (s.startsWith("|")) s = s.slice(1);
  if (s.endsWith("|") && !s.endsWith("\\|")) s = s.slice(0, -1);
  const out: string[] = [];
  let cur = "";
  for (let i = 0; i < s.length; i++) {
    if (s[i] === "\\" && s[i + 1] === "|") {
      cur += "|";
      i++;
    } else if (s[i] === "|") {
      out.push(cur.trim());
      cur = "";
    } else cur += s[i];
  }
  out.push(cur.trim());
  return out;
}

function alignOf(cell: string): Align {
  const c = cell.trim();
  const l = c.startsWith(":");
  const r = c.endsWith(":");
  return l && r ? "center" : r ? "right" : l ? "left" : null;
}

const listMarker = (line: string): { ordered: boolean; text: string } | null => {
  const b = bulletRe.exec(line);
  if (b && !ruleRe.test(line)) return { ordered: false, text: b[2] };
  const n = numberRe.exec(line);
  return n ? { ordered: true, text: n[2] } : null;
};

const startsBlock = (line: string, next: string | undefined): boolean =>
  fenceRe.test(line) ||
  headingRe.test(line) ||
  ruleRe.test(line) ||
  quoteRe.test(line) ||
  listMarker(line) !== null ||
  (line.includes("|") && next !== undefined && alignRe.test(next) && next.includes("-"));

export function parseBlocks(source: string): Block[] {
  const lines = source.replace(/\r\n?/g, "\n").split("\n");
  const blocks: Block[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (line.trim() === "") {
      i++;
      continue;
    }
    const fence = fenceRe.exec(line);
    if (fence) {
      const body: string[] = [];
      i++;
      while (i < lines.length && !/^ {0,3}```\s*$/.test(lines[i])) body.push(lines[i++]);
      i++;
      blocks.push({ kind: "code", lang: fence[1], text: body.join("\n") });
      continue;
    }
    const heading = headingRe.exec(line);
    if (heading) {
      blocks.push({ kind: "heading", level: heading[1].length, text: heading[2] });
      i++;
      continue;
    }
    if (ruleRe.test(line)) {
      blocks.push({ kind: "rule" });
      i++;
      continue;
    }
    if (quoteRe.test(line)) {
      const body: string[] = [];
      while (i < lines.length && quoteRe.test(lines[i])) body.push(quoteRe.exec(lines[i++])![1]);
      blocks.push({ kind: "quote", blocks: parseBlocks(body.join("\n")) });
      continue;
    }
    const marker = listMarker(line);
    if (marker) {
      const items: string[] = [];
      const ordered = marker.ordered;
      while (i < lines.length) {
        const m = listMarker(lines[i]);
        if (m && m.ordered === ordered) {
          items.push(m.text);
          i++;
          continue;
        }
        // A continuation line, indented by at least two spaces, belongs to the item above.
        if (/^ {2,}\S/.test(lines[i]) && items.length > 0 && !m) {
          items[items.length - 1] += " " + lines[i].trim();
          i++;
          continue;
        }
        // A blank line between items of the same list keeps the list going.
        if (lines[i].trim() === "" && i + 1 < lines.length) {
          const after = listMarker(lines[i + 1]);
          if (after && after.ordered === ordered) {
            i++;
            continue;
          }
        }
        break;
      }
      blocks.push({ kind: "list", ordered, items });
      continue;
    }
    const next = lines[i + 1];
    if (line.includes("|") && next !== undefined && alignRe.test(next) && next.includes("-")) {
      const header = cells(line);
      const align = cells(next).map(alignOf);
      const rows: string[][] = [];
      i += 2;
      while (i < lines.length && lines[i].includes("|") && lines[i].trim() !== "") rows.push(cells(lines[i++]));
      blocks.push({ kind: "table", header, align, rows });
      continue;
    }
    const para: string[] = [line.trim()];
    i++;
    while (i < lines.length && lines[i].trim() !== "" && !startsBlock(lines[i], lines[i + 1])) para.push(lines[i++].trim());
    blocks.push({ kind: "paragraph", text: para.join(" ") });
  }
  return blocks;
}

const imageRe = /^!\[[^\]\n]*\]\([^)\n]*\)/;
const linkRe = /^\[([^\]\n]+)\]\(\s*([^)\s]+)(?:\s+"[^"\n]*")?\s*\)/;

export function parseInline(text: string): Inline[] {
  const out: Inline[] = [];
  let plain = "";
  const flush = () => {
    if (plain) out.push({ kind: "text", text: plain });
    plain = "";
  };
  let i = 0;
  while (i < text.length) {
    const rest = text.slice(i);
    const c = text[i];
    if (c === "`") {
      const end = text.indexOf("`", i + 1);
      if (end > i + 1) {
        flush();
        out.push({ kind: "code", text: text.slice(i + 1, end) });
        i = end + 1;
        continue;
      }
    }
    if (c === "!" && text[i + 1] === "[") {
      // An image stays its own words: fetching it could send document content anywhere.
      const m = imageRe.exec(rest);
      if (m) {
        plain += m[0];
        i += m[0].length;
        continue;
      }
    }
    if (c === "[") {
      const m = linkRe.exec(rest);
      if (m) {
        flush();
        out.push({ kind: "link", text: m[1], url: m[2] });
        i += m[0].length;
        continue;
      }
    }
    if ((c === "*" || c === "_") && text[i + 1] === c) {
      const mark = c + c;
      const end = text.indexOf(mark, i + 2);
      if (end > i + 2) {
        flush();
        out.push({ kind: "bold", children: parseInline(text.slice(i + 2, end)) });
        i = end + 2;
        continue;
      }
    }
    if (c === "*" && text[i + 1] !== " " && text[i + 1] !== undefined) {
      const end = text.indexOf("*", i + 1);
      if (end > i + 1 && text[end - 1] !== " ") {
        flush();
        out.push({ kind: "italic", children: parseInline(text.slice(i + 1, end)) });
        i = end + 1;
        continue;
      }
    }
    if (c === "\\" && i + 1 < text.length && /[\\`*_[\]()#>!|-]/.test(text[i + 1])) {
      plain += text[i + 1];
      i += 2;
      continue;
    }
    plain += c;
    i++;
  }
  flush();
  return out;
}
