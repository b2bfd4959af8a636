// The style a new text layer starts with: one typed with the text tool or pasted as plain text.
export const newTextStyle = { fontSize: 16, fontFamily: "Inter", fill: "#000000" } as const;
