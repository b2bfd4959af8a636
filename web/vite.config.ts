import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// Relative addresses ("./assets/...") so that the same files load from the daemon at "/" and
// from the desktop window's own scheme.
export default defineConfig({
  base: "./",
  plugins: [react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    // Fonts and pictures stay files; a data: address would bypass the year-long cache.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2000,
  },
});
