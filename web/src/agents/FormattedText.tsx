// Formatted text as React elements built from the reader's blocks: every piece is plain text.
import { memo, useMemo, type ReactNode } from "react";
import { parseBlocks, parseInline, type Block, type Inline } from "./markup";

function inlines(list: Inline[]): ReactNode[] {
  return list.map((n, i) => {
    switch (n.kind) {
      case "text":
        return n.text;
      case "code":
        return <code key={i}>{n.text}</code>;
      case "bold":
        return <strong key={i}>{inlines(n.children)}</strong>;
      case "italic":
        return <em key={i}>{inlines(n.children)}</em>;
      case "link":
        // Not clickable: the words, then the address to copy if the user wants it.
        return (
          <span key={i} className="ft-link">
            {n.text} <span className="ft-url">({n.url})</span>
          </span>
        );
    }
  });
}

const Text = ({ text }: { text: string }) => <>{inlines(parseInline(text))}</>;

function blockView(b: Block, i: number): ReactNode {
  switch (b.kind) {
    case "heading": {
      const Tag = `h${Math.min(6, b.level + 2)}` as "h3";
      return <Tag key={i} className={`ft-h ft-h${b.level}`}><Text text={b.text} /></Tag>;
    }
    case "paragraph":
      return <p key={i}><Text text={b.text} /></p>;
    case "list": {
      const Tag = b.ordered ? "ol" : "ul";
      return <Tag key={i}>{b.items.map((t, j) => <li key={j}><Text text={t} /></li>)}</Tag>;
    }
    case "quote":
      return <blockquote key={i}>{b.blocks.map(blockView)}</blockquote>;
    case "code":
      return <pre key={i} className="ft-code" data-lang={b.lang || undefined}><code>{b.text}</code></pre>;
    case "rule":
      return <hr key={i} />;
    case "table":
      return (
        <div key={i} className="ft-table-wrap">
          <table className="ft-table">
            <thead>
              <tr>{b.header.map((c, j) => <th key={j} style={{ textAlign: b.align[j] ?? undefined }}><Text text={c} /></th>)}</tr>
            </thead>
            <tbody>
              {b.rows.map((r, k) => (
                <tr key={k}>{b.header.map((_, j) => <td key={j} style={{ textAlign: b.align[j] ?? undefined }}><Text text={r[j] ?? ""} /></td>)}</tr>
              ))}
            </tbody>
          </table>
        </div>
      );
  }
}

export const FormattedText = memo(function FormattedText({ text }: { text: string }) {
  const blocks = useMemo(() => parseBlocks(text), [text]);
  return <div className="formatted">{blocks.map(blockView)}</div>;
});
