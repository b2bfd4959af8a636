/*
 * Runs the cache search, the look-up, the download and the unpacking against real folders and
 * servers on loopback. zipOf writes archives byte by byte, because several tests need entries with
 * a false size or an unusual file type, and versionList does the same for the version list.
 * FakeService joins the two for tests that take HeadlessShell from start to end, while
 * StreamServer sends bodies too large to hold in memory. Many cases also check what is left on
 * disk or how many requests were made, since a right error text alone would not show that nothing
 * was written or fetched.
 */
#include "render/shell.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fsx/dirs.h"
#include "fsx/testdir.h"
#include "netguard/blocked.h"
#include "netguard/testserver.h"
#include "render/shell_source.h"

namespace vantle::render {
namespace {

using fsx::TestDir;
using netguard::testing::Route;
using netguard::testing::TestServer;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// File type and permission bits as st_mode holds them: 0100000 is a regular file, 040000 a folder,
// 0120000 a symbolic link. zipOf stores them where unzip looks for them.
constexpr mode_t kFile = 0100644;
constexpr mode_t kProgram = 0100755;
constexpr mode_t kFolder = 040755;
constexpr mode_t kLink = 0120777;

// One entry of a hand-made ZIP archive, stored uncompressed. declared overrides the size the
// archive states for it.
struct Entry {
  std::string name;
  std::string data = {};
  mode_t mode = kFile;
  std::optional<uint32_t> declared = {};
};

// Appends the low byte first, as ZIP stores its numbers: 0x0314 becomes the bytes 14 03. Bits
// above the sixteenth are dropped, so a longer value loses its upper part.
void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

// A ZIP archive written by hand, so that tests can state what no honest archiver writes.
std::string zipOf(const std::vector<Entry>& entries) {
  // The local headers and their data go into out. The central records are collected apart, because
  // the central directory follows after the last entry.
  std::string out, central;
  for (const Entry& e : entries) {
    // Taken over the real data, so an entry with a false size still carries the right checksum for
    // what it holds.
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
    const auto size = static_cast<uint32_t>(e.data.size());
    const uint32_t declared = e.declared.value_or(size);
    // Read before the header is appended, so it is the position where this entry's local header
    // begins. The central record stores it to lead a reader there.
    const auto offset = static_cast<uint32_t>(out.size());
    put32(out, 0x04034b50);
    put16(out, 20);  // version needed
    put16(out, 0);   // flags
    put16(out, 0);   // stored
    put16(out, 0);   // time
    put16(out, 0x21);  // date: 1980-01-01
    put32(out, crc);
    // The compressed size stays true even when declared differs; only the uncompressed size that
    // follows can be false.
    put32(out, size);
    put32(out, declared);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name;
    out += e.data;

    put32(central, 0x02014b50);
    // The upper byte, 3, reaches unzip as ZIP_OPSYS_UNIX, so these archives go through its st_mode
    // branch and not the one for MS-DOS attributes.
    put16(central, (3 << 8) | 20);  // made on Unix
    put16(central, 20);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0x21);
    put32(central, crc);
    put32(central, size);
    put32(central, declared);
    put16(central, static_cast<uint32_t>(e.name.size()));
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    // unzip undoes this with attr >> 16, so a mode of 0120777 arrives there whole and is
    // recognised as a link.
    put32(central, static_cast<uint32_t>(e.mode) << 16);
    put32(central, offset);
    central += e.name;
  }
  // The length of out before the central directory is added, and so the place where that directory
  // starts.
  const auto cdOffset = static_cast<uint32_t>(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // The end record holds the count twice, once for this disk and once for the whole archive; in a
  // single file they are equal.
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, static_cast<uint32_t>(central.size()));
  put32(out, cdOffset);
  put16(out, 0);
  return out;
}

// A fixed answer of the test server.
Route answer(std::string body, int status = 200) {
  Route r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// The archive layout of the service: the program inside "chrome-headless-shell-linux64".
std::string shellZip() {
  // The folder's name ends in a slash and its mode says folder; either alone would make unzip
  // treat it as one.
  return zipOf({{"chrome-headless-shell-linux64/", "", kFolder},
                {"chrome-headless-shell-linux64/chrome-headless-shell", "#!/bin/sh\n", kProgram},
                {"chrome-headless-shell-linux64/resources.pak", "pak"}});
}

std::string versionList(std::string_view version, std::string_view url,
                        std::string_view platform = "linux64") {
  // Doubled braces are how fmt writes a single one. Around the wanted entry stand others that
  // latestShell has to pass over: another channel, another product, another platform, and an entry
  // for the right platform with an empty address.
  return fmt::format(
      R"({{"timestamp": "2024-11-20T10:09:29.618Z", "channels": {{
        "Beta": {{"version": "132.0.0.1", "downloads": {{}}}},
        "Stable": {{"channel": "Stable", "version": "{}", "revision": "1368529", "downloads": {{
          "chrome": [{{"platform": "linux64", "url": "https://elsewhere/chrome.zip"}}],
          "chrome-headless-shell": [
            {{"platform": "mac-arm64", "url": "https://elsewhere/mac.zip"}},
            {{"platform": "{}", "url": ""}},
            {{"platform": "{}", "url": "{}"}}]}}}}}}}})",
      version, platform, platform, url);
}

