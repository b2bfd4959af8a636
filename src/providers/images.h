// Raster images from the image services, and Recraft's image transforms. Each call takes the
// job's context (its end ends the exchange), the clients and its inputs; nothing is cached or
// retried. A missing key fails before any traffic; a 402 answer wraps ErrNoCredit.
#pragma once

#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "providers/clients.h"

namespace vantle::providers {

// Gemini's generateContent with the model (empty: the default); the first inline image of any
// candidate. Errors: "GEMINI_API_KEY is not configured", "decode gemini response: <cause>",
// "gemini: <message>", "decode image: <cause>", "gemini returned no image for this prompt".
base::Result<ImageResult> GeminiImage(const base::Context& ctx, const Clients& c,
                                      std::string_view prompt, std::string_view model);

// OpenAI Images generations; the first image of the answer. Errors: "OPENAI_API_KEY is not
// configured", "decode openai response: <cause>", "decode image: <cause>", "openai returned no
// image".
base::Result<ImageResult> OpenAIImage(const base::Context& ctx, const Clients& c,
                                      std::string_view prompt, std::string_view model);

// An OpenRouter-style images endpoint: the image endpoint and OpenRouter key for a raster
// image, the vector endpoint and its key with svg set (an answer that is not SVG then fails
// with "<name> <model> returned <ext>, not svg (use a vector model)").
base::Result<ImageResult> OpenRouterImage(const base::Context& ctx, const Clients& c,
                                          std::string_view model, std::string_view prompt,
                                          std::string_view aspect, bool svg);

// A Recraft transform of an image: "vectorize", "remove_background" or "replace_background"
// (with the new background's description as prompt; empty for the others).
base::Result<ImageResult> RecraftTransform(const base::Context& ctx, const Clients& c,
                                           std::string_view operation, std::string_view image,
                                           std::string_view prompt);

}  // namespace vantle::providers
