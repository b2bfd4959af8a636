// Source images of the jobs that edit or trace a picture: downloaded, or read from the
// document's asset folder, and checked for size before any service sees them.
#include <fcntl.h>
#include <stb_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fsx/oserror.h"
#include "generate/orchestrator.h"
#include "schema/fills.h"

namespace vantle::generate {

namespace {

using namespace std::string_view_literals;

constexpr int kMinSide = 256;
constexpr int kMaxSide = 4096;

// Ends a download once it has read more than the limit.
const base::Error kEnough{"source read far enough"};

// The size in the header of a PNG, JPEG or GIF; none for anything else (WebP among them) or a
// header that does not read.
std::optional<std::pair<int, int>> headerSize(std::string_view data) {
  const bool known = data.starts_with("\x89PNG\r\n\x1a\n"sv) || data.starts_with("\xFF\xD8\xFF"sv) ||
                     ((data.starts_with("GIF87a") || data.starts_with("GIF89a")) && data.size() >= 13);
  if (!known) return std::nullopt;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(data.data()),
                             static_cast<int>(data.size()), &w, &h, &comp)) {
    return std::nullopt;
  }
  return std::pair{w, h};
}

}  // namespace

base::Result<std::string> Orchestrator::loadSource(const base::Context& ctx, doc::Document& d,
                                                   std::string_view url) const {
  if (url.empty()) return base::Fail("empty imageUrl");
  // Another generation's placeholder: the job fails rather than wait for it.
  if (url.starts_with(schema::PendingURLPrefix)) {
    return base::Fail("source image has not arrived yet (still pending)");
  }
  std::string data;
  if (url.starts_with("http://") || url.starts_with("https://")) {
    netguard::Request req;
    req.url = std::string(url);
    data = TRY(fetch(ctx, req));
  } else {
    const std::string path = TRY(d.AssetPath(url));
    data = TRY(readFileLimited(path));
  }
  if (data.size() > kMaxSource) return base::Fail("source image exceeds 16MB");
  if (auto size = headerSize(data)) {
    const auto [w, h] = *size;
    if (w < kMinSide || h < kMinSide || w > kMaxSide || h > kMaxSide) {
      return base::Failf("source image is {}x{}, must be between 256px and 4096px", w, h);
    }
  }
  return data;
}

base::Result<std::string> Orchestrator::fetch(const base::Context& ctx,
                                              const netguard::Request& req) const {
  netguard::Request get = req;
  std::string body;
  int status = 0;
  // One byte over the limit tells the caller the source is too large.
  get.on_body = [&](const netguard::Response& head, std::string_view chunk) -> base::Status {
    status = head.status;
    if (status >= 300) return base::Fail(kEnough);
    const size_t room = kMaxSource + 1 - body.size();
    body.append(chunk.substr(0, room));
    if (body.size() > kMaxSource) return base::Fail(kEnough);
    return base::Ok();
  };
  auto resp = download_.Do(ctx, get);
  if (resp) {
    status = resp->status;
  } else if (!base::Is(resp.error(), kEnough)) {
    return base::Fail(base::Wrap("download source", resp.error()));
  }
  if (status >= 300) return base::Failf("download source returned {}", status);
  return body;
}

base::Result<std::string> readFileLimited(const std::string& path) {
  // Without O_NONBLOCK, opening a named pipe would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return base::Fail(base::Wrapf(fsx::PathError("open", path, errno), "open {}", path));
  struct closer {
    int fd;
    ~closer() { ::close(fd); }
  } closeLater{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return base::Fail(base::Wrapf(fsx::PathError("read", path, errno), "read {}", path));
  }
  if (!S_ISREG(st.st_mode)) return base::Failf("open {}: not a regular file", path);
  std::string data;
  char buf[64 * 1024];
  while (data.size() <= kMaxSource) {
    const size_t want = std::min(sizeof buf, kMaxSource + 1 - data.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(base::Wrapf(fsx::PathError("read", path, errno), "read {}", path));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  return data;
}

}  // namespace vantle::generate
