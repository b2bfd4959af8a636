// MCP request lines: the input is what an agent writes to the server's standard input. The
// server reads it to the end against a backend with every capability and answers each request
// with one line: a JSON-RPC 2.0 object with either a result or an error.
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "fuzz.h"
#include "json/parse.h"
#include "mcp/mcp_testing.h"
#include "mcp/server.h"

using namespace vantle;

namespace {

int memFile(const char* name) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int in = memFile("mcp-in");
  const int out = memFile("mcp-out");
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(in, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::lseek(in, 0, SEEK_SET);

  mcp::testing::fullBackend backend;
  (void)mcp::ServeFDs(base::Background(), backend, base::Logger::Discard(), in, out);

  std::string answers;
  ::lseek(out, 0, SEEK_SET);
  char buf[65536];
  for (ssize_t n; (n = ::read(out, buf, sizeof buf)) > 0;) answers.append(buf, static_cast<size_t>(n));
  ::close(in);
  ::close(out);

  std::string_view rest = answers;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    FUZZ_CHECK(nl != std::string_view::npos, rest);
    auto msg = json::Parse(rest.substr(0, nl));
    FUZZ_CHECK(msg.has_value(), rest.substr(0, nl));
    FUZZ_CHECK(msg->IsObject() && msg->Get("jsonrpc").AsString() == "2.0", rest.substr(0, nl));
    FUZZ_CHECK(msg->Has("result") != msg->Has("error"), rest.substr(0, nl));
    rest.remove_prefix(nl + 1);
  }
  return 0;
}