// A cache folder with the given version folders, each holding the program or not.
void addVersion(const TestDir& cache, std::string_view version, bool program = true) {
  const std::string dir = cache / version;
  // A fatal assertion returns from this helper only, not from the test that called it, and it
  // compiles only in a function returning void.
  ASSERT_TRUE(fsx::MkdirAll(dir + "/chrome-headless-shell-linux64", 0755));
  if (program) TestDir::Write(shellBinary(dir, "linux64"), "#!/bin/sh\n");
}

bool hasWorkingFolder(const std::string& cache) {
  std::error_code ec;
  // When the cache folder does not exist, the error goes to ec and the loop has nothing to visit,
  // so the answer is false instead of an exception.
  for (const auto& e : std::filesystem::directory_iterator(cache, ec)) {
    if (e.path().filename().string().starts_with(".download-")) return true;
  }
  return false;
}

const netguard::Client& localClient() {
  // Built on first use and shared from then on. Private fetching is on because the test servers
  // listen on loopback, which the guard otherwise blocks.
  static const netguard::Client client(std::chrono::seconds(60), /*allow_private=*/true);
  return client;
}

TEST(CompareVersions, NumericFieldsThenBytes) {
  struct Case {
    std::string_view a, b;
    int sign;
  };
  // In "10.0.0-beta" the field "0-beta" is no number and counts as 0, so the fields tie with
  // "10.0.0" and the longer text comes later. "1.x" ties with "1.0" in the same way, and "x" sorts
  // after "0". Twenty nines do not fit into 64 bits, count as 0 and so lie below 1.
  const Case cases[] = {
      {"9.0.1", "10.0.0", -1},      {"10.0.0", "10.0.0-beta", -1}, {"10.0", "10.0.0", -1},
      {"131.0.6778.85", "131.0.6778.108", -1}, {"1.x", "1.0", 1},  {"2", "2", 0},
      {"99999999999999999999", "1", -1},  // not a number: 0
  };
  for (const Case& c : cases) {
    auto sign = [](int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
    EXPECT_EQ(sign(compareVersions(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    // The swapped pair must give the opposite sign; a comparison that broke this rule could not be
    // handed to std::sort.
    EXPECT_EQ(sign(compareVersions(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
  // The result is the difference of the first unequal fields, 7 - 2, and not merely a sign.
  EXPECT_EQ(compareVersions("10.0.7", "10.0.2"), 5);
}

TEST(CachedShell, NewestVersionHoldingTheProgram) {
  TestDir cache;
  EXPECT_EQ(cachedShell(cache / "missing", "linux64"), "");
  EXPECT_EQ(cachedShell(cache.Path(), "linux64"), "");

  addVersion(cache, "9.0.1");
  addVersion(cache, "10.0.0");
  addVersion(cache, "10.0.0-beta");
  // 9.0.1 loses as a number although "9" sorts after "1" as text. The two 10.0.0 folders tie as
  // numbers, and the longer name wins.
  EXPECT_EQ(cachedShell(cache.Path(), "linux64"), shellBinary(cache / "10.0.0-beta", "linux64"));

  // Only the program goes; its version folder stays, and the search has to move on to the next
  // older one.
  std::filesystem::remove(shellBinary(cache / "10.0.0-beta", "linux64"));
  EXPECT_EQ(cachedShell(cache.Path(), "linux64"), shellBinary(cache / "10.0.0", "linux64"));

  // Never a working folder, a plain file, or a folder where the program should be.
  addVersion(cache, ".download-7");
  // 99.0.0 and 98.0.0 both rank above 10.0.0, so either would be the answer if it were wrongly
  // counted. The first gets a folder at the program's path, the second is itself a plain file.
  addVersion(cache, "99.0.0", /*program=*/false);
  ASSERT_TRUE(fsx::MkdirAll(shellBinary(cache / "99.0.0", "linux64"), 0755));
  TestDir::Write(cache / "98.0.0", "not a folder");
  EXPECT_EQ(cachedShell(cache.Path(), "linux64"), shellBinary(cache / "10.0.0", "linux64"));

  EXPECT_EQ(shellBinary("/c/1.0", "win64"),
            "/c/1.0/chrome-headless-shell-win64/chrome-headless-shell.exe");
}

TEST(ShellSource, HttpsOrLoopbackHttpOnly) {
  for (const char* ok : {"https://storage.example/x.zip", "HTTPS://a/b", "http://127.0.0.1:8/x",
                         "http://127.9.9.9/x", "http://[::1]:80/x", "http://localhost/x",
                         "http://user@127.0.0.1/x"}) {
    EXPECT_TRUE(checkShellSource(ok)) << ok;
  }
  for (const char* bad : {"http://storage.example/x.zip", "http://10.0.0.1/x", "ftp://127.0.0.1/x",
                          "http://127.0.0.1.evil.example/x", "http://127.0.0.1@evil.example/x",
                          "file:///tmp/x.zip", "", "//127.0.0.1/x"}) {
    auto err = checkShellSource(bad);
    ASSERT_FALSE(err) << bad;
    EXPECT_THAT(err.error().Text(), HasSubstr("fetched over https only")) << bad;
  }
}

TEST(LatestShell, ReadsTheStableDownloadForThePlatform) {
  TestServer server;
  ASSERT_TRUE(server.ok());
  // Nothing needs to answer at the archive address: latestShell hands it back without fetching or
  // checking it, and download does both.
  server.Handle("/list.json", answer(versionList("131.0.6778.85", "https://dl.example/s.zip")));
  auto got = latestShell(base::Background(), localClient(), "linux64", server.Url("/list.json"));
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->version, "131.0.6778.85");
  EXPECT_EQ(got->url, "https://dl.example/s.zip");
}

TEST(LatestShell, Failures) {
  struct Case {
    std::string_view name;
    Route route;
    std::string want;  // the error text, or its beginning when it ends in "…"
  };
  const std::string noStable = "no stable chrome-headless-shell for linux64";
  // Valid JSON that is too long only because of its padding. The cut falls inside the padded
  // string, so the parser sees unfinished text. Were it read whole, the empty channels object
  // would give noStable instead, so the expected look-up prefix shows that the limit was applied.
  const std::string big = R"({"channels": {}, "pad": ")" + std::string(maxShellList, 'x') + "\"}";
  // Four backslashes in the source are two in the JSON text, which the parser reads as the single
  // one in the version a\b.
  const Case cases[] = {
      {"version ../x", answer(versionList("../x", "https://dl/s.zip")), noStable},
      {"version .hidden", answer(versionList(".hidden", "https://dl/s.zip")), noStable},
      {"version a\\b", answer(versionList("a\\\\b", "https://dl/s.zip")), noStable},
      {"empty version", answer(versionList("", "https://dl/s.zip")), noStable},
      {"no download for the platform", answer(versionList("1.0", "https://dl/s.zip", "win64")),
       noStable},
      {"no channels", answer("{}"), noStable},
      {"a 503 list", answer("busy", 503),
       "look up chrome-headless-shell: 503 Service Unavailable"},
      {"not JSON", answer("<html>"), "look up chrome-headless-shell: …"},
      {"cut off after 1 MiB", answer(big), "look up chrome-headless-shell: …"},
  };
  for (const Case& c : cases) {
    TestServer server;
    ASSERT_TRUE(server.ok());
    server.Handle("/list.json", c.route);
    auto got = latestShell(base::Background(), localClient(), "linux64", server.Url("/list.json"));
    ASSERT_FALSE(got) << c.name;
    if (c.want.ends_with("…")) {
      // The ellipsis takes three bytes in UTF-8, so removing three leaves the beginning that the
      // error text must have.
      EXPECT_THAT(got.error().Text(), StartsWith(c.want.substr(0, c.want.size() - 3))) << c.name;
    } else {
      EXPECT_EQ(got.error().Text(), c.want) << c.name;
    }
  }
}

TEST(LatestShell, TheGuardAdmitsALoopbackListOnlyWithPrivateFetching) {
  TestServer server;
  ASSERT_TRUE(server.ok());
  server.Handle("/list.json", answer(versionList("1.0", "https://dl/s.zip")));
  // The source check accepts this http address because its host is loopback, so the refusal has to
  // come from the client.
  const netguard::Client guarded(std::chrono::seconds(10), /*allow_private=*/false);
  auto got = latestShell(base::Background(), guarded, "linux64", server.Url("/list.json"));
  ASSERT_FALSE(got);
  // The error has been given the look-up prefix on its way out and must still be recognised as
  // ErrBlocked.
  EXPECT_TRUE(base::Is(got.error(), netguard::ErrBlocked)) << got.error().Text();

  // The reverse case: the client would allow private addresses, but the source check refuses the
  // remote http host before a request is made.
  auto plain = latestShell(base::Background(), localClient(), "linux64",
                           "http://list.example/versions.json");
  ASSERT_FALSE(plain);
  EXPECT_THAT(plain.error().Text(),
              StartsWith("look up chrome-headless-shell: refusing \"http://list.example/"));
  // Neither call reached the server, not even the first, whose address pointed at it.
  EXPECT_TRUE(server.Requests().empty());
}

// A loopback server that answers every GET with size zero bytes, written as they are sent, so
// that hundreds of megabytes never sit in memory.
class StreamServer {
 public:
  explicit StreamServer(int64_t size) : size_(size) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // sin_port stays 0, so the system picks a free port, and getsockname reads back which one.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      return;
    }
    port_ = ntohs(a.sin_port);
    // The socket is already listening when the thread starts, so a client may connect as soon as
    // the constructor returns. If the setup above failed, there is no thread and port_ stays 0.
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
  }
  ~StreamServer() {
    // The thread has to end before fd_ is closed, because serve still polls and accepts on it. It
    // is not joinable when the constructor gave up early.
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  std::string Url() const { return fmt::format("http://127.0.0.1:{}/shell.zip", port_); }

 private:
  void serve(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      pollfd p{fd_, POLLIN, 0};
      // Waits at most 50 ms at a time, so a stop request is noticed even when no connection comes
      // in and the destructor does not hang.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string head;
      char buf[4096];
      // Reads up to the blank line that ends the request's header. The contents are ignored, since
      // each request gets the same answer.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      std::string out = fmt::format(
          "HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n", size_);
      // With MSG_NOSIGNAL a client that hangs up causes an error here rather than a SIGPIPE that
      // would end the test program. This matters for the archive over the limit, where download
      // stops the transfer itself.
      bool ok = ::send(c, out.data(), out.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out.size());
      // One block of 1 MiB is sent repeatedly: 400 full blocks make up the limit, and one byte
      // more takes a further, short send.
      const std::string zeros(1 << 20, '\0');
      for (int64_t left = size_; ok && left > 0 && !stop.stop_requested();) {
        const auto n = static_cast<size_t>(std::min<int64_t>(left, zeros.size()));
        const ssize_t w = ::send(c, zeros.data(), n, MSG_NOSIGNAL);
        if (w <= 0) break;
        // send may take less than it was offered, so only what was taken is counted off.
        left -= w;
      }
      ::close(c);
    }
  }

  int64_t size_;
  int fd_ = -1;
  int port_ = 0;
  std::jthread thread_;
};

TEST(Download, ExactlyTheLimitIsAcceptedOneByteMoreIsNot) {
  TestDir dir;
  {
    // The inner block ends this server, with its thread and socket, before the next one starts.
    StreamServer server(maxShellZip);
    auto ok = download(base::Background(), localClient(), server.Url(), dir / "shell.zip");
    ASSERT_TRUE(ok) << ok.error().Text();
    // 400 * 1048576 bytes: the whole body was written, with nothing cut off at the limit.
    EXPECT_EQ(std::filesystem::file_size(dir / "shell.zip"), uint64_t{419430400});
  }
  {
    // The file of the first block is still there; download empties it when it opens the same path.
    StreamServer server(maxShellZip + 1);
    auto err = download(base::Background(), localClient(), server.Url(), dir / "shell.zip");
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().Text(), "download chrome-headless-shell: larger than 400 MB");
  }
}

TEST(Download, StatusAndSourceFailures) {
  TestDir dir;
  TestServer server;
  ASSERT_TRUE(server.ok());
  server.Handle("/gone.zip", answer("gone", 404));
  auto gone = download(base::Background(), localClient(), server.Url("/gone.zip"), dir / "a.zip");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Text(), "download chrome-headless-shell: 404 Not Found");
  // The file is opened only for an answer of 200, so the text of the error page is not saved under
  // the archive's name.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.zip"));

  // An http archive from a host that is not loopback is refused before any request.
  auto plain = download(base::Background(), localClient(), "http://dl.example/s.zip",
                        dir / "b.zip");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().Text(),
            "download chrome-headless-shell: refusing \"http://dl.example/s.zip\": the headless "
            "shell is fetched over https only");
  EXPECT_FALSE(std::filesystem::exists(dir / "b.zip"));
}

