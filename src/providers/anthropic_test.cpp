/*
 * Checks the drawing request, the markup cutter, the stream reader and the whole Anthropic call.
 * The first three are tested on plain strings, while the call runs against a fake local service
 * that records its requests and plays back prepared answers. A shared helper builds the text delta
 * events, so both levels feed the reader the same event form.
 */
#include "providers/anthropic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/write.h"
#include "providers/test_server.h"

namespace vantle::providers {
namespace {

using ::testing::ElementsAre;
using testing::FakeService;
using testing::LocalClients;

const base::Context anthropicBg = base::Background();

// The text goes into the JSON as it stands, so quotes in it must already be escaped by the caller.
// The event ends with a blank line, so another can follow directly.
std::string anthropicDelta(const std::string& text) {
  return R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" +
         text + "\"}}\n\n";
}

TEST(SvgRequestTest, FixedRulesThenThePrompt) {
  const std::string req = svgRequest("a fox");
  // The fixed rules take 384 bytes and "a fox" takes 5; rewording the rules means changing this
  // number.
  ASSERT_EQ(req.size(), 384u + 5);
  EXPECT_TRUE(req.starts_with("You are a vector illustrator. Produce ONE standalone <svg>"));
  EXPECT_TRUE(req.ends_with("no commentary.\n\nRequest: a fox"));
}

TEST(ExtractSVGTest, FromFirstOpeningToLastClosing) {
  struct Case {
    std::string text;
    std::string want;  // "" for the error
  };
  // The second case shows why the last closing tag counts: stopping at the first would cut the
  // nested drawing short. The last three lack an opening tag, lack a closing tag, or have them in
  // the wrong order.
  const Case cases[] = {
      {"Sure!\n```svg\n<svg a><g/></svg>\n```", "<svg a><g/></svg>"},
      {"<svg><svg></svg></svg> trailing", "<svg><svg></svg></svg>"},
      {"no markup", ""},
      {"<svg width='1'>", ""},
      {"</svg> then <svg>", ""},
  };
  for (const Case& c : cases) {
    auto got = extractSVG(c.text, "model");
    if (c.want.empty()) {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error().Text(), "model did not return svg markup");
    } else {
      EXPECT_EQ(got.value(), c.want);
    }
  }
}

// Mixes in lines that must change nothing: an event without a delta, data that isn't JSON, and an
// empty delta written without a space after "data:". Only the two deltas with text reach the
// callback, the second time with both joined. The last line has no line feed, so it is handled at
// the end.
TEST(ReadAnthropicStreamTest, TextDeltasCallBackWithTheTextSoFar) {
  std::vector<std::string> seen;
  auto text = readAnthropicStream(
      "event: message_start\ndata: {\"type\":\"message_start\"}\n\n" + anthropicDelta("<svg>") +
          "data: not json\n" + "data:{\"type\":\"content_block_delta\",\"delta\":{\"type\":\"text_delta\",\"text\":\"\"}}\n" +
          anthropicDelta("</svg>") + "data: {\"type\":\"message_stop\"}",
      [&seen](std::string_view s) { seen.emplace_back(s); });
  EXPECT_EQ(text.value(), "<svg></svg>");
  EXPECT_THAT(seen, ElementsAre("<svg>", "<svg></svg>"));
}

TEST(ReadAnthropicStreamTest, LinesSplitAcrossChunksAndCarriageReturns) {
  const std::string answer = anthropicDelta("ab") + "data: {\"type\":\"content_block_delta\",\"delta\":"
                                           "{\"type\":\"text_delta\",\"text\":\"cd\"}}\r\n" +
                             anthropicDelta("ef");
  // One byte at a time separates the carriage return from its line feed and splits every "data:"
  // prefix; 64 bytes can hold the end of one line and the start of the next. The text must come
  // out the same for each size.
  for (size_t chunk : {1u, 3u, 7u, 64u}) {
    AnthropicStream s;
    for (size_t i = 0; i < answer.size(); i += chunk) {
      ASSERT_TRUE(s.Feed(std::string_view(answer).substr(i, chunk)));
    }
    EXPECT_EQ(s.Finish().value(), "abcdef") << chunk;
  }
}

TEST(ReadAnthropicStreamTest, StoppingEvents) {
  // The first three answers lack a final line feed, so their stopping event is found when the
  // stream is finished, and text collected before it is not returned. The last fails while being
  // fed: 6 + 4,194,304 + 10 bytes is 16 over the limit. Its data isn't JSON and would otherwise be
  // skipped, so only the length can cause the error.
  const std::pair<std::string, std::string> cases[] = {
      {anthropicDelta("<svg>") + R"(data: {"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
       "anthropic: Overloaded"},
      {R"(data: {"type":"error"})", "anthropic: stream error"},
      {anthropicDelta("<svg></svg>") + R"(data: {"type":"message_delta","delta":{"stop_reason":"refusal"}})",
       "anthropic declined the request"},
      {"data: " + std::string((4 << 20) + 10, 'x') + "\n", "read anthropic stream: line too long"},
  };
  for (const auto& [answer, want] : cases) {
    auto got = readAnthropicStream(answer, nullptr);
    ASSERT_FALSE(got) << want;
    EXPECT_EQ(got.error().Text(), want);
  }
  // Other stop reasons end the message normally.
  EXPECT_EQ(readAnthropicStream(anthropicDelta("x") + R"(data: {"type":"message_delta","delta":{"stop_reason":"end_turn"}})",
                                nullptr)
                .value(),
            "x");
}

TEST(AnthropicSVGTest, StreamsTheDrawingAndCutsOutTheMarkup) {
  FakeService svc;
  // One event is cut at byte 40, in the middle of the word "index", so the reader has to join a
  // line from two writes. The quotes are escaped twice, once for C++ and once for JSON.
  const std::vector<std::string> chunks = {
      "event: message_start\ndata: {\"type\":\"message_start\"}\n\n",
      anthropicDelta("Here: <svg width=\\\"4\\\" height=\\\"4\\\">").substr(0, 40),
      anthropicDelta("Here: <svg width=\\\"4\\\" height=\\\"4\\\">").substr(40),
      anthropicDelta("</svg> done"),
      "data: {\"type\":\"message_stop\"}\n\n",
  };
  svc.On("/v1/messages", [&chunks](const httplib::Request&, httplib::Response& res) {
    // Each piece is written separately, and done() ends the chunked body.
    res.set_chunked_content_provider("text/event-stream", [&chunks](size_t, httplib::DataSink& sink) {
      for (const std::string& p : chunks) sink.write(p.data(), p.size());
      sink.done();
      return true;
    });
  });
  Clients c = LocalClients(svc);
  c.AnthropicKey = "a-key";
  std::vector<std::string> seen;
  auto svg = AnthropicSVG(anthropicBg, c, "a fox", [&seen](std::string_view s) { seen.emplace_back(s); });
  ASSERT_TRUE(svg) << svg.error().Text();
  EXPECT_EQ(*svg, "<svg width=\"4\" height=\"4\"></svg>");
  // The callback gets the raw text, with the words around the drawing; only the returned result is
  // cut down to the markup.
  EXPECT_THAT(seen, ElementsAre("Here: <svg width=\"4\" height=\"4\">",
                                "Here: <svg width=\"4\" height=\"4\"></svg> done"));

  const auto reqs = svc.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Header("x-api-key"), "a-key");
  EXPECT_EQ(reqs[0].Header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(reqs[0].Header("User-Agent"), "vantle/0.1");
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/json");
  json::Value message = json::Value::Object({{"content", svgRequest("a fox")}, {"role", "user"}});
  // Compares the encoded text, so the order of the members matters too. The model is the default
  // one, as none has been set yet.
  EXPECT_EQ(reqs[0].body, json::Write(json::Value::Object({{"max_tokens", 8000},
                                                           {"messages", json::Value::Array({message})},
                                                           {"model", "claude-sonnet-5-5"},
                                                           {"stream", true}}))
                              .value());

  // The same service answers again, so the newest recorded request is the one to look at. This
  // call also shows that a null callback is accepted.
  c.SVGModel = "claude-x";
  ASSERT_TRUE(AnthropicSVG(anthropicBg, c, "a fox", nullptr));
  EXPECT_THAT(svc.Requests().back().body, ::testing::HasSubstr(R"("model":"claude-x")"));
}

TEST(AnthropicSVGTest, FailingAnswers) {
  struct Case {
    int status;
    std::string body;
    std::string want;
    bool noCredit;
  };
  // The first body loses its surrounding white space in the message, and its wording marks it as
  // out of credit despite status 400. Status 402 does so whatever the body says. The 800-byte body
  // is quoted up to 500 bytes. The two answers with status 200 fail later, in the stream and in
  // cutting out the markup.
  const Case cases[] = {
      {400, "  {\"error\":{\"message\":\"Your credit balance is too low to access the API\"}}\n",
       "out of credit: anthropic returned 400: {\"error\":{\"message\":\"Your credit balance is too "
       "low to access the API\"}}",
       true},
      {402, "pay up", "out of credit: anthropic returned 402: pay up", true},
      {400, "bad model", "anthropic returned 400: bad model", false},
      {529, std::string(800, 'o'), "anthropic returned 529: " + std::string(500, 'o'), false},
      {200, anthropicDelta("<svg>") + R"(data: {"type":"message_delta","delta":{"stop_reason":"refusal"}})",
       "anthropic declined the request", false},
      {200, anthropicDelta("I cannot draw that"), "model did not return svg markup", false},
  };
  for (const Case& tc : cases) {
    FakeService svc;
    svc.Reply("/v1/messages", tc.status, tc.body, "text/event-stream");
    Clients c = LocalClients(svc);
    c.AnthropicKey = "k";
    auto got = AnthropicSVG(anthropicBg, c, "p", nullptr);
    ASSERT_FALSE(got) << tc.want;
    EXPECT_EQ(got.error().Text(), tc.want);
    // Checks that the error wraps ErrNoCredit, which callers can test for without comparing text.
    EXPECT_EQ(base::Is(got.error(), ErrNoCredit), tc.noCredit) << tc.want;
  }
}

TEST(AnthropicSVGTest, TransportFailureNamesTheHost) {
  std::string url;
  {
    // Started only to obtain a local address; the service is gone at the end of the block, so the
    // request finds nothing to connect to.
    FakeService gone;
    url = gone.URL();
  }
  Clients c;
  c.AnthropicBaseURL = url;
  c.AnthropicKey = "k";
  auto got = AnthropicSVG(anthropicBg, c, "p", nullptr);
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().Text(), ::testing::StartsWith("request " + url.substr(7) + ": Post \""));
}

}  // namespace
}  // namespace vantle::providers
