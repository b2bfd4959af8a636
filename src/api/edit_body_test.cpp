// The edit route's body bound: large pastes pass, anything past the bound is refused as too
// large rather than read and then called malformed.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "api/daemon_testing.h"

namespace vantle::api {
namespace {

using testing::D;
using testing::errorOf;

// An edit body of about size bytes: one text layer inserted, its content filling the rest.
std::string insertOfSize(size_t size) {
  const std::string head =
      R"({"ops": [{"op": "insert", "parent": "document", "node": {"type": "text", "content": ")";
  const std::string tail = R"("}}]})";
  return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

TEST(EditRoute, BodyBound) {
  testing::Daemon daemon("tok");
  auto d = daemon.Open("[]");
  ASSERT_TRUE(d);
  const std::string path = D(d->ID()) + "/edit";
  constexpr size_t kBound = size_t{64} << 20;
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string error;  // "" for a success
  };
  const Case cases[] = {
      // Past the 64 KiB of the small routes: a paste of a large frame is still an edit.
      {"70,000 bytes", insertOfSize(70'000), 200, ""},
      {"a few megabytes", insertOfSize(3 << 20), 200, ""},
      {"one byte past the bound", insertOfSize(kBound + 1), 413,
       "request body is larger than 67108864 bytes"},
      {"malformed within the bound", "{\"ops\": [" + std::string(70'000, ' '), 400,
       "invalid json body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t before = d->Revision();
    auto res = daemon.Post(path, c.body);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status) << res->body.substr(0, 200);
    if (c.error.empty()) {
      EXPECT_GT(d->Revision(), before);
    } else {
      EXPECT_EQ(errorOf(res), c.error);
      EXPECT_EQ(d->Revision(), before);
    }
  }
}

}  // namespace
}  // namespace vantle::api
