import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { defineConfig } from "vitest/config";

// The logic test files under src that replace a module with vi.mock: a mock only takes hold in a
// fresh module graph, so these keep one of their own.
function mockingLogicFiles(dir: string): string[] {
  const found: string[] = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) found.push(...mockingLogicFiles(path));
    else if (entry.name.endsWith(".test.ts") && /\bvi\.(mock|doMock)\(/.test(readFileSync(path, "utf8"))) found.push(path);
  }
  return found;
}
const mocking = mockingLogicFiles("src");

export default defineConfig({
  test: {
    // Vitest's 5 s default is too tight for a small machine busy with other work.
    testTimeout: 30_000,
    // Worker threads start faster than child processes; on two cores that is a fifth of the suite.
    pool: "threads",
    projects: [
      { extends: true, test: { name: "dom", environment: "happy-dom", include: ["src/**/*.test.tsx"] } },
      // Models and logic run without a page: a fresh happy-dom window for each file is most of the
      // suite's time. A file whose code reads the page (or checks whether there is one) names its
      // environment on its first line: `// @vitest-environment happy-dom`.
      // They also share one module graph per worker: importing the client's modules again for
      // each of some hundred files took nine tenths of their time. Their state is what each test
      // sets up in its own beforeEach, never what an earlier file left.
      { extends: true, test: { name: "logic", environment: "node", include: ["src/**/*.test.ts"], exclude: mocking, isolate: false } },
      { extends: true, test: { name: "mocked", environment: "node", include: mocking } },
    ],
  },
});