TEST(Unzip, UnpacksFilesWithTheirModes) {
  TestDir dir;
  // "deep/er" and "abs" have no folder entries of their own, so unzip has to create them before it
  // opens the files.
  TestDir::Write(dir / "a.zip", zipOf({{"bin/", "", kFolder},
                                       {"bin/run", "#!/bin/sh\n", kProgram},
                                       {"deep/er/readonly.txt", "text", 0100444},
                                       {"/abs/inside.txt", "abs"}}));
  // Files are created with their archived bits less those of the umask, so a fixed umask makes the
  // expected modes the same on every machine. It belongs to the whole process, and is therefore
  // put back before the first assertion can leave the test.
  const mode_t mask = ::umask(022);
  auto ok = unzip(dir / "a.zip", dir / "out");
  ::umask(mask);
  ASSERT_TRUE(ok) << ok.error().Text();
  EXPECT_EQ(TestDir::Read(dir / "out/bin/run"), "#!/bin/sh\n");
  EXPECT_EQ(TestDir::Mode(dir / "out/bin/run"), 0755);
  EXPECT_EQ(TestDir::Mode(dir / "out/deep/er/readonly.txt"), 0644);  // owner read-write added
  // An absolute name lands inside the destination, never at the root of the disk.
  EXPECT_EQ(TestDir::Read(dir / "out/abs/inside.txt"), "abs");
}

