// Composer figures in Chromium. Prints the figures; never fails on speed.
//  1. Preparing a 3 MB 4000 × 3000 PNG attachment (decode, draw at 2048 px, encode WebP).
// The composer's own preparation code runs as built for the page.
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";
import { build } from "esbuild";
import { launchBrowser } from "./daemon.mjs";

const runs = Number(process.env.BENCH_RUNS ?? 15);
const here = dirname(fileURLToPath(import.meta.url));

// A photo-like PNG of about 3 MB: gradients with grain (grain is a bit mask of noise).
function png(width, height, grain) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc32 = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([len, body, crc]);
  };
  const row = width * 3 + 1;
  const raw = Buffer.alloc(row * height);
  let s = 12345;
  // Smooth light over the frame with a little sensor noise in the green of every fourth pixel.
  for (let y = 0; y < height; y++) {
    raw[y * row] = 0;
    for (let x = 0; x < width; x++) {
      const o = y * row + 1 + x * 3;
      s ^= s << 13;
      s ^= s >>> 17;
      s ^= s << 5;
      raw[o] = ((x * 200) / width) & 0xff;
      raw[o + 1] = ((y * 200) / height + ((x + y) % 4 === 0 ? (s >>> 8) & grain : 0)) & 0xff;
      raw[o + 2] = (((x + y) * 120) / (width + height)) & 0xff;
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", ihdr), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
}

const entry = `
import { prepare } from "../src/agents/composer/attachments";
window.bench = {
  file: null,
  load(b64) {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    this.file = new File([bytes], "photo.png", { type: "image/png" });
    return this.file.size;
  },
  async run() {
    const t0 = performance.now();
    const out = await prepare(this.file);
    const ms = performance.now() - t0;
    const bmp = await createImageBitmap(out);
    return { ms, type: out.type, size: out.size, width: bmp.width, height: bmp.height };
  },
};
`;

const bundle = await build({ stdin: { contents: entry, resolveDir: here, loader: "ts" }, bundle: true, format: "iife", write: false, minify: true });
const source = png(4000, 3000, Number(process.env.BENCH_GRAIN ?? 1));

let browser;
try {
  browser = await launchBrowser();
  const page = await browser.newPage();
  page.on("pageerror", (e) => console.error("page error:", e.message));
  await page.setContent("<!DOCTYPE html><html><body></body></html>");
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  const size = await page.evaluate((b64) => window.bench.load(b64), source.toString("base64"));
  const times = [];
  let last;
  // The first run warms the engine up and is not counted.
  for (let r = 0; r <= runs; r++) {
    last = await page.evaluate(() => window.bench.run());
    if (r > 0) times.push(last.ms);
  }
  times.sort((a, b) => a - b);
  console.log(`web/bench composer: preparing a ${(size / 1e6).toFixed(1)} MB 4000 × 3000 PNG (→ ${last.type} ${last.width} × ${last.height}, ${(last.size / 1e3).toFixed(0)} KB), ${runs} runs`);
  console.log(`  median ${times[Math.floor(times.length / 2)].toFixed(2)} ms  min ${times[0].toFixed(2)} ms  max ${times.at(-1).toFixed(2)} ms  (target ≤ 300 ms)`);
} finally {
  await browser?.close();
}
