import { defineConfig } from "eslint/config";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// typescript-eslint's syntax-only rules (the type-aware sets would run the whole program's type
// check again, which `tsc` already does) and the two rules of hooks. The plugin's other rules
// judge code for the React Compiler, which this client does not use.
export default defineConfig(
  { ignores: ["dist/"] },
  {
    files: ["src/**/*.{ts,tsx}", "e2e/**/*.ts", "bench/**/*.mjs", "*.config.{js,ts}"],
  },
  {
    linterOptions: { reportUnusedDisableDirectives: "error" },
  },
  tseslint.configs.recommended,
  {
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      // As tsc's noUnusedLocals: a member named only to leave it out of a rest copy is used.
      "@typescript-eslint/no-unused-vars": ["error", { ignoreRestSiblings: true }],
    },
  },
);