TEST(Unzip, HostileArchivesStopWithNothingWrittenAfter) {
  struct Case {
    std::string_view name;
    std::vector<Entry> entries;
    std::string want;
    std::vector<std::string> written;  // in the destination afterwards
  };
  // first.txt and after.txt stand around the bad entry to show where unzip stops: what came before
  // stays, what follows is not written. In the size case the first entry alone declares exactly
  // 1073741824 bytes, which is allowed, and the second adds the one byte too many. That is found
  // before unpacking begins, so even first.txt is missing. The mode 010644 is a pipe with
  // permissions 0644.
  const Case cases[] = {
      {"a name with ..", {{"first.txt", "1"}, {"../evil", "x"}, {"after.txt", "2"}},
       R"(entry "../evil" leaves the archive)", {"first.txt"}},
      {"a name that is only ..", {{"sub/../../evil", "x"}},
       R"(entry "sub/../../evil" leaves the archive)", {}},
      {"a symbolic link", {{"first.txt", "1"}, {"link", "/etc/passwd", kLink}, {"after.txt", "2"}},
       R"(entry "link" is not a regular file)", {"first.txt"}},
      {"a pipe", {{"fifo", "", 010644}}, R"(entry "fifo" is not a regular file)", {}},
      {"1 GiB + 1 declared",
       {{"first.txt", "1", kFile, 1u << 30}, {"second.txt", "2", kFile, 1u}},
       "unpacks to more than 1024 MB", {}},
  };
  for (const Case& c : cases) {
    TestDir dir;
    TestDir::Write(dir / "a.zip", zipOf(c.entries));
    auto err = unzip(dir / "a.zip", dir / "out/dest");
    ASSERT_FALSE(err) << c.name;
    EXPECT_EQ(err.error().Text(), c.want) << c.name;
    if (c.written.empty()) {
      // Looks at the parent of the destination, so even an empty folder created too early would be
      // noticed.
      EXPECT_FALSE(std::filesystem::exists(dir / "out")) << c.name;
    } else {
      EXPECT_EQ(dir.Names("out/dest"), c.written) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "evil")) << c.name;
  }
}

