/*
 * Traces a picture by running potrace once per colour layer and stacking the results as SVG paths.
 * The image is decoded and quantised, then each layer's mask is packed as a bitmap, piped to the
 * program by traceMask, and its SVG answer reduced to one path string and a transform. Layers are
 * written in the quantiser's order, so later ones paint over earlier ones. Any failed layer ends
 * the whole trace.
 */
#include "trace/potrace.h"

#include <pugixml.hpp>

#include <algorithm>

#include "base/markup.h"
#include "base/strings.h"
#include "proc/command.h"
#include "trace/fills.h"
#include "trace/image.h"
#include "trace/output.h"
#include "trace/quantize.h"

namespace vantle::trace {

namespace {

// The namespace prefix is ignored, so "svg:path" matches "path" as well.
bool isNamed(const pugi::xml_node& n, std::string_view local) {
  std::string_view name = n.name();
  if (const size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return n.type() == pugi::node_element && name == local;
}

// An attribute value in double quotes. potrace writes only numbers and letters here; a stray
// quote or angle bracket must still not break the markup.
void appendAttr(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  base::AppendEscapedMarkup(out, value);
  out += '"';
}

}  // namespace

int potraceSpeckle(int w, int h) {
  // One pixel of speckle size per 40000 pixels of area, and at least 2: 1000x800 gives 20, while
  // 200x200 gives 1 and is raised to 2. The product is taken in 64 bits so large sides cannot
  // overflow.
  return static_cast<int>(std::max<int64_t>(2, int64_t(w) * int64_t(h) / 40000));
}

std::string pbm(std::span<const uint8_t> mask, int w, int h) {
  std::string out = "P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
  // Rows are padded to whole bytes: a width of 10 takes 2 bytes, and the 6 spare bits stay zero
  // from the resize.
  const size_t rowBytes = (size_t(w) + 7) / 8;
  const size_t head = out.size();
  out.resize(head + rowBytes * size_t(h), '\0');
  for (int y = 0; y < h; ++y) {
    char* row = &out[head + rowBytes * size_t(y)];
    const uint8_t* m = &mask[size_t(y) * size_t(w)];
    for (int x = 0; x < w; ++x) {
      // The leftmost pixel is the highest bit, and a set bit is black, the part potrace traces.
      // For x = 10 this sets 0x20 in byte 1.
      if (m[x]) row[x >> 3] = char(uint8_t(row[x >> 3]) | (0x80u >> (x & 7)));
    }
  }
  return out;
}

base::Result<MaskTrace> traceMask(const base::Context& ctx, const std::string& program,
                                  std::span<const uint8_t> mask, int w, int h, int speckle) {
  // Own context, so that output past the limit stops the program at once.
  auto [runCtx, cancel] = base::WithCancel(ctx);
  auto cmd = TRY(proc::Command::Make(runCtx, program, {"-s", "--flat", "-t", std::to_string(speckle), "-o", "-"}));
  // Going over the limit calls cancel and so ends the run. The diagnostics buffer has no such
  // callback: its excess is dropped and the program carries on.
  Capped out(maxOutput, cancel);
  Capped err(maxMessage);
  cmd->SetStdin(proc::Input::Text(pbm(mask, w, h)));
  cmd->SetStdout(proc::Output::Writer([&out](std::string_view s) { out.Add(s); }));
  cmd->SetStderr(proc::Output::Writer([&err](std::string_view s) { err.Add(s); }));
  base::Status st = cmd->Run();
  cancel();
  // Tested before the run status, because the cancellation on overflow can make Run fail too and
  // would hide the real cause.
  if (out.over) return base::Failf("potrace: output larger than {} MiB", maxOutput >> 20);
  // Asks the caller's ctx, not runCtx, which has been cancelled by now in every case.
  if (!st && ctx.Done()) return base::Fail(base::Wrap("potrace", ctx.Err().error()));
  if (!st) return base::Fail(base::Errorw(st.error(), "potrace: {}: {}", st.error(), base::TrimSpace(err.text)));

  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(out.text.data(), out.text.size(), pugi::parse_default);
  if (!parsed) return base::Failf("parse potrace output: {} at offset {}", parsed.description(), parsed.offset);
  const pugi::xml_node g = doc.find_node([](const pugi::xml_node& n) { return isNamed(n, "g"); });
  MaskTrace trace;
  // No group counts as an empty trace rather than an error, and potrace then skips the layer.
  if (!g) return trace;
  trace.Transform = g.attribute("transform").value();
  // Every path below the group, in document order, its data collapsed to single blanks.
  struct Walker : pugi::xml_tree_walker {
    std::string* data;
    bool first = true;
    bool for_each(pugi::xml_node& n) override {
      if (!isNamed(n, "path")) return true;
      // The blank keeps the data of neighbouring paths apart when they are joined into one string.
      if (!first) *data += ' ';
      first = false;
      const std::vector<std::string_view> words = base::Fields(n.attribute("d").value());
      for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) *data += ' ';
        *data += words[i];
      }
      // Returning true keeps the walk going; false would end it at this node.
      return true;
    }
  } walker;
  walker.data = &trace.Path;
  pugi::xml_node(g).traverse(walker);
  return trace;
}

base::Result<std::string> potrace(const base::Context& ctx, const std::string& program, std::string_view image) {
  const Image src = TRY(decodeImage(image));
  const Quantized q = Quantize(src, 8);
  if (q.Layers.empty()) return base::Fail("image is fully transparent");
  const int speckle = potraceSpeckle(q.W, q.H);
  std::string body;
  for (size_t i = 0; i < q.Layers.size(); ++i) {
    const Layer& layer = q.Layers[i];
    const std::vector<uint8_t> mask = q.Mask(static_cast<int>(i));
    const MaskTrace t = TRY_WRAP("trace " + layer.Name, traceMask(ctx, program, mask, q.W, q.H, speckle));
    // A layer can come back empty, for instance when all its spots are within the speckle size.
    if (t.Path.empty()) continue;
    body += "<path";
    appendAttr(body, "id", layer.Name);
    appendAttr(body, "fill", layer.Hex());
    // potrace's own transform stays on the path and applies before the scale that wrapSize puts on
    // the outer group.
    appendAttr(body, "transform", t.Transform);
    appendAttr(body, "d", t.Path);
    body += "/>\n";
  }
  return wrapSize(q.W, q.H, q.SrcW, q.SrcH, body);
}

}  // namespace vantle::trace
