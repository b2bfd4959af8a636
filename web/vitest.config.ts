import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    // Vitest's 5 s default is too tight for a small machine busy with other work.
    testTimeout: 30_000,
    projects: [
      { extends: true, test: { name: "dom", environment: "happy-dom", include: ["src/**/*.test.tsx"] } },
      // Models and logic run without a page: a fresh happy-dom window for each file is most of the
      // suite's time. A file whose code reads the page (or checks whether there is one) names its
      // environment on its first line: `// @vitest-environment happy-dom`.
      { extends: true, test: { name: "logic", environment: "node", include: ["src/**/*.test.ts"] } },
    ],
  },
});
