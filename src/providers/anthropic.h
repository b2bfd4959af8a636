// SVG drawn by a language model: the drawing request, the Anthropic Messages call with its
// streamed answer, and cutting the markup out of the text a model returns.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "providers/clients.h"

namespace vantle::providers {

// Called with the whole text collected so far, after each bit of text that arrives. The view
// is valid only during the call.
using OnText = std::function<void(std::string_view textSoFar)>;

// The fixed drawing rules, a blank line, "Request: " and the prompt.
std::string svgRequest(std::string_view prompt);

// The markup from the first "<svg" to the end of the last "</svg>". Error: "<who> did not
// return svg markup".
base::Result<std::string> extractSVG(std::string_view text, std::string_view who);

// Reads a streamed Messages answer chunk by chunk as it arrives. Only "data:" lines count;
// each text delta is appended (up to kMaxAnswer bytes) and handed to the callback.
class AnthropicStream {
 public:
  explicit AnthropicStream(OnText onText = nullptr) : onText_(std::move(onText)) {}

  // The next chunk of the answer. An error ends the stream: "anthropic: <message>" for an error
  // event, "anthropic declined the request" for a refusal, "read anthropic stream: line too
  // long" for a line over 4 MiB.
  base::Status Feed(std::string_view chunk);
  // The end of the answer (a last line without a line feed counts too): the collected text.
  base::Result<std::string> Finish();

 private:
  base::Status line(std::string_view line);

  OnText onText_;
  std::string partial_;  // the start of a line whose end has not arrived
  std::string text_;
};

// A whole streamed answer read at once.
base::Result<std::string> readAnthropicStream(std::string_view answer, const OnText& onText);

// Draws SVG for the prompt with the Anthropic Messages API (model SVGModel, else the default),
// calling onText (may be empty) as the text streams in. Errors: "ANTHROPIC_API_KEY is not
// configured (needed for svg generation)", "request <host>: <cause>", "anthropic returned
// <status>: <body>" (wrapping ErrNoCredit for 402 or a credit balance that is too low), the
// stream's errors, "read anthropic stream: <cause>", "model did not return svg markup".
base::Result<std::string> AnthropicSVG(const base::Context& ctx, const Clients& c,
                                       std::string_view prompt, const OnText& onText);

}  // namespace vantle::providers
