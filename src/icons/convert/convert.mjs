// Turns the pinned icon set packages into the daemon's embedded icon data: one gzip-compressed
// JSON file per data file, with the package's licence beside it.
//
//   node convert.mjs <node_modules folder> <output folder>
//
// The packages are read as data only: no package code is loaded or run. Every output is written
// in a fixed order (names sorted) so that the same packages give the same bytes.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [modules, outDir] = process.argv.slice(2);
if (!modules || !outDir) {
  console.error('usage: node convert.mjs <node_modules> <output folder>');
  process.exit(2);
}

const pkgDir = (name) => path.join(modules, ...name.split('/'));
const readText = (file) => fs.readFileSync(file, 'utf8');
const fail = (msg) => {
  throw new Error(msg);
};

function packageInfo(name) {
  const p = JSON.parse(readText(path.join(pkgDir(name), 'package.json')));
  return { version: p.version, license: p.license };
}

// Root attributes that belong to one rendering of an icon rather than to its drawing: the
// daemon writes its own namespace and size, and class names, roles and accessibility flags
// come from the page an icon is placed on.
const droppedAttrs = new Set(['xmlns', 'width', 'height', 'class', 'role', 'aria-hidden', 'data-slot']);

function attrsOf(text) {
  const attrs = {};
  for (const m of text.matchAll(/([\w:-]+)\s*=\s*"([^"]*)"/g)) {
    if (droppedAttrs.has(m[1]) || m[1].startsWith('xmlns:')) continue;
    attrs[m[1]] = m[2];
  }
  return attrs;
}

// One SVG file → its kept root attributes and its inner markup, with the white space between
// tags removed (the icon sets hold no text content) and any <title> dropped.
function readSVG(file) {
  const text = readText(file);
  const m = text.match(/<svg\b([^>]*)>([\s\S]*)<\/svg>/);
  if (!m) fail(`${file}: no svg element`);
  const body = m[2]
    .replace(/<title>[\s\S]*?<\/title>/g, '')
    .replace(/>\s+</g, '><')
    .trim();
  if (!body) fail(`${file}: empty icon`);
  return { attrs: attrsOf(m[1]), body };
}

const escapeAttr = (v) => String(v).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/"/g, '&quot;');

// [[tag, {attr: value}], ...] → markup.
function nodesMarkup(nodes) {
  return nodes
    .map(([tag, attrs]) => {
      const a = Object.entries(attrs)
        .map(([k, v]) => ` ${k}="${escapeAttr(v)}"`)
        .join('');
      return `<${tag}${a}/>`;
    })
    .join('');
}

// Reads the one array or object literal that a generated icon module assigns to a constant
// (`const X = [...]` or `const X = {...}`): strings, numbers, arrays and objects whose keys are
// bare names or strings. Anything else is refused.
function literalOf(file) {
  const text = readText(file);
  const start = text.search(/=\s*[[{]/);
  if (start < 0) fail(`${file}: no literal`);
  let i = text.indexOf('=', start) + 1;
  const ws = () => {
    while (i < text.length && /\s/.test(text[i])) i++;
  };
  const expect = (c) => {
    ws();
    if (text[i] !== c) fail(`${file}: expected ${c} at ${i}`);
    i++;
  };
  const value = () => {
    ws();
    const c = text[i];
    if (c === '[') {
      i++;
      const out = [];
      ws();
      while (text[i] !== ']') {
        out.push(value());
        ws();
        if (text[i] === ',') i++;
        ws();
      }
      i++;
      return out;
    }
    if (c === '{') {
      i++;
      const out = {};
      ws();
      while (text[i] !== '}') {
        let key;
        if (text[i] === '"') key = value();
        else {
          const m = /^[A-Za-z_$][\w$-]*/.exec(text.slice(i, i + 64));
          if (!m) fail(`${file}: bad key at ${i}`);
          key = m[0];
          i += key.length;
        }
        expect(':');
        out[key] = value();
        ws();
        if (text[i] === ',') i++;
        ws();
      }
      i++;
      return out;
    }
    if (c === '"') {
      const m = /^"(?:[^"\\]|\\.)*"/.exec(text.slice(i));
      if (!m) fail(`${file}: bad string at ${i}`);
      i += m[0].length;
      return JSON.parse(m[0]);
    }
    const m = /^-?\d+(\.\d+)?/.exec(text.slice(i, i + 32));
    if (!m) fail(`${file}: unexpected ${JSON.stringify(c)} at ${i}`);
    i += m[0].length;
    return m[0];
  };
  return value();
}

