import { defineConfig } from "vitest/config";

// The browser suite: Chromium driven against the real daemon, one file at a time.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.test.ts"],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // A page waits on the daemon's headless renders; on a small or busy machine they take seconds.
    expect: { poll: { timeout: 15_000 } },
  },
});
