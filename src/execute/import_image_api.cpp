/*
 * Copies an image into the document's assets and can make it a node's fill. importImage checks the
 * arguments and the target node, lets readImageSource pick between download and readFile, and gets
 * the bytes and a source name back from either. imageExt then judges the bytes, assetBase cleans
 * the name, and the document stores the result before updateNode sets the fill. Both readers stop
 * at maxImportBytes, and the cheap checks run before the slow read.
 */
#include "execute/import_image_api.h"
#include "execute/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/percent.h"
#include "base/strings.h"
#include "doc/document.h"
#include "execute/engine.h"
#include "execute/update_api.h"
#include "fsx/oserror.h"
#include "netguard/blocked.h"
#include "schema/id.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

constexpr std::string_view kUserAgent = "vantle/0.1";

base::Error tooLarge() {
  return base::Errorf("image is larger than {} MB", maxImportBytes / (1024 * 1024));
}

// The parts of an address that matter here: its host and its decoded path.
struct addressParts {
  std::string host;
  std::string path;
};

// Splits "scheme://host/path?query#fragment" (scheme already removed: rest starts at the
// host). Fails on a malformed percent escape in the path.
base::Result<addressParts> splitAddress(std::string_view full, std::string_view rest) {
  // The fragment goes first, since a '?' after '#' belongs to it; with neither mark find gives
  // npos and the whole text stays.
  rest = rest.substr(0, rest.find('#'));
  rest = rest.substr(0, rest.find('?'));
  const size_t slash = rest.find('/');
  addressParts out;
  out.host = std::string(rest.substr(0, slash));
  const std::string_view rawPath = slash == std::string_view::npos ? "" : rest.substr(slash);
  // Decoded after the cuts, so that an escaped %3F or %23 stays part of the path instead of ending
  // it.
  auto path = base::PathUnescape(rawPath);
  if (!path) return base::Failf("parse {}: invalid URL escape in path", base::Quote(full));
  out.path = std::move(*path);
  return out;
}