// Builds a variant from name → {attrs, body}: the attributes most icons share become the
// variant's; an icon with other root attributes keeps its own ({"a", "b"}).
function variant(icons) {
  const counts = new Map();
  for (const { attrs } of icons.values()) {
    const k = JSON.stringify(sortedObject(attrs));
    counts.set(k, (counts.get(k) || 0) + 1);
  }
  let common = '{}';
  let best = -1;
  for (const [k, n] of counts) {
    if (n > best) [common, best] = [k, n];
  }
  const attrs = JSON.parse(common);
  if (!attrs.viewBox) fail('variant without viewBox');
  const out = {};
  for (const name of [...icons.keys()].sort()) {
    const icon = icons.get(name);
    out[name] =
      JSON.stringify(sortedObject(icon.attrs)) === common
        ? icon.body
        : { a: sortedObject(icon.attrs), b: icon.body };
  }
  return { attrs, icons: out };
}

function sortedObject(o) {
  const out = {};
  for (const k of Object.keys(o).sort()) out[k] = o[k];
  return out;
}

const svgFiles = (dir) =>
  fs
    .readdirSync(dir)
    .filter((f) => f.endsWith('.svg'))
    .sort();

// ---- the seven sets ----

function lucide() {
  const dir = path.join(pkgDir('lucide'), 'dist', 'esm');
  const defaults = literalOf(path.join(dir, 'defaultAttributes.mjs'));
  const rootAttrs = {};
  for (const [k, v] of Object.entries(defaults)) {
    if (!droppedAttrs.has(k)) rootAttrs[k] = String(v);
  }
  const icons = new Map();
  for (const f of fs.readdirSync(path.join(dir, 'icons')).filter((f) => f.endsWith('.mjs'))) {
    const nodes = literalOf(path.join(dir, 'icons', f));
    icons.set(f.slice(0, -4), { attrs: rootAttrs, body: nodesMarkup(nodes) });
  }
  // The export list names every icon once under its own name and again under each of its old
  // names; the old names become aliases, both as written for lookups (AlarmCheck → alarm-check)
  // and with digits set apart the way the icon names are (CheckCircle2 → check-circle-2).
  const aliases = {};
  const exportsText = readText(path.join(dir, 'iconsAndAliases.mjs'));
  for (const m of exportsText.matchAll(/export \{([^}]*)\} from '\.\/icons\/([\w-]+)\.mjs'/g)) {
    const target = m[2];
    if (!icons.has(target)) fail(`lucide: alias of a missing icon ${target}`);
    for (const [, name] of m[1].matchAll(/default as (\w+)/g)) {
      if (name === pascal(target)) continue; // the icon's own name
      for (const alias of new Set([kebab(name), spacedDigits(name)])) {
        if (!icons.has(alias)) aliases[alias] = target;
      }
    }
  }
  return { variants: { default: variant(icons) }, aliases: sortedObject(aliases) };
}

// The daemon's own name form: a "-" before an upper-case letter that follows a lower-case
// letter or a digit, then lower case.
function kebab(s) {
  let out = '';
  for (let i = 0; i < s.length; i++) {
    const c = s[i];
    if (/[A-Z]/.test(c)) {
      if (i > 0 && /[a-z0-9]/.test(s[i - 1]) && !out.endsWith('-')) out += '-';
      out += c.toLowerCase();
    } else out += c;
  }
  return out;
}

// The export name the icon set gives an icon: arrow-down-0-1 → ArrowDown01.
function pascal(name) {
  return name
    .split('-')
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
    .join('');
}

function spacedDigits(s) {
  return kebab(s)
    .replace(/([a-z])(\d)/g, '$1-$2')
    .replace(/(\d)([a-z])/g, '$1-$2');
}

function feather() {
  const dir = pkgDir('feather-icons');
  const bodies = JSON.parse(readText(path.join(dir, 'dist', 'icons.json')));
  const icons = new Map();
  for (const name of Object.keys(bodies)) {
    const file = path.join(dir, 'dist', 'icons', `${name}.svg`);
    if (!fs.existsSync(file)) fail(`feather: no svg for ${name}`);
    icons.set(name, { attrs: readSVG(file).attrs, body: bodies[name] });
  }
  return { variants: { default: variant(icons) } };
}

function phosphor() {
  const dir = path.join(pkgDir('@phosphor-icons/core'), 'assets');
  const variants = {};
  for (const weight of ['thin', 'light', 'regular', 'bold', 'fill', 'duotone']) {
    const icons = new Map();
    const suffix = weight === 'regular' ? '.svg' : `-${weight}.svg`;
    for (const f of svgFiles(path.join(dir, weight))) {
      if (!f.endsWith(suffix)) fail(`phosphor: unexpected file ${weight}/${f}`);
      icons.set(f.slice(0, -suffix.length), readSVG(path.join(dir, weight, f)));
    }
    variants[weight] = variant(icons);
  }
  return { variants };
}

