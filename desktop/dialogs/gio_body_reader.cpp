/*
 * Adapts a GIO input stream to the command channel's BodyReader, and decides from the headers
 * whether a request is raw. GioBodyReader parses the length once and hands it to a GioReader with
 * the stream and post; reads then block the calling thread, while the destructor posts the
 * release. Header names are matched exactly, so callers pass them in lower case.
 */
#include "desktop/dialogs/gio_body_reader.h"

#include <charconv>

#include "base/strings.h"

namespace vantle::desktop::dialogs {
namespace {

class GioReader final : public commands::BodyReader {
 public:
  GioReader(GInputStream* stream, std::optional<uint64_t> declared, commands::PostToLoop post)
      : stream_(stream), declared_(declared), post_(std::move(post)) {}
  ~GioReader() override {
    if (stream_ == nullptr) return;
    // The stream belongs to the web view's objects, which live on the event loop.
    GInputStream* s = stream_;
    // Captures the pointer and not this, because the reader is gone by the time the loop runs the
    // function.
    post_([s] { g_object_unref(s); });
  }
  std::optional<uint64_t> DeclaredLength() const override { return declared_; }
  std::expected<size_t, std::string> Read(char* buf, size_t size) override {
    if (stream_ == nullptr || size == 0) return 0;
    GError* err = nullptr;
    const gssize n = g_input_stream_read(stream_, buf, size, nullptr, &err);
    if (n < 0) {
      std::string text = err != nullptr ? err->message : "the body could not be read";
      if (err != nullptr) g_error_free(err);
      return std::unexpected(std::move(text));
    }
    return static_cast<size_t>(n);
  }

 private:
  GInputStream* stream_;
  std::optional<uint64_t> declared_;
  commands::PostToLoop post_;
};

// The first match wins, and the view points into headers, so it must not outlive them.
std::optional<std::string_view> header(
    const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (k == name) return v;
  }
  return std::nullopt;
}

}  // namespace

bool IsRawBodyRequest(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string_view v = header(headers, "content-type").value_or("");
  v = v.substr(0, v.find(';'));
  return base::AsciiToLower(base::TrimSpace(v)) == "application/octet-stream";
}

std::shared_ptr<commands::BodyReader> GioBodyReader(
    GInputStream* stream, const std::vector<std::pair<std::string, std::string>>& headers,
    commands::PostToLoop post) {
  std::optional<uint64_t> declared;
  if (auto v = header(headers, "content-length")) {
    std::string_view text = base::TrimSpace(*v);
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // from_chars stops at the first character that is not a digit: "12x" parses as 12 with end
    // before the "x", so end must reach the end of the text. A number too big for 64 bits sets ec
    // and also leaves the length undeclared.
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) declared = n;
  }
  return std::make_shared<GioReader>(stream, declared, std::move(post));
}

}  // namespace vantle::desktop::dialogs
