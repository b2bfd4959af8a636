#include "providers/clients.h"

namespace vantle::providers {
namespace {

std::string trimSlash(std::string s) {
  if (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string Clients::ImageAPIBase() const {
  if (!OpenRouterBaseURL.empty()) return trimSlash(OpenRouterBaseURL);
  return std::string(kDefaultAPIBase);
}

std::string Clients::VectorAPIBase() const {
  if (!VectorBaseURL.empty()) return trimSlash(VectorBaseURL);
  if (!OpenRouterBaseURL.empty()) return trimSlash(OpenRouterBaseURL);
  return std::string(kDefaultAPIBase);
}

std::string Clients::VectorAPIKey() const {
  if (!VectorKey.empty()) return VectorKey;
  if (VectorAPIBase() == ImageAPIBase()) return OpenRouterKey;
  return "";
}

}  // namespace vantle::providers