function material() {
  const dir = pkgDir('@material-symbols/svg-400');
  const variants = {};
  for (const style of ['outlined', 'rounded', 'sharp']) {
    const plain = new Map();
    const filled = new Map();
    for (const f of svgFiles(path.join(dir, style))) {
      const icon = readSVG(path.join(dir, style, f));
      if (f.endsWith('-fill.svg')) filled.set(f.slice(0, -'-fill.svg'.length), icon);
      else plain.set(f.slice(0, -'.svg'.length), icon);
    }
    variants[style] = variant(plain);
    variants[`${style}-fill`] = variant(filled);
  }
  return { variants };
}

function tabler() {
  const dir = path.join(pkgDir('@tabler/icons'), 'icons');
  const variants = {};
  for (const style of ['outline', 'filled']) {
    const icons = new Map();
    for (const f of svgFiles(path.join(dir, style))) {
      icons.set(f.slice(0, -4), readSVG(path.join(dir, style, f)));
    }
    variants[style] = variant(icons);
  }
  return { variants };
}

function heroicons() {
  const dir = pkgDir('heroicons');
  const variants = {};
  for (const [name, sub] of [
    ['outline', '24/outline'],
    ['solid', '24/solid'],
    ['mini', '20/solid'],
    ['micro', '16/solid'],
  ]) {
    const icons = new Map();
    for (const f of svgFiles(path.join(dir, sub))) {
      icons.set(f.slice(0, -4), readSVG(path.join(dir, sub, f)));
    }
    variants[name] = variant(icons);
  }
  return { variants };
}

function simpleIcons() {
  const dir = pkgDir('simple-icons');
  const icons = new Map();
  for (const f of svgFiles(path.join(dir, 'icons'))) {
    icons.set(f.slice(0, -4), readSVG(path.join(dir, 'icons', f)));
  }
  const colors = {};
  const titles = {};
  for (const entry of JSON.parse(readText(path.join(dir, 'data', 'simple-icons.json')))) {
    if (!icons.has(entry.slug)) fail(`simple-icons: no svg for ${entry.slug}`);
    if (!/^[0-9A-Fa-f]{6}$/.test(entry.hex)) fail(`simple-icons: bad colour for ${entry.slug}`);
    colors[entry.slug] = `#${entry.hex.toUpperCase()}`;
    titles[entry.slug] = entry.title;
  }
  return {
    variants: { default: variant(icons) },
    colors: sortedObject(colors),
    titles: sortedObject(titles),
  };
}

const sets = [
  { file: 'lucide', pkg: 'lucide', license: 'LICENSE', build: lucide },
  { file: 'feather', pkg: 'feather-icons', license: 'LICENSE', build: feather },
  { file: 'phosphor', pkg: '@phosphor-icons/core', license: 'LICENSE', build: phosphor },
  { file: 'material', pkg: '@material-symbols/svg-400', license: 'LICENSE', build: material },
  { file: 'tabler', pkg: '@tabler/icons', license: 'LICENSE', build: tabler },
  { file: 'heroicons', pkg: 'heroicons', license: 'LICENSE', build: heroicons },
  { file: 'simple-icons', pkg: 'simple-icons', license: 'LICENSE.md', build: simpleIcons },
];

fs.mkdirSync(outDir, { recursive: true });
for (const f of fs.readdirSync(outDir)) {
  if (f.endsWith('.tmp')) fs.rmSync(path.join(outDir, f)); // left by a stopped run
}
for (const set of sets) {
  const info = packageInfo(set.pkg);
  const data = { library: set.file, version: info.version, license: info.license, ...set.build() };
  const json = Buffer.from(JSON.stringify(data));
  const gz = zlib.gzipSync(json, { level: 9 });
  // Written under another name and moved into place, so a stopped build leaves no half file.
  const target = path.join(outDir, `${set.file}.json.gz`);
  fs.writeFileSync(`${target}.tmp`, gz);
  fs.renameSync(`${target}.tmp`, target);
  fs.copyFileSync(path.join(pkgDir(set.pkg), set.license), path.join(outDir, `${set.file}.LICENSE`));
  const counts = Object.entries(data.variants)
    .map(([v, d]) => `${v} ${Object.keys(d.icons).length}`)
    .join(', ');
  console.log(`${set.file} ${info.version}: ${counts}; ${json.length} B JSON, ${gz.length} B gzip`);
}
