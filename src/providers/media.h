// Media types and file extensions of images, from a fixed table built into the daemon (never
// the system's, which differs from machine to machine), and content sniffing of bytes.
#pragma once

#include <string>
#include <string_view>

namespace vantle::providers {

// The file extension (without the dot) for a media type such as "image/jpeg; q=1": the first
// of the type's extensions in sorted order, with any JPEG extension given as "jpg". A type
// that does not parse or is not in the table gives "png".
std::string extForMime(std::string_view mediaType);

// The media type registered for an extension without the dot ("jpg" → "image/jpeg"), or ""
// when the table has none.
std::string mimeForExt(std::string_view ext);

// The content type of bytes by the WHATWG sniffing rules, as browsers decide it from the first
// 512 bytes: "image/png", "image/jpeg", "text/html; charset=utf-8", "text/plain;
// charset=utf-8", "application/octet-stream", ...
std::string sniffContentType(std::string_view data);

// "png", "jpg" or "webp" for bytes sniffed as such; "png" for anything else (GIF included).
std::string extForBytes(std::string_view data);

}  // namespace vantle::providers
