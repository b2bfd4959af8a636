// ImportImage: copies a picture from the web, a file URL or a local path into the document's
// asset folder and, when asked, makes it a node's image fill.
//
// The asset file is written when the call runs, not at commit: a snippet that fails later
// leaves the file behind, while the fill that used it is rolled back with the snippet.
//
// Everything here runs under the document's writer lock, so nothing may block without limit:
// downloads go through the guarded client with a time limit, and local paths are opened
// without blocking and must be regular files (a FIFO or a device would otherwise hang the run).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "execute/runtime.h"
#include "netguard/client.h"

namespace vantle::execute {

// The largest image accepted (25 MiB); a file of exactly this size is fine.
inline constexpr size_t maxImportBytes = 26214400;
// The limit of one download, on top of the client's own.
inline constexpr std::chrono::seconds importTimeout{60};


// An image read from its source: its bytes and the source's own file name.
struct imageSource {
  std::string data;
  std::string name;
};

// Reads the image a snippet named: "http://" and "https://" addresses (in exactly this case)
// are downloaded through client, anything else is a file URL or a path ("~/" is the user's
// home folder).
base::Result<imageSource> readImageSource(const base::Context& ctx, const netguard::Client& client,
                                          std::string_view source);

// Reads the open file descriptor up to maxImportBytes; one byte more is "image is larger than
// 25 MB".
base::Result<std::string> readLimited(int fd);

// The extension an accepted image is stored under, chosen from its content ("png", "jpg",
// "webp", "gif"), or "svg" for a name ending ".svg" whose first 1024 bytes hold "<svg".
std::optional<std::string> imageExt(std::string_view data, std::string_view name);

// A file URL as a path ("file:///tmp/a%20b.png" is "/tmp/a b.png", a host other than localhost
// makes a network path "//host/..."); any other text unchanged.
std::string localPath(std::string_view source);

// The readable part of an asset's name taken from a source name: without its extension, lower
// case, runs of anything but a-z and 0-9 as one "-", no "-" at either end; "image" when empty.
std::string assetBase(std::string_view sourceName);

// The ImportImage function of a snippet.
base::Result<json::Value> importImage(runtimeState& st, apiCall& call);

// The design-API entry of ImportImage.
std::vector<apiFunction> imageImportAPI();

}  // namespace vantle::execute
