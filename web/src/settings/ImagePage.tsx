// "Image & Vector": the image and vector endpoints with their checks, the other providers, the
// preferred provider and the local vectoriser.
import type { SettingsView } from "../daemon/types";
import { thisDevice } from "../util/environment";
import { endpoints, vectorInherits, vectorPurpose } from "./model";
import { EndpointCheck, KeyRow } from "./keys";
import type { Save } from "./useSettings";
import { Row, Section, SelectRow, TextRow } from "./widgets";

export function ImagePage({ view, save }: { view: SettingsView; save: Save }) {
  const e = endpoints(view);
  const inherits = vectorInherits(view);
  return (
    <>
      <p className="muted">
        Image APIs for Generate: AI images, SVG illustrations, stock photos and image clean-up. You pay each provider directly. Without a key,
        agent CLIs draw with your own sign-in (see Agents).
      </p>
      <Section title="Image endpoint" note="Any service with an /images endpoint that takes a model name, a prompt and an aspect ratio.">
        <TextRow
          view={view}
          save={save}
          k="image_api_base_url"
          label="Base URL"
          description={`https, or http for a gateway on ${thisDevice()}. A new host needs its own key.`}
        />
        <KeyRow
          view={view}
          save={save}
          k="openrouter_api_key"
          label="Image API key"
          name="Image"
          provider="image"
          purpose={`Sent with every request to ${e.imageHost}.`}
        />
        <TextRow view={view} save={save} k="openrouter_image_model" label="Model" />
        <EndpointCheck
          view={view}
          provider="image"
          values={["image_api_base_url", "openrouter_image_model"]}
          secrets={["openrouter_api_key"]}
        />
      </Section>
      <Section
        title="Vector endpoint"
        note="For SVG illustrations: a model that returns SVG. Leave the URL and key empty to use the image endpoint."
      >
        <TextRow
          view={view}
          save={save}
          k="vector_api_base_url"
          label="Base URL"
          description="A new host needs its own key."
          placeholder={`Same as image (${e.imageHost})`}
        />
        <KeyRow
          view={view}
          save={save}
          k="vector_api_key"
          label="Vector API key"
          name="Vector"
          provider="vector"
          purpose={vectorPurpose(view)}
          inherited={inherits ? "Uses the image key" : null}
        />
        <TextRow view={view} save={save} k="openrouter_vector_model" label="Model" />
        <EndpointCheck
          view={view}
          provider="vector"
          values={["image_api_base_url", "vector_api_base_url", "openrouter_vector_model"]}
          secrets={["openrouter_api_key", "vector_api_key"]}
        />
      </Section>
      <Section title="Other providers">
        <KeyRow view={view} save={save} k="recraft_api_key" label="Recraft" name="Recraft" provider="recraft" purpose="Vectorize, remove background and replace background." />
        <KeyRow
          view={view}
          save={save}
          k="gemini_api_key"
          label="Google Gemini"
          name="Google Gemini"
          provider="gemini"
          purpose="AI images. Test also checks the model below."
        />
        <TextRow view={view} save={save} k="gemini_image_model" label="Gemini model" />
        <KeyRow view={view} save={save} k="openai_api_key" label="OpenAI" name="OpenAI" provider="openai" purpose="AI images. Test also checks the model below." />
        <TextRow view={view} save={save} k="openai_image_model" label="OpenAI model" />
        <KeyRow
          view={view}
          save={save}
          k="unsplash_access_key"
          label="Unsplash"
          name="Unsplash"
          provider="unsplash"
          purpose="Stock photos. Optional: without a key Vantle uses Openverse (CC0, public domain and CC BY)."
        />
      </Section>
      <Section title="Defaults">
        <SelectRow
          view={view}
          save={save}
          k="image_provider"
          label="Preferred for AI images"
          description="Tried first. When it has no key or credit, the next one with a key takes over."
          options={[
            { value: "openrouter", label: `Image endpoint (${e.imageHost})` },
            { value: "gemini", label: "Google Gemini" },
            { value: "openai", label: "OpenAI" },
          ]}
        />
      </Section>
      <Section title={`On ${thisDevice()}`}>
        <Row
          label="Local vectorizer"
          note={view.vectorizer ? "Vectorizes images without a Recraft key." : "Install vtracer or potrace to vectorize images without a Recraft key."}
        >
          <span>{view.vectorizer || "None found"}</span>
        </Row>
      </Section>
    </>
  );
}
