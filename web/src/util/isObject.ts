// A JSON object: not null and not an array. The client reads the daemon's JSON through it.
export const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
