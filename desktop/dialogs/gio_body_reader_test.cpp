#include "desktop/dialogs/gio_body_reader.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/dialogs/raw_body.h"

namespace vantle::desktop::dialogs {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(GioBodyReaderTest, RawBodiesAreOctetStreams) {
  struct Case {
    std::string content_type;
    bool raw;
  };
  const Case cases[] = {
      {"application/octet-stream", true},
      {"Application/Octet-Stream; charset=binary", true},
      {" application/octet-stream ", true},
      {"application/json", false},
      {"text/plain", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsRawBodyRequest({{"content-type", c.content_type}}), c.raw) << c.content_type;
  }
  EXPECT_FALSE(IsRawBodyRequest({}));
}

TEST(GioBodyReaderTest, ReadsTheStreamAndReleasesItOnTheLoop) {
  const std::string data(300000, 'q');
  std::vector<std::function<void()>> posted;
  auto post = [&](std::function<void()> fn) { posted.push_back(std::move(fn)); };
  // No destroy function is given, so the stream borrows data, which has to outlive it.
  GInputStream* stream =
      g_memory_input_stream_new_from_data(data.data(), static_cast<gssize>(data.size()), nullptr);
  g_object_ref(stream);  // ours, to see the reader let go of its own
  {
    // body holds the only pointer to the reader, so leaving this block destroys it. The result is
    // compared inside, since it is a view into storage.
    commands::RawBody body;
    body.reader = GioBodyReader(stream, {{"content-length", "300000"}}, post);
    EXPECT_EQ(body.reader->DeclaredLength(), 300000u);
    BodyBuffer storage;
    auto got = ReadBody(body, 1 << 20, storage);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, data);
  }
  // The reader is gone; its reference goes only when the loop runs what it posted.
  ASSERT_EQ(posted.size(), 1u);
  // One reference is the test's own, the other waits in the posted function.
  EXPECT_EQ(G_OBJECT(stream)->ref_count, 2u);
  posted[0]();
  EXPECT_EQ(G_OBJECT(stream)->ref_count, 1u);
  g_object_unref(stream);
}

TEST(GioBodyReaderTest, DeclaredLengthOnlyFromANumber) {
  struct Case {
    Headers headers;
    std::optional<uint64_t> want;
  };
  const Case cases[] = {
      {{{"content-length", "12"}}, 12},
      {{{"content-length", " 7 "}}, 7},
      {{{"content-length", "-1"}}, std::nullopt},
      {{{"content-length", "12x"}}, std::nullopt},
      {{{"content-length", ""}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // With a null stream the destructor posts nothing, so a post that drops its function loses
    // nothing.
    auto reader = GioBodyReader(nullptr, c.headers, [](std::function<void()>) {});
    EXPECT_EQ(reader->DeclaredLength(), c.want);
    // No stream: an empty body.
    char buf[4];
    EXPECT_EQ(reader->Read(buf, sizeof buf), 0u);
  }
}

}  // namespace
}  // namespace vantle::desktop::dialogs
