// Every outside link the client opens, in one table. Inside the desktop program each one goes to
// the program's open_url command, which opens only the feedback address and the hosts of its
// allow-list (fixed when the program is built): a test of the program reads this file and checks
// that both name the same address and hosts, so keep every link here as a plain string.

export const feedbackAddress = "feedback@vantle.example";

// The product's web site: its root, "/docs" and "/changelog".
export const websiteUrl = "https://vantle.example";

export const donationUrl = "https://donate.vantle.example/";

// Where each provider hands out API keys, by the settings key of that provider's key.
export const keyPages: Readonly<Record<string, string>> = {
  unsplash_access_key: "https://unsplash.com/oauth/applications",
  openrouter_api_key: "https://openrouter.ai/keys",
  recraft_api_key: "https://www.recraft.ai/profile/api",
  gemini_api_key: "https://aistudio.google.com/app/apikey",
  openai_api_key: "https://platform.openai.com/api-keys",
  anthropic_api_key: "https://console.anthropic.com/settings/keys",
};

export function websitePage(path: "" | "/docs" | "/changelog"): string {
  return websiteUrl + path;
}

// A new e-mail to the maker naming the version and the system. Only "subject" and "body" follow
// the address: the desktop program refuses mail links that carry anything else.
export function feedbackMailto(version: string | null, system: string): string {
  const subject = version ? `Vantle feedback (${version})` : "Vantle feedback";
  const body = `\n\n--\nVantle ${version ?? "(version unknown)"} on ${system}`;
  return `mailto:${feedbackAddress}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}