TEST(Unzip, NeverWritesMoreThanAnEntryDeclares) {
  TestDir dir;
  // The entry holds ten bytes but states four.
  TestDir::Write(dir / "a.zip", zipOf({{"short.txt", "0123456789", kFile, 4u}}));
  auto ok = unzip(dir / "a.zip", dir / "out");
  ASSERT_TRUE(ok) << ok.error().Text();
  // writeEntry stops once the four declared bytes are copied, so the remaining six are left out
  // and the call still succeeds.
  EXPECT_EQ(TestDir::Read(dir / "out/short.txt"), "0123");
}

TEST(Unzip, NotAnArchive) {
  TestDir dir;
  TestDir::Write(dir / "a.zip", "not a zip");
  auto err = unzip(dir / "a.zip", dir / "out");
  ASSERT_FALSE(err);
  // The words after the colon come from libzip, so only the part written by unzip is compared.
  EXPECT_THAT(err.error().Text(), StartsWith("open " + (dir / "a.zip") + ": "));
}

// A fake service: the version list at /list.json pointing at the archive at /shell.zip.
struct FakeService {
  TestServer server;
  explicit FakeService(std::string zip, std::string version = "131.0.6778.85") {
    // The server member is constructed before this body runs, so its address is known when the
    // list that contains it is written.
    server.Handle("/list.json", answer(versionList(version, server.Url("/shell.zip"))));
    server.Handle("/shell.zip", answer(std::move(zip)));
  }
  std::string List() const { return server.Url("/list.json"); }
};

