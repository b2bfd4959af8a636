/*
 * Traces an image with an external program. The bytes are decoded, reduced and written as a PNG
 * into a private temporary folder; the program runs on that file, and the SVG it leaves beside it
 * is read back and parsed. Paths with a readable fill get their joined layer's colour and id, then
 * the paths alone are printed into a new wrapper that scales work size back to source size. The
 * folder object must outlive both the run and the read.
 */
#include "trace/vtracer.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "base/strings.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "proc/command.h"
#include "trace/color.h"
#include "trace/fills.h"
#include "trace/image.h"
#include "trace/output.h"
#include "trace/work.h"

namespace vantle::trace {

namespace {

// A fresh temporary folder, removed with everything in it when this goes.
class TempDir {
 public:
  static base::Result<TempDir> Make(std::string_view prefix) {
    const char* env = ::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; used as it is, it would put the folder directly under the
    // root directory.
    std::string base = env && *env ? env : "/tmp";
    std::string tmpl = base + "/" + std::string(prefix) + "XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) return base::Fail(fsx::PathError("mkdirtemp", base + "/" + std::string(prefix) + "*", errno));
    return TempDir(std::move(tmpl));
  }
  // The exchange leaves the source's path empty, which tells its destructor to remove nothing;
  // otherwise the folder would vanish while the new owner still uses it.
  TempDir(TempDir&& o) noexcept : path_(std::exchange(o.path_, {})) {}
  TempDir& operator=(TempDir&&) = delete;
  ~TempDir() {
    if (path_.empty()) return;
    // With an error code, a failed removal is ignored instead of thrown out of a destructor, which
    // would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

base::Status writeOwnerOnly(const std::string& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return base::Fail(fsx::PathError("open", path, errno));
  // One write may take only part of the data, so the loop drops what was taken and goes on with
  // the rest.
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first because close may overwrite errno.
      const int err = errno;
      ::close(fd);
      return base::Fail(fsx::PathError("write", path, err));
    }
    data.remove_prefix(size_t(n));
  }
  if (::close(fd) != 0) return base::Fail(fsx::PathError("close", path, errno));
  return base::Ok();
}

// One run of the program with standard output and error collected together.
base::Status runOnce(const base::Context& ctx, const std::string& program, std::vector<std::string> args,
                     std::string& output) {
  auto cmd = TRY(proc::Command::Make(ctx, program, std::move(args)));
  Capped out(maxMessage);
  cmd->SetStdout(proc::Output::Writer([&out](std::string_view s) { out.Add(s); }));
  cmd->SetStderr(proc::Output::SameAsStdout());
  // The status is held back so that output is filled after a failed run too; runVtracer quotes it
  // in its error.
  base::Status st = cmd->Run();
  output = std::move(out.text);
  return st;
}

// Ignores a namespace prefix, so both "path" and "svg:path" match "path".
bool hasLocalName(const pugi::xml_node& n, std::string_view local) {
  std::string_view name = n.name();
  if (const size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return n.type() == pugi::node_element && name == local;
}

// An existing attribute is changed in its place; a missing one goes to the end of the list.
void setAttr(pugi::xml_node& n, const char* name, const std::string& value) {
  pugi::xml_attribute a = n.attribute(name);
  if (!a) a = n.append_attribute(name);
  a.set_value(value.c_str());
}

}  // namespace

// Adding half the divisor rounds to the nearest whole: 399 gives 479 / 160 = 2 and 400 gives 480 /
// 160 = 3. A side of 100 gives 1, raised to 2.
int vtracerSpeckle(int longest) { return std::clamp((longest + 80) / 160, 2, 16); }

base::Status runVtracer(const base::Context& ctx, const std::string& program, const std::string& input,
                        const std::string& output, int longest) {
  std::string out;
  base::Status st = runOnce(ctx, program,
                            {"-i", input, "-o", output, "-f", std::to_string(vtracerSpeckle(longest)), "-p", "6",
                             "-g", "24", "-c", "45"},
                            out);
  if (st) return base::Ok();
  // Tested before the second run, so that a cancelled trace is not started again.
  if (ctx.Done()) return base::Fail(base::Wrap("vtracer", ctx.Err().error()));
  // Versions of vtracer that do not know one of the tuned options still trace with their own
  // defaults.
  st = runOnce(ctx, program, {"-i", input, "-o", output}, out);
  if (st) return base::Ok();
  return base::Fail(base::Errorw(st.error(), "vtracer: {}: {}", st.error(), base::TrimSpace(out)));
}

base::Result<std::string> vtracer(const base::Context& ctx, const std::string& program, std::string_view image) {
  const Image src = TRY(decodeImage(image));
  const Image work = prepare(src);
  bool visible = false;
  // Looks at alpha bytes only, and in the work image, so opaque specks lost to shrinking or
  // smoothing do not count as visible.
  for (size_t i = 3; i < work.Pix.size() && !visible; i += 4) visible = work.Pix[i] >= 128;
  if (!visible) return base::Fail("image is fully transparent");

  const TempDir dir = TRY_WRAP("create temp dir", TempDir::Make("vantle-trace-"));
  const std::string png = TRY_WRAP("encode work image", encodePng(work));
  const std::string input = dir.Path() + "/source.png", output = dir.Path() + "/out.svg";
  TRY_WRAP("write work image", writeOwnerOnly(input, png));
  TRY(runVtracer(ctx, program, input, output, std::max(work.W, work.H)));

  const std::string svg = TRY_WRAP("read vtracer output", fsx::ReadFileLimited(output, maxOutput));
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(svg.data(), svg.size(), pugi::parse_default);
  // A document without any element passes here, to get the plainer "produced no svg" message
  // below.
  if (!parsed && parsed.status != pugi::status_no_document_element) {
    return base::Failf("parse vtracer output: {} at offset {}", parsed.description(), parsed.offset);
  }
  const pugi::xml_node root = doc.document_element();
  if (!root) return base::Fail("vtracer produced no svg");

  std::vector<pugi::xml_node> paths;
  std::vector<std::optional<RGB>> parsedFills;
  for (pugi::xml_node n = root.first_child(); n;) {
    if (hasLocalName(n, "path")) {
      paths.push_back(n);
      parsedFills.push_back(parseHex(n.attribute("fill").value()));
    }
    // Depth first, in document order, never leaving the root.
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != root && !n.next_sibling()) n = n.parent();
    // The climb ends at the root when no ancestor below it has another sibling, so the walk is
    // complete.
    if (!n || n == root) break;
    n = n.next_sibling();
  }
  std::vector<RGB> fills;
  fills.reserve(paths.size());
  // Unreadable fills pass as a default colour only to keep the indexes of paths, fills and joined
  // equal; the loop below leaves those paths as they were.
  for (const auto& f : parsedFills) fills.push_back(f.value_or(RGB{}));
  const std::vector<JoinedFill> joined = joinFills(work, fills);

  std::ostringstream body;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (parsedFills[i]) {
      setAttr(paths[i], "fill", joined[i].Fill);
      setAttr(paths[i], "id", joined[i].ID);
    }
    paths[i].print(body, "", pugi::format_raw, pugi::encoding_utf8);
    body << '\n';
  }
  return wrapSize(work.W, work.H, src.W, src.H, body.str());
}

}  // namespace vantle::trace
