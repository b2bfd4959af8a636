/*
 * Asks the Anthropic Messages API for a drawing and cuts the SVG out of the streamed reply. Body
 * chunks go from the HTTP callback into the stream reader, which joins them into lines, parses
 * each data line as an event and gathers the text deltas. The callback and the code after the
 * request share the status, the start of a failing body and the stream's error, because the
 * transfer's own error can't carry them. The reader must be finished after the last chunk, since a
 * final line without a line feed is handled only then.
 */
#include "providers/anthropic.h"

#include "base/strings.h"
#include "json/parse.h"
#include "json/write.h"
#include "providers/answer.h"
#include "providers/exchange.h"

namespace vantle::providers {
namespace {

// Counted without the line feed; a line of exactly 4,194,304 bytes still passes.
constexpr size_t kMaxStreamLine = size_t{4} << 20;

// The prompt is appended directly, so the text must end with "Request: ". A test pins its length
// at 384 bytes, and the Claude Code drawing uses the same rules.
constexpr std::string_view kDrawingRules =
    "You are a vector illustrator. Produce ONE standalone <svg> document for the request. "
    "Rules: include width and height attributes; use only path, rect, circle, ellipse, polygon, "
    "polyline, line and g elements; give every shape an explicit fill using hex colors; no "
    "external references, no <image>, no <text> glyphs, no scripts. Respond with the SVG markup "
    "only, no commentary.\n\nRequest: ";

// Ends a transfer early; what ended it is kept beside.
const base::Error kStopTransfer{"transfer stopped"};

}  // namespace

std::string svgRequest(std::string_view prompt) {
  std::string out(kDrawingRules);
  out += prompt;
  return out;
}

base::Result<std::string> extractSVG(std::string_view text, std::string_view who) {
  const size_t start = text.find("<svg");
  const size_t end = text.rfind("</svg>");
  // Both tags can be present in the wrong order: in "</svg> then <svg>" the end is 0 and the start
  // 12, which would make the length below wrap around.
  if (start == std::string_view::npos || end == std::string_view::npos || end < start) {
    return base::Failf("{} did not return svg markup", who);
  }
  // The 6 is the length of "</svg>". In "ab<svg></svg>c" the start is 2 and the end 7, so 7 + 6 -
  // 2 = 11 bytes are taken.
  return std::string(text.substr(start, end + 6 - start));
}

base::Status AnthropicStream::Feed(std::string_view chunk) {
  while (!chunk.empty()) {
    const size_t nl = chunk.find('\n');
    const size_t take = nl == std::string_view::npos ? chunk.size() : nl;
    // Checked before anything is appended, so the kept part of a line never grows past the limit,
    // however many chunks it is spread over.
    if (partial_.size() + take > kMaxStreamLine) {
      return base::Fail("read anthropic stream: line too long");
    }
    if (nl == std::string_view::npos) {
      partial_.append(chunk);
      return base::Ok();
    }
    // A line that lies wholly inside the chunk is parsed in place, without a copy.
    if (partial_.empty()) {
      TRY(line(chunk.substr(0, nl)));
    } else {
      partial_.append(chunk.substr(0, nl));
      // Moved out first so that the buffer is empty again even when the line ends the stream with
      // an error. The clear is needed because a moved-from string has no specified content.
      std::string whole = std::move(partial_);
      partial_.clear();
      TRY(line(whole));
    }
    chunk.remove_prefix(nl + 1);
  }
  return base::Ok();
}

base::Result<std::string> AnthropicStream::Finish() {
  if (!partial_.empty()) {
    std::string last = std::move(partial_);
    partial_.clear();
    TRY(line(last));
  }
  // Gives the collected text away, so this is called once, after the last chunk.
  return std::move(text_);
}

base::Status AnthropicStream::line(std::string_view l) {
  if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  if (!l.starts_with("data:")) return base::Ok();
  // The 5 skips "data:"; trimming makes the space after the colon optional. Data that isn't a JSON
  // object is passed over rather than ending the stream.
  base::Result<json::Value> ev = json::Parse(base::TrimSpace(l.substr(5)));
  if (!ev || !ev->IsObject()) return base::Ok();
  Fields f;
  const std::string type = f.Str(*ev, "type");
  const json::Value delta = f.Obj(*ev, "delta");
  const std::string deltaType = f.Str(delta, "type");
  const std::string text = f.Str(delta, "text");
  const std::string stop = f.Str(delta, "stop_reason");
  const json::Value error = f.Obj(*ev, "error");
  const std::string message = f.Str(error, "message");
  if (f.Err()) return base::Ok();  // not an event of the expected shape

  if (type == "error") {
    return base::Failf("anthropic: {}", error.IsObject() ? message : "stream error");
  }
  if (type == "message_delta" && stop == "refusal") {
    return base::Fail("anthropic declined the request");
  }
  if (type == "content_block_delta" && deltaType == "text_delta" && !text.empty()) {
    // Can't wrap below zero, because each append takes at most the room left. With 10 bytes left,
    // a delta of 25 adds its first 10, and later deltas are dropped without a callback.
    const size_t room = kMaxAnswer - text_.size();
    if (room == 0) return base::Ok();
    text_.append(text, 0, room);
    if (onText_) onText_(text_);
  }
  return base::Ok();
}

base::Result<std::string> readAnthropicStream(std::string_view answer, const OnText& onText) {
  AnthropicStream s(onText);
  TRY(s.Feed(answer));
  return s.Finish();
}

base::Result<std::string> AnthropicSVG(const base::Context& ctx, const Clients& c,
                                       std::string_view prompt, const OnText& onText) {
  if (c.AnthropicKey.empty()) {
    return base::Fail("ANTHROPIC_API_KEY is not configured (needed for svg generation)");
  }
  const std::string model = c.SVGModel.empty() ? std::string(kDefaultAnthropicModel) : c.SVGModel;
  json::Value message =
      json::Value::Object({{"content", svgRequest(prompt)}, {"role", "user"}});
  json::Value body = json::Value::Object({{"max_tokens", 8000},
                                          {"messages", json::Value::Array({message})},
                                          {"model", model},
                                          {"stream", true}});
  netguard::Request req;
  req.method = "POST";
  req.url = anthropicMessagesURL(c);
  // Encoded before anything is sent, so a failure here costs no request.
  req.body = TRY_WRAP("encode request", json::Write(body));
  req.headers = {{"Content-Type", "application/json"},
                 {"x-api-key", c.AnthropicKey},
                 {"anthropic-version", "2023-06-01"},
                 {"User-Agent", std::string(kUserAgent)}};

  // The answer is read as it arrives: a failing one up to its first 500 bytes, a streamed one
  // event by event.
  AnthropicStream stream(onText);
  int status = 0;
  bool started = false;
  std::string failure;
  std::optional<base::Error> streamErr;
  req.on_body = [&](const netguard::Response& head, std::string_view chunk) -> base::Status {
    started = true;
    status = head.status;
    if (status >= 300) {
      // The transfer is stopped once 500 bytes are held, which keeps the subtraction in range.
      // With 480 held, a chunk of 100 adds 20 and ends the transfer.
      failure.append(chunk.substr(0, kMaxSnippet - failure.size()));
      if (failure.size() >= kMaxSnippet) return base::Fail(kStopTransfer);
      return base::Ok();
    }
    if (base::Status st = stream.Feed(chunk); !st) {
      // The transfer's error says only that it was stopped, so the real cause is kept here and
      // returned after the call.
      streamErr = st.error();
      return base::Fail(kStopTransfer);
    }
    return base::Ok();
  };
  base::Result<netguard::Response> resp = c.HTTP.Do(ctx, req);
  if (resp) {
    // Also covers an answer with an empty body, for which the callback may never have set the
    // status.
    status = resp->status;
  } else if (!base::Is(resp.error(), kStopTransfer)) {
    // No body chunk arrived, so the failure is reported as one of the request and names the host.
    if (!started) {
      const URLParts parts = splitURL(req.url).value_or(URLParts{});
      return base::Fail(base::Wrapf(resp.error(), "request {}", parts.host));
    }
    if (status < 300) return base::Fail(base::Wrap("read anthropic stream", resp.error()));
    // A failing answer that broke off is reported with what arrived of it.
  }
  if (streamErr) return base::Fail(*streamErr);
  if (status >= 300) {
    const std::string_view text = base::TrimSpace(failure);
    // The phrase is looked for only in the part of the body that was kept, at most 500 bytes.
    if (status == 402 || text.find("credit balance is too low") != std::string_view::npos) {
      return base::Fail(
          base::Errorw(ErrNoCredit, "{}: anthropic returned {}: {}", ErrNoCredit, status, text));
    }
    return base::Failf("anthropic returned {}: {}", status, text);
  }
  // Can still fail: an error or refusal event in an unterminated last line is first seen here.
  const std::string text = TRY(stream.Finish());
  return extractSVG(text, "model");
}

}  // namespace vantle::providers
