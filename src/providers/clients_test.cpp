#include "providers/clients.h"

#include <gtest/gtest.h>

namespace vantle::providers {
namespace {

TEST(ClientsTest, EndpointsAndVectorKey) {
  struct Case {
    std::string imageBase, vectorBase, vectorKey;
    std::string wantImage, wantVector, wantKey;
  };
  const Case cases[] = {
      // Nothing set: both endpoints are the default and share the OpenRouter key.
      {"", "", "", "https://openrouter.ai/api/v1", "https://openrouter.ai/api/v1", "or-key"},
      // A trailing slash is dropped; the vector endpoint follows the image one.
      {"https://img.example/v1/", "", "", "https://img.example/v1", "https://img.example/v1",
       "or-key"},
      // A separate vector endpoint never receives the OpenRouter key.
      {"", "https://vec.example/api/", "", "https://openrouter.ai/api/v1",
       "https://vec.example/api", ""},
      // Its own key wins everywhere.
      {"", "https://vec.example/api", "vec-key", "https://openrouter.ai/api/v1",
       "https://vec.example/api", "vec-key"},
      // The same address given twice counts as the same endpoint.
      {"https://img.example/v1", "https://img.example/v1/", "", "https://img.example/v1",
       "https://img.example/v1", "or-key"},
  };
  for (const Case& c : cases) {
    Clients cl;
    cl.OpenRouterKey = "or-key";
    cl.OpenRouterBaseURL = c.imageBase;
    cl.VectorBaseURL = c.vectorBase;
    cl.VectorKey = c.vectorKey;
    SCOPED_TRACE(c.imageBase + " | " + c.vectorBase + " | " + c.vectorKey);
    EXPECT_EQ(cl.ImageAPIBase(), c.wantImage);
    EXPECT_EQ(cl.VectorAPIBase(), c.wantVector);
    EXPECT_EQ(cl.VectorAPIKey(), c.wantKey);
  }
}

}  // namespace
}  // namespace vantle::providers