TEST(HeadlessShell, DownloadsOnceThenUsesTheCache) {
  TestDir home;
  // Neither of the two folder levels exists yet, so this also shows that HeadlessShell creates the
  // whole path.
  const std::string cache = home / "cache/chrome-headless-shell";
  FakeService svc(shellZip());
  ASSERT_TRUE(svc.server.ok());

  auto first = HeadlessShell(base::Background(), cache, localClient(), svc.List());
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_EQ(*first, cache + "/131.0.6778.85/chrome-headless-shell-linux64/chrome-headless-shell");
  // The execute bits of the archived 0755 have to come through unpacking, or the program could not
  // be started.
  EXPECT_EQ(TestDir::Mode(*first) & 0111, 0111);
  // One request for the version list and one for the archive.
  EXPECT_EQ(svc.server.Requests().size(), 2u);
  EXPECT_FALSE(hasWorkingFolder(cache));

  auto second = HeadlessShell(base::Background(), cache, localClient(), svc.List());
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(svc.server.Requests().size(), 2u) << "a cached shell needs no request";
  // Looks at the first entry found; with the working folder gone, the version folder should be the
  // only one.
  EXPECT_EQ(std::filesystem::directory_iterator(cache)->path().filename(), "131.0.6778.85");
}

TEST(HeadlessShell, ACachedShellNeedsNoRequest) {
  TestDir cache;
  // Older than the 131.0.6778.85 that the service offers, and still used: a cached version is not
  // compared with the current stable one.
  addVersion(cache, "120.0.1");
  FakeService svc(shellZip());
  ASSERT_TRUE(svc.server.ok());
  auto got = HeadlessShell(base::Background(), cache.Path(), localClient(), svc.List());
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, shellBinary(cache / "120.0.1", "linux64"));
  EXPECT_TRUE(svc.server.Requests().empty());
}

