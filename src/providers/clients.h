// The keys, models, base addresses and programs of the outside services that generate images
// and vectors. One record is built from the settings at start and again after each settings
// change; generation reads the record of its current selection.
#pragma once

#include <string>

#include "netguard/client.h"

namespace vantle::providers {

// The OpenRouter API, the image and vector endpoint used when no base address is set.
inline constexpr std::string_view kDefaultAPIBase = "https://openrouter.ai/api/v1";

struct Clients {
  std::string GeminiKey;
  std::string OpenAIKey;
  std::string UnsplashKey;
  std::string RecraftKey;
  std::string AnthropicKey;
  std::string SVGModel;
  std::string OpenRouterKey;
  std::string OpenRouterBaseURL;  // "image_api_base_url"
  std::string OpenRouterImageModel;
  std::string OpenRouterVectorModel;
  std::string VectorBaseURL;  // "vector_api_base_url"
  std::string VectorKey;      // "vector_api_key"
  std::string GeminiImageModel;
  std::string OpenAIImageModel;
  std::string CodexPath;   // the codex program, "" when not found
  std::string ClaudePath;  // the claude program, "" when not found
  std::string CodexHome;
  netguard::Client HTTP;  // the client the service calls use

  // The image endpoint: OpenRouterBaseURL without a trailing "/", else the default.
  std::string ImageAPIBase() const;
  // The vector endpoint: VectorBaseURL, else OpenRouterBaseURL (each without a trailing "/"),
  // else the default.
  std::string VectorAPIBase() const;
  // VectorKey when set; else OpenRouterKey when the vector and image endpoints are the same;
  // else "" (a separate vector endpoint never receives the OpenRouter key).
  std::string VectorAPIKey() const;
};

}  // namespace vantle::providers
