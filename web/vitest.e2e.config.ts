import { defineConfig } from "vitest/config";

// The browser suite: Chromium driven against the real daemon, one file at a time.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.test.ts"],
    // Bounds for a small, loaded machine: a test that passes ends long before them.
    testTimeout: 180_000,
    hookTimeout: 180_000,
    fileParallelism: false,
    // Every browser test takes seconds, so the default threshold would list each passing test by
    // name; a log that keeps only its head and tail then loses the failure's report between them.
    // Passing files print one line each, and a failure's report follows right after them.
    slowTestThreshold: 600_000,
    // A page waits on the daemon's headless renders; on a small or busy machine they take seconds.
    expect: { poll: { timeout: 30_000 } },
  },
});