TEST(HeadlessShell, FailuresLeaveNoWorkingFolder) {
  struct Case {
    std::string_view name;
    std::string zip;
    std::string want;
    int zipStatus = 200;
  };
  // A folder in the program's place passes the test for a missing binary, because the path exists.
  // It is renamed into the cache, and only the search there rejects it, hence the different text.
  // The archive that is gone fails before unpacking and keeps the download prefix.
  const Case cases[] = {
      {"binary missing", zipOf({{"chrome-headless-shell-linux64/other", "x"}}),
       "chrome-headless-shell 131.0.6778.85: binary missing from the download"},
      {"the program is a folder",
       zipOf({{"chrome-headless-shell-linux64/chrome-headless-shell/", "", kFolder}}),
       "chrome-headless-shell 131.0.6778.85: not found after unpacking"},
      {"a hostile archive", zipOf({{"../evil", "x"}}),
       R"(unpack chrome-headless-shell: entry "../evil" leaves the archive)"},
      {"an archive that is gone", "", "download chrome-headless-shell: 404 Not Found", 404},
  };
  for (const Case& c : cases) {
    TestDir home;
    const std::string cache = home / "cache";
    FakeService svc(c.zip);
    ASSERT_TRUE(svc.server.ok());
    // Replaces the answer that the constructor set up for the archive, leaving the version list as
    // it was.
    if (c.zipStatus != 200) svc.server.Handle("/shell.zip", answer("", c.zipStatus));
    auto got = HeadlessShell(base::Background(), cache, localClient(), svc.List());
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().Text(), c.want) << c.name;
    EXPECT_FALSE(hasWorkingFolder(cache)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(home / "evil")) << c.name;
  }

  // A failed look-up creates nothing at all.
  TestDir home;
  TestServer busy;
  busy.Handle("/list.json", answer("", 503));
  auto got = HeadlessShell(base::Background(), home / "cache", localClient(), busy.Url("/list.json"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "look up chrome-headless-shell: 503 Service Unavailable");
  // The cache folder is created only after the version is known, so it must not exist here.
  EXPECT_FALSE(std::filesystem::exists(home / "cache"));
}

TEST(HeadlessShell, ARenameThatFindsTheVersionPresent) {
  // Another process finishes the same version while this one unpacks: the rename finds it in
  // place. Any other rename failure is returned.
  struct Case {
    std::string_view name;
    bool otherProcess;  // puts the version in place just before the rename
    int failure;        // the rename's own failure, 0 for none
  };
  for (const Case& c : {Case{"version already there", true, 0}, Case{"cross-device", false, EXDEV}}) {
    TestDir cache;
    FakeService svc(shellZip());
    ASSERT_TRUE(svc.server.ok());
    fsx::Ops ops = fsx::SystemOps();
    ops.rename = [&](const char* from, const char* to) {
      // Runs at the moment of the rename, after the first cache search found nothing, so the other
      // process's version appears exactly between the two. The real rename below then meets a
      // folder with contents.
      if (c.otherProcess) addVersion(cache, "131.0.6778.85");
      if (c.failure != 0) {
        // Fails as the system call does, with -1 and errno, so that the code can be recovered from
        // the error afterwards.
        errno = c.failure;
        return -1;
      }
      return ::rename(from, to);
    };
    auto got = HeadlessShell(base::Background(), cache.Path(), localClient(), svc.List(), ops);
    if (c.otherProcess) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().Text();
      EXPECT_EQ(*got, shellBinary(cache / "131.0.6778.85", "linux64"));
    } else {
      ASSERT_FALSE(got) << c.name;
      // EXDEV is not one of the codes that mean the version is present, and the second cache
      // search finds nothing, so the stored rename error is returned.
      EXPECT_THAT(got.error().Text(), StartsWith("rename ")) << c.name;
      EXPECT_THAT(got.error().Text(), HasSubstr("invalid cross-device link")) << c.name;
    }
    EXPECT_FALSE(hasWorkingFolder(cache.Path())) << c.name;
  }
}

TEST(HeadlessShell, AnHttpArchiveFromARemoteHostIsRefused) {
  TestDir cache;
  TestServer server;
  ASSERT_TRUE(server.ok());
  // The list itself comes over http from loopback and is accepted. The archive address inside it
  // is judged separately, by its own host.
  server.Handle("/list.json", answer(versionList("131.0.6778.85", "http://dl.example/s.zip")));
  auto got = HeadlessShell(base::Background(), cache.Path(), localClient(), server.Url("/list.json"));
  ASSERT_FALSE(got);
  EXPECT_THAT(got.error().Text(),
              StartsWith("download chrome-headless-shell: refusing \"http://dl.example/s.zip\""));
  // The working folder already existed when download refused the address, so this shows that it is
  // removed on that path too.
  EXPECT_FALSE(hasWorkingFolder(cache.Path()));
  EXPECT_EQ(server.Requests().size(), 1u);  // the list only
}

}  // namespace
}  // namespace vantle::render