// The last element of a slash-separated path: "." for an empty one, "/" for only slashes.
std::string lastElement(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Changes ASCII letters alone, so the result does not depend on the locale and bytes of UTF-8 text
// pass through unchanged.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The image types of the WHATWG sniffing table that are accepted, by their signatures.
std::string_view sniffImage(std::string_view data) {
  if (data.starts_with("GIF87a") || data.starts_with("GIF89a")) return "image/gif";
  if (data.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (data.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  // The name RIFF, four bytes of size, then the form type: bytes 8 to 13 must read WEBPVP, hence
  // the 14. Testing RIFF alone would let WAV files in.
  if (data.size() >= 14 && data.starts_with("RIFF") && data.substr(8, 6) == "WEBPVP") {
    return "image/webp";
  }
  return "";
}

base::Result<imageSource> download(const base::Context& ctx, const netguard::Client& client,
                                   std::string_view source) {
  // readImageSource has matched the scheme already, so find cannot miss; adding 3 steps over the
  // separator to the host.
  const size_t scheme = source.find("://");
  const addressParts parts = TRY(splitAddress(source, source.substr(scheme + 3)));

  auto [fetchCtx, cancel] = base::WithTimeout(ctx, importTimeout);
  struct Cancel {
    base::CancelFunc& fn;
    ~Cancel() { fn(); }
  } cancelOnExit{cancel};

  netguard::Request req;
  req.url = std::string(source);
  req.headers.push_back({"User-Agent", std::string(kUserAgent)});
  // The body is taken chunk by chunk so that a refused status or an oversized image stops the
  // transfer at once instead of being downloaded in full.
  static const base::Error stop("transfer stopped");
  std::string body;
  int refusedStatus = 0;
  bool oversized = false;
  req.on_body = [&](const netguard::Response& head, std::string_view chunk) -> base::Status {
    if (head.status >= 300) {
      refusedStatus = head.status;
      return base::Fail(stop);
    }
    // Tested before the append, so body never grows past the limit; a total of exactly 26214400
    // bytes passes.
    if (body.size() + chunk.size() > maxImportBytes) {
      oversized = true;
      return base::Fail(stop);
    }
    body.append(chunk);
    return base::Ok();
  };
  auto resp = client.Do(fetchCtx, req);
  // The callback's own reasons come before resp, whose error would otherwise report just the
  // stopped transfer.
  if (refusedStatus != 0) return base::Failf("download {}: status {}", source, refusedStatus);
  if (oversized) return base::Fail(tooLarge());
  if (!resp) {
    if (base::Is(resp.error(), netguard::ErrBlocked)) {
      return base::Fail(base::Errorw(
          resp.error(),
          "download {}: {} (set allow_private_fetch in ~/.vantle/config.json to allow)", source,
          resp.error().Text()));
    }
    return base::Fail(base::Errorw(resp.error(), "download {}: {}", source, resp.error().Text()));
  }
  // An answer without a body need not run the callback, so its status is checked here too.
  if (resp->status >= 300) return base::Failf("download {}: status {}", source, resp->status);
  return imageSource{std::move(body), lastElement(parts.path)};
}

base::Result<imageSource> readFile(std::string_view source) {
  std::string path = localPath(source);
  // Dropping the tilde but keeping its slash turns ~/a.png with HOME=/home/u/ into /home/u/a.png.
  // Without HOME the text stays as it is and names a folder called ~.
  if (path.starts_with("~/")) {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      std::string dir(home);
      while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
      path = dir + path.substr(1);
    }
  }
  // Without O_NONBLOCK, opening a FIFO waits for a writer; the type check below then refuses
  // anything that is not a regular file before a single read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int code = errno;
    return base::Fail(
        base::Errorw(fsx::PathError("open", path, code), "open {}: {}", path, fsx::ErrnoText(code)));
  }
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } closeOnExit{fd};
  struct stat info {};
  // Asks the open descriptor, not the path, so the file checked is the file read even if the name
  // is replaced in between.
  if (::fstat(fd, &info) != 0) {
    const int code = errno;
    return base::Fail(
        base::Errorw(fsx::PathError("open", path, code), "open {}: {}", path, fsx::ErrnoText(code)));
  }
  if (!S_ISREG(info.st_mode)) return base::Failf("open {}: not a regular file", path);
  std::string data = TRY(readLimited(fd));
  return imageSource{std::move(data), lastElement(path)};
}

}  // namespace

base::Result<std::string> readLimited(int fd) {
  std::string out;
  // The extra byte tells a full file from one too long: 26214400 bytes leave got one short of
  // limit and end at the zero read, one more reaches it.
  const size_t limit = maxImportBytes + 1;
  out.resize(limit);
  size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::read(fd, out.data() + got, limit - got);
    if (n < 0) {
      // A signal interrupted the read before it moved any data, so the same range is asked for
      // again.
      if (errno == EINTR) continue;
      const int code = errno;
      return base::Fail(base::Errorw(fsx::PathError("read", "image", code), "read image: {}",
                                     fsx::ErrnoText(code)));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got >= limit) return base::Fail(tooLarge());
  out.resize(got);
  return out;
}

base::Result<imageSource> readImageSource(const base::Context& ctx, const netguard::Client& client,
                                          std::string_view source) {
  if (source.starts_with("http://") || source.starts_with("https://")) {
    return download(ctx, client, source);
  }
  return readFile(source);
}

std::optional<std::string> imageExt(std::string_view data, std::string_view name) {
  const std::string_view type = sniffImage(data.substr(0, 512));
  if (type == "image/gif") return "gif";
  if (type == "image/png") return "png";
  if (type == "image/jpeg") return "jpg";
  if (type == "image/webp") return "webp";
  // SVG is text with no signature, so it needs both the name and the tag; a real PNG called a.svg
  // has already returned png.
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && lower(name.substr(dot)) == ".svg" &&
      lower(data.substr(0, 1024)).find("<svg") != std::string::npos) {
    return "svg";
  }
  return std::nullopt;
}

