/*
 * Sends parts through Uploads::Put and claims them through AttachUpload, the way a call naming an
 * upload does, then checks the resulting body, the exact error text and Kept(). Bodies come from
 * memory in pieces of three bytes or less, so Put has to loop and add up lengths even for tiny
 * parts. Each test builds its own Uploads, so the byte count starts at zero, and limits and clock
 * are passed in where a test depends on them.
 */
#include "desktop/schemes/uploads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantle::desktop::schemes {
namespace {

// A part's body, read in small pieces (as the web view's stream gives it), or failing midway.
class Body final : public commands::BodyReader {
 public:
  // With fail set, Read breaks off once half the bytes are out. For "56789" half is 2, so the
  // first call still gives "567" and the second fails: Put has already written a piece by then.
  explicit Body(std::string bytes, bool fail = false) : bytes_(std::move(bytes)), fail_(fail) {}
  std::optional<uint64_t> DeclaredLength() const override { return std::nullopt; }
  std::expected<size_t, std::string> Read(char* buf, size_t size) override {
    if (fail_ && at_ >= bytes_.size() / 2) return std::unexpected(std::string("connection lost"));
    // At the end the remainder is 0, so Read returns 0, which Put takes as the end of the part.
    // at_ never passes the size, so the subtraction cannot wrap.
    const size_t n = std::min({size, bytes_.size() - at_, size_t{3}});
    bytes_.copy(buf, n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string bytes_;
  bool fail_;
  size_t at_ = 0;
};

// Put reads the body to its end or to a failure before it returns, so a Body on the stack lives
// long enough.
std::expected<void, std::string> put(Uploads& u, std::string_view id, uint64_t size,
                                     uint64_t offset, std::string bytes, bool fail = false) {
  Body body(std::move(bytes), fail);
  return u.Put(id, size, offset, body);
}

// Both values go in as raw header text, so a test can name a malformed id or count. The unrelated
// x-kind header is there to show that attaching leaves other headers alone.
commands::RawBody call(std::string id, std::string parts) {
  commands::RawBody body;
  body.headers = {{"x-kind", "png"}, {"x-vantle-upload", std::move(id)},
                  {"x-vantle-parts", std::move(parts)}};
  return body;
}

// The bytes of a body an upload became, read back from its file.
std::string contents(const commands::RawBody& body) {
  // Failures come back as text in parentheses, so a failed comparison shows the cause instead of
  // an empty string.
  if (!body.file) return "(no file)";
  std::string out(body.file->size(), '\0');
  auto read = body.file->ReadAt(0, out.data(), out.size());
  return read ? out : "(" + read.error() + ")";
}

// Repeats the text in uploads.cpp, which is out of reach in its unnamed namespace. The two must be
// changed together.
constexpr std::string_view kIncomplete = "The file's bytes did not all arrive; try again.";

TEST(UploadsTest, PartsInAnyOrderBecomeTheCallsBody) {
  Uploads u;
  const std::string whole = "0123456789abcdefghij";
  // The tail comes first. The parts are kept by offset, so Take still walks 0+8=8, 8+8=16, 16+4=20
  // and ends exactly at the size.
  ASSERT_TRUE(put(u, "up", 20, 16, whole.substr(16)));
  ASSERT_TRUE(put(u, "up", 20, 0, whole.substr(0, 8)));
  ASSERT_TRUE(put(u, "up", 20, 8, whole.substr(8, 8)));
  EXPECT_EQ(u.Kept(), 20u);
  commands::RawBody body = call("up", "3");
  ASSERT_TRUE(AttachUpload(u, body));
  EXPECT_EQ(contents(body), whole);
  EXPECT_TRUE(body.bytes.empty());
  EXPECT_EQ(body.reader, nullptr);
  EXPECT_EQ(body.Header("x-kind"), "png");
  // Take gives the bytes back to the limit when it hands the file over, even though the body still
  // holds the file.
  EXPECT_EQ(u.Kept(), 0u);
  // Taken once: a second call naming it finds nothing.
  commands::RawBody again = call("up", "3");
  EXPECT_EQ(AttachUpload(u, again).error(), kIncomplete);
}

TEST(UploadsTest, AnUploadThatIsNotExactlyItsPartsIsRefusedAndLetGo) {
  const struct {
    const char* name;
    std::vector<std::pair<uint64_t, std::string>> parts;  // offset, bytes (size 10)
    const char* count;
  } cases[] = {
      {"a part missing", {{0, "01234"}}, "2"},
      {"a gap between parts", {{0, "0123"}, {5, "56789"}}, "2"},
      {"fewer parts named", {{0, "01234"}, {5, "56789"}}, "1"},
      {"more parts named", {{0, "01234"}, {5, "56789"}}, "3"},
      {"no count", {{0, "0123456789"}}, ""},
      {"a count of zero", {{0, "0123456789"}}, "0"},
  };
  // The first four cases reach Take: three fail on the number of parts, and the gap has the right
  // number but finds offset 5 where 4 is due. The last two are refused in AttachUpload, before
  // Take looks the upload up.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Uploads u;
    for (const auto& [offset, bytes] : c.parts) ASSERT_TRUE(put(u, "up", 10, offset, bytes));
    commands::RawBody body = call("up", c.count);
    EXPECT_EQ(AttachUpload(u, body).error(), kIncomplete);
    EXPECT_EQ(body.file, nullptr);
  }
  // The failed take let the upload go.
  Uploads u;
  // Take removes the upload before it checks the parts, so a wrong count costs the page the whole
  // upload, and all 10 reserved bytes are freed.
  ASSERT_TRUE(put(u, "up", 10, 0, "01234"));
  commands::RawBody body = call("up", "2");
  ASSERT_FALSE(AttachUpload(u, body));
  EXPECT_EQ(u.Kept(), 0u);
}

TEST(UploadsTest, APartThatDoesNotFitFailsItsUpload) {
  const struct {
    const char* name;
    uint64_t size, offset;
    std::string bytes;
    bool fail;
    std::string error;
  } cases[] = {
      {"past the end", 10, 8, "abc", false, std::string(kIncomplete)},
      {"an offset past the size", 10, 11, "a", false, std::string(kIncomplete)},
      {"over the first part", 10, 3, "xy", false, std::string(kIncomplete)},
      {"another size", 11, 5, "56789", false, std::string(kIncomplete)},
      {"empty", 10, 5, "", false, std::string(kIncomplete)},
      {"cut off", 10, 5, "56789", true, "The file's bytes could not be read: connection lost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Uploads u;
    // Bytes 0 to 4 are in place, and each case then sends a bad second part. "past the end" has
    // room for 10-8=2 bytes but reads 3; "over the first part" starts at 3, before the first
    // part's end at 5.
    ASSERT_TRUE(put(u, "up", 10, 0, "01234"));
    // An offset past the size and a differing size return before the stored upload is touched, so
    // it is the call below that removes it. The other cases drop it within Put.
    EXPECT_EQ(put(u, "up", c.size, c.offset, c.bytes, c.fail).error(), c.error);
    // Nothing of the upload is kept: a later call for it fails.
    commands::RawBody body = call("up", "2");
    EXPECT_FALSE(AttachUpload(u, body));
    EXPECT_EQ(u.Kept(), 0u);
  }
}

TEST(UploadsTest, PastItsLimitAnUploadIsOnlyCounted) {
  Uploads u(Uploads::Limits{.per_upload = 8, .all = 100});
  // Size 9 is over the limit of 8, so no file is made and nothing is reserved, but the parts are
  // still read and must still cover all 9 bytes.
  ASSERT_TRUE(put(u, "big", 9, 0, "01234"));
  ASSERT_TRUE(put(u, "big", 9, 5, "5678"));
  EXPECT_EQ(u.Kept(), 0u);
  commands::RawBody body = call("big", "2");
  ASSERT_TRUE(AttachUpload(u, body));
  ASSERT_NE(body.reader, nullptr);
  EXPECT_EQ(body.file, nullptr);
  // Enough for the command to refuse it for its size before reading anything.
  EXPECT_EQ(body.reader->DeclaredLength(), 9u);
  char c;
  EXPECT_FALSE(body.reader->Read(&c, 1));

  // At the limit it is kept.
  ASSERT_TRUE(put(u, "fits", 8, 0, "01234567"));
  commands::RawBody fits = call("fits", "1");
  ASSERT_TRUE(AttachUpload(u, fits));
  EXPECT_EQ(contents(fits), "01234567");
}

TEST(UploadsTest, UploadsTogetherKeepNoMoreThanTheirLimit) {
  Uploads u(Uploads::Limits{.per_upload = 10, .all = 15});
  // The whole size is reserved by the first part, so "a" takes 10 with only 5 bytes sent. "b"
  // would make 20 and is refused; "c" makes exactly 15, which is allowed.
  ASSERT_TRUE(put(u, "a", 10, 0, "01234"));
  EXPECT_EQ(put(u, "b", 10, 0, "01234").error(),
            "Too many files are being saved at once; try again.");
  ASSERT_TRUE(put(u, "c", 5, 0, "01234"));
  EXPECT_EQ(u.Kept(), 15u);
  commands::RawBody c = call("c", "1");
  ASSERT_TRUE(AttachUpload(u, c));
  EXPECT_EQ(u.Kept(), 10u);
}

TEST(UploadsTest, AnUploadWhoseCallNeverCameIsDropped) {
  auto now = std::chrono::steady_clock::time_point{};
  // The clock reads now by reference, so time moves only where the test moves it.
  Uploads u(Uploads::Limits{.idle = std::chrono::seconds(60)}, [&] { return now; });
  ASSERT_TRUE(put(u, "left", 10, 0, "01234"));
  now += std::chrono::seconds(50);
  // Put also expires idle uploads. "left" survives this one because it has been idle for 50 s,
  // under the limit of 60 s.
  ASSERT_TRUE(put(u, "late", 5, 0, "01234"));
  u.Expire();
  EXPECT_EQ(u.Kept(), 15u);
  now += std::chrono::seconds(20);  // "left" idle for 70 s, "late" for 20 s
  u.Expire();
  EXPECT_EQ(u.Kept(), 5u);
  commands::RawBody left = call("left", "1");
  EXPECT_FALSE(AttachUpload(u, left));
  commands::RawBody late = call("late", "1");
  ASSERT_TRUE(AttachUpload(u, late));
  EXPECT_EQ(contents(late), "01234");
}

TEST(UploadsTest, ABodyNamingNoUploadIsLeftAlone) {
  Uploads u;
  commands::RawBody body;
  body.bytes = "plain";
  body.headers = {{"x-kind", "png"}};
  ASSERT_TRUE(AttachUpload(u, body));
  EXPECT_EQ(body.bytes, "plain");
  EXPECT_EQ(body.file, nullptr);
  // The slash makes the id invalid, so it is refused before any lookup, with the same message as
  // an unknown upload.
  commands::RawBody bad = call("no/such", "1");
  EXPECT_EQ(AttachUpload(u, bad).error(), kIncomplete);
}

}  // namespace
}  // namespace vantle::desktop::schemes
