/*
 * Finds the relative image URLs in a node tree and turns asset files into data URLs. mapAssets
 * walks the tree and leaves the new address to the caller's function, while embedAsset resolves a
 * URL through the document, reads the file and labels its bytes with mediaType. That label comes
 * from the extension where it is listed and from the first bytes otherwise. The only shared state
 * is a constant table, built on first use.
 */
#include "execute/capture/asset_embed.h"

#include <map>

#include <fmt/format.h>

#include "base/base64.h"
#include "base/strings.h"
#include "doc/document.h"
#include "fsx/file.h"
#include "schema/fills.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// The extensions this registry knows; anything else is sniffed.
const std::map<std::string, std::string, std::less<>>& extensionTypes() {
  // Keys are lower case and include the dot, so a lookup has to bring the extension in the same
  // form.
  static const std::map<std::string, std::string, std::less<>> types = {
      {".avif", "image/avif"}, {".bmp", "image/bmp"},      {".gif", "image/gif"},
      {".ico", "image/x-icon"}, {".jpeg", "image/jpeg"},   {".jpg", "image/jpeg"},
      {".png", "image/png"},   {".svg", "image/svg+xml"}, {".webp", "image/webp"},
      {".pdf", "application/pdf"}, {".json", "application/json"}, {".css", "text/css; charset=utf-8"},
      {".html", "text/html; charset=utf-8"}, {".txt", "text/plain; charset=utf-8"}};
  return types;
}

bool hasPrefix(std::string_view data, std::string_view prefix) { return data.starts_with(prefix); }

// The image, PDF and text rules of content sniffing.
std::string sniff(std::string_view data) {
  using namespace std::string_view_literals;
  if (hasPrefix(data, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (hasPrefix(data, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (hasPrefix(data, "GIF87a") || hasPrefix(data, "GIF89a")) return "image/gif";
  // The four bytes after RIFF hold a length that differs from file to file, so they are skipped
  // and the name is compared at offset 8. The least size, 14, is 8 plus the six letters.
  if (data.size() >= 14 && hasPrefix(data, "RIFF") && data.substr(8, 6) == "WEBPVP") {
    return "image/webp";
  }
  if (hasPrefix(data, "BM")) return "image/bmp";
  // The sv suffix keeps the zero bytes. Without it the literal would end at its first zero, and
  // the empty prefix would match any data.
  if (hasPrefix(data, "\x00\x00\x01\x00"sv) || hasPrefix(data, "\x00\x00\x02\x00"sv)) {
    return "image/x-icon";
  }
  if (hasPrefix(data, "%PDF-")) return "application/pdf";
  const std::string_view head = data.substr(0, 512);
  // Control bytes other than tab, line feed, form feed, carriage return and escape mean binary
  // data. The byte is unsigned so that values from 0x80 up do not turn negative and pass for
  // control bytes.
  for (unsigned char c : head) {
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F)) {
      return "application/octet-stream";
    }
  }
  std::string_view lead = base::TrimSpace(head);
  if (lead.starts_with("<?xml")) return "text/xml; charset=utf-8";
  if (lead.starts_with("<svg")) return "image/svg+xml";
  // Empty data ends here too.
  return "text/plain; charset=utf-8";
}

// The value passed to the callback is a handle on the node's own fill, so Set changes the tree
// itself. A node's fills are mapped before those of its children.
void mapNode(const json::Value& node, const urlMap& fn) {
  if (!node.IsObject()) return;
  schema::FillTargets(node, [&](json::Value fill) {
    const json::Value* url = fill.Find("url");
    if (url != nullptr && url->IsString() && url->AsString().starts_with("./")) {
      fill.Set("url", fn(url->AsString()));
    }
  });
  const json::Value list_k = schema::NodeChildren(node);  // held: the list may be a fresh one
  for (const json::Value& k : list_k.Items()) mapNode(k, fn);
}

}  // namespace

void mapAssets(const json::Value& node, const urlMap& fn) { mapNode(node, fn); }

std::string mediaType(std::string_view path, std::string_view data) {
  // Without a slash, find_last_of gives npos and adding 1 wraps to 0, so the whole path is the
  // name. Cutting the folders off first keeps the dot in "/a.d/noext" from counting as an
  // extension.
  std::string_view name = path.substr(path.find_last_of('/') + 1);
  if (size_t dot = name.find_last_of('.'); dot != std::string_view::npos) {
    auto it = extensionTypes().find(base::AsciiToLower(name.substr(dot)));
    if (it != extensionTypes().end()) return it->second;
  }
  return sniff(data);
}

base::Result<std::string> embedAsset(const doc::Document& d, std::string_view url) {
  std::string path = TRY(d.AssetPath(url));
  auto data = fsx::ReadFile(path);
  if (!data) return base::Fail(base::Wrap("read asset", data.error()));
  return fmt::format("data:{};base64,{}", mediaType(path, *data), base::EncodeBase64(*data));
}

}  // namespace vantle::execute