std::string localPath(std::string_view source) {
  constexpr std::string_view scheme = "file://";
  if (!source.starts_with(scheme)) return std::string(source);
  const std::string_view rest = source.substr(scheme.size());
  auto parts = splitAddress(source, rest);
  // An escape that cannot be decoded is not an error here: the text after the scheme is used as
  // written, with any query.
  if (!parts) return std::string(rest);
  if (!parts->host.empty() && parts->host != "localhost") return "//" + parts->host + parts->path;
  const std::string& path = parts->path;
  if (path.size() < 3 || path[0] != '/') return path;
  // A drive path arrives as /C:/images/a.png; the colon at index 2 marks it and the leading slash
  // is dropped.
  if (path[2] == ':') return path.substr(1);
  return path;
}

std::string assetBase(std::string_view sourceName) {
  std::string_view stem = sourceName;
  if (const size_t dot = stem.rfind('.'); dot != std::string_view::npos) stem = stem.substr(0, dot);
  std::string out;
  bool gap = false;
  // A gap is written when the next kept character arrives, so none can end the name, and the test
  // of out stops one at the start. My Photo (1) becomes my-photo-1.
  for (char c : lower(stem)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (gap && !out.empty()) out += '-';
      gap = false;
      out += c;
    } else {
      gap = true;
    }
  }
  return out.empty() ? "image" : out;
}

base::Result<json::Value> importImage(runtimeState& st, apiCall& call) {
  if (auto held = holdWhileStreaming(st)) return *held;
  const json::Value first = call.arg(0);
  const std::string source(first.IsString() ? base::TrimSpace(first.AsString()) : "");
  const std::string nodeId = call.argStr(1);
  const json::Value options = call.arg(2);
  if (source.empty()) return runtimeState::fail("ImportImage requires a file path or url");
  // Done before the read, so an unusable target costs no download and leaves no file.
  if (!nodeId.empty()) {
    auto found = st.nodeFor(nodeId);
    if (!found) return runtimeState::fail(found.error().Text());
    const std::string type = schema::NodeType(found->node);
    if (type == "text" || type == "icon" || type == "path") {
      return runtimeState::fail(
          fmt::format("ImportImage cannot fill a {} node; use a frame or rectangle", type));
    }
  }
  if (st.in.doc == nullptr) return runtimeState::fail("ImportImage: no open document");

  const netguard::Client client =
      st.in.engine != nullptr ? st.in.engine->fetch() : netguard::Client(importTimeout, false);
  auto image = readImageSource(st.in.ctx, client, source);
  if (!image) return runtimeState::fail(fmt::format("ImportImage: {}", image.error().Text()));
  const std::optional<std::string> ext = imageExt(image->data, image->name);
  if (!ext) {
    return runtimeState::fail(
        fmt::format("ImportImage: {} is not an image (png, jpeg, webp, gif or svg)", source));
  }
  // The first six characters of a new id tell apart assets that share a readable part, such as two
  // pictures both called hero.
  const std::string name =
      fmt::format("{}-{}.{}", assetBase(image->name), lower(schema::NewID().substr(0, 6)), *ext);
  auto asset = st.in.doc->WriteAsset(name, image->data);
  if (!asset) return runtimeState::fail(fmt::format("ImportImage: {}", asset.error().Text()));

  if (!nodeId.empty()) {
    // A missing, empty or non-string mode becomes cover; any other text is passed on as given.
    const json::Value* mode = options.IsObject() ? options.Find("mode") : nullptr;
    json::Value fill = json::Value::Object();
    fill.Set("type", "image");
    fill.Set("url", asset->URL);
    fill.Set("mode", mode != nullptr && mode->IsString() && !mode->AsString().empty()
                         ? mode->AsString()
                         : std::string("cover"));
    json::Value change = json::Value::Object();
    change.Set("fill", fill);
    // TRY returns an error from updateNode to the caller; the asset has been written by then and
    // stays.
    TRY(updateNode(st, nodeId, change));
  }
  return json::Value(asset->URL);
}

std::vector<apiFunction> imageImportAPI() {
  return {apiFunction{"ImportImage", importImage, {2}, 2, 2}};
}

}  // namespace vantle::execute
