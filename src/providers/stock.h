// Stock photographs for a short text query: Unsplash (with an access key) and Openverse's
// openly licensed photographs (no key, with the credit the licence asks for). The searches go
// to the services' own addresses; the photographs they name are downloaded through the guarded
// client.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "providers/clients.h"

namespace vantle::providers {

// The first Unsplash hit, at 1600 pixels wide and quality 80. Errors: "UNSPLASH_ACCESS_KEY is
// not configured", the exchange's errors, "decode unsplash response: <cause>", "no stock photo
// matched <query, quoted>", "stock photo has no url", "download stock photo: <cause>".
base::Result<ImageResult> UnsplashStock(const base::Context& ctx, const Clients& c,
                                        std::string_view query);

// One Openverse search hit as read from the answer.
struct OpenverseImage {
  std::string url;
  double width = 0;
  double height = 0;
  std::string title;
  std::string creator;
  std::string license;
  std::string license_version;
  std::string license_url;
  std::string source;
  std::string foreign_landing_url;
  std::string attribution;
  bool mature = false;
};

// The query's words joined by single blanks; then, with more than three words, the first
// three; then, with more than two, the first two.
std::vector<std::string> broaderQueries(std::string_view query);

// One Openverse search (licences cc0, pdm and by; no mature works; 12 a page): the hits with an
// address that are not marked mature, in the service's order. Errors: "openverse search:
// <cause>", "decode openverse response: <cause>".
base::Result<std::vector<OpenverseImage>> openverseSearch(const base::Context& ctx,
                                                          const Clients& c,
                                                          std::string_view query);

// The licence as people read it: "CC0", "PDM", "CC BY 4.0", or the code in upper case alone
// when it has no version.
std::string licenseName(std::string_view code, std::string_view version);

// An openly licensed photograph for the query, with its credit: the broader queries are
// searched in turn up to the first with hits (a failed search ends the call), the wide hits
// (at least 1000 pixels) are tried first, and at most three are downloaded until one is an
// image. Errors: the search's, "no openly licensed photo matched <query, quoted>; try simpler
// keywords", "download openverse photo: <cause of the last hit tried>".
base::Result<ImageResult> OpenverseStock(const base::Context& ctx, const Clients& c,
                                         std::string_view query);

}  // namespace vantle::providers
