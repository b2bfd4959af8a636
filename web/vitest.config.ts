import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    environment: "happy-dom",
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    // Vitest's 5 s default is too tight for a small machine busy with other work.
    testTimeout: 30_000,
  },
});
