// Figma import against the real daemon: `vantle-daemon serve` started as the desktop program
// starts it (a fresh home folder, a token, a free port, standard input held open), driven over
// HTTP with .fig archives and clipboard HTML made by the test encoder.
//
// The daemon program is named by the environment variable VANTLE_DAEMON.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "api/figma_testing.h"
#include "base/base64.h"
#include "json/parse.h"
#include "json/write.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using vantle::api::testing::FigArchive;
using vantle::api::testing::FigClipboard;
using vantle::api::testing::TinyPNG;
namespace json = vantle::json;
namespace ftest = vantle::figma::testing;

// The daemon gets this through VANTLE_TOKEN and client() sends it as the bearer token, so both
// sides must use the same value.
constexpr const char* kToken = "e2e-figma-secret";

// The suite shares one daemon process: set-up forks it, reads its port from the first line it
// prints, and teardown ends it by closing its standard input. Requests go through client() and
// post(). Tests stay apart by making their own document with newDocument(), then compare the HTTP
// answer with what content() reads back. State left in one document is therefore no concern of
// another test, but a daemon that dies takes the remaining tests with it.
class FigmaImportE2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* bin = std::getenv("VANTLE_DAEMON");
    ASSERT_NE(bin, nullptr) << "set VANTLE_DAEMON to the vantle-daemon program";
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/vantle-e2e-figma-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    int out[2], in[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // Close-on-exec matters here: if the daemon inherited its own copy of the write end in[1],
    // closing stdin_ would never give it end of file. The copies dup2 makes do not carry the flag,
    // so they survive execl.
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(in[0], STDIN_FILENO);
      // Appends the daemon's error output to a file in the home folder; if it cannot be opened,
      // the daemon keeps the test's own standard error.
      int err = ::open((home_ + "/daemon.err").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (err >= 0) ::dup2(err, STDERR_FILENO);
      ::setenv("VANTLE_HOME", home_.c_str(), 1);
      ::setenv("VANTLE_TOKEN", kToken, 1);
      ::setenv("VANTLE_RENDERER", "none", 1);
      ::setenv("VANTLE_DISABLE_WEB_FONTS", "1", 1);
      ::unsetenv("VANTLE_TOKEN_FILE");
      ::unsetenv("VANTLE_LISTEN");
      ::execl(bin, bin, "serve", "-addr", "127.0.0.1:0", "-exit-with-stdin", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    // Kept open for the whole suite, since end of file on this pipe is what tells the daemon to
    // exit.
    stdin_ = in[1];
    std::string line;
    char c;
    // Reads byte by byte up to the first newline. End of file also ends the loop, which works
    // because the parent has closed its copy of out[1]: a daemon that dies early leaves a partial
    // or empty line for the parse check to report instead of a hang.
    while (true) {
      ssize_t n = ::read(out[0], &c, 1);
      if (n == 1) {
        if (c == '\n') break;
        line += c;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    ::close(out[0]);
    auto v = json::Parse(line);
    ASSERT_TRUE(v) << "no listen line: " << line;
    const std::string addr = v->Get("listen").AsString();
    ASSERT_THAT(addr, StartsWith("127.0.0.1:"));
    port_ = std::stoi(addr.substr(addr.find(':') + 1));
  }

  static void TearDownTestSuite() {
    if (stdin_ >= 0) ::close(stdin_);  // the stop signal
    // The guards cover a set-up that stopped early. A pid of -1 must not get through, as kill
    // would take it to mean every process it may signal.
    if (pid_ > 0) {
      int status = 0;
      // Gives the daemon 100 polls of 100 ms, about 10 seconds, to end by itself.
      for (int i = 0; i < 100 && ::waitpid(pid_, &status, WNOHANG) == 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      // Zero means still running. If the loop already reaped the daemon, this call gives -1 and
      // nothing is killed.
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
    if (!home_.empty()) (void)std::system(("rm -rf '" + home_ + "'").c_str());
  }

  // A fresh client for each call, with two-minute timeouts that leave room for the body of about
  // 140 MB.
  static httplib::Client client() {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(120);
    c.set_write_timeout(120);
    c.set_bearer_token_auth(kToken);
    return c;
  }

  static httplib::Result post(const std::string& path, const std::string& body) {
    return client().Post(path, body, "application/json");
  }

  // A new document with one frame whose right edge is at 300 and top at 40; its id.
  static std::string newDocument(const std::string& name) {
    // The name is pasted into the JSON unescaped, so it must hold no quotes or backslashes.
    auto r = post("/api/documents", R"({"name": ")" + name + R"("})");
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
    if (!r) return "";
    const std::string id = json::Parse(r->body)->Get("id").AsString();
    auto edit = post("/api/documents/" + id + "/edit",
                     R"({"ops": [{"op": "insert", "parent": "document", "node":)"
                     R"( {"type": "frame", "name": "Old", "x": 100, "y": 40, "width": 200, "height": 100}}]})");
    EXPECT_TRUE(edit && edit->status == 200) << (edit ? edit->body : "no answer");
    return id;
  }

  // The answer's "content" field is a string that itself holds the document's JSON, so callers
  // wanting its nodes parse a second time.
  static std::string content(const std::string& id) {
    auto r = client().Get("/api/documents/" + id);
    if (!r || r->status != 200) return "(no document)";
    return json::Parse(r->body)->Get("content").AsString();
  }

  // Gives a bracketed marker where there is no message, so a failed comparison shows what came
  // instead.
  static std::string errorOf(const httplib::Result& r) {
    if (!r) return "(no answer)";
    auto v = json::Parse(r->body);
    return v ? v->Get("error").AsString() : "(not JSON: " + r->body + ")";
  }

  static std::string fileBody(std::string_view fig) {
    return *json::Write(json::Value::Record({{"kind", "file"}, {"data", vantle::base::EncodeBase64(fig)}}));
  }

  static inline std::string home_;
  static inline pid_t pid_ = -1;
  static inline int stdin_ = -1;
  static inline int port_ = 0;
};

TEST_F(FigmaImportE2E, AFileImportsBesideTheContentAndItsImageIsServed) {
  const std::string id = newDocument("Landing");
  const std::string hash = "00112233445566778899";
  const std::string png = TinyPNG(8, 6);
  auto r = post("/api/documents/" + id + "/figma",
                fileBody(FigArchive({{"Home",
                                      {{.name = "Hero", .x = 10, .y = 20, .w = 400, .h = 300, .image = hash},
                                       {.name = "Footer", .x = 10, .y = 400, .w = 400, .h = 80}}}},
                                    {{hash, png}})));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 201) << r->body;
  auto v = json::Parse(r->body);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Get("layers").AsNumber(), 2);
  EXPECT_EQ(v->Get("pages").AsNumber(), 0);
  ASSERT_EQ(v->Get("ids").Size(), 2u);
  EXPECT_FALSE(v->Has("warnings")) << r->body;

  auto doc = json::Parse(content(id));
  ASSERT_TRUE(doc);
  json::Value hero;
  // Held in a variable so that the list outlives the loop header.
  const json::Value top = doc->Get("children");
  for (const json::Value& n : top.Items()) {
    if (n.Get("id").AsString() == v->Get("ids").At(0).AsString()) hero = n;
  }
  ASSERT_TRUE(hero.IsObject()) << content(id);
  EXPECT_EQ(hero.Get("x").AsNumber(), 380);  // 300 + 80
  EXPECT_EQ(hero.Get("y").AsNumber(), 40);
  const std::string url = hero.Get("fill").Get("url").AsString();
  // Only the first eight digits of the image hash are checked; what follows the second dash is
  // left open.
  ASSERT_THAT(url, StartsWith("./Landing-assets/figma-00112233-"));

  auto served = client().Get("/api/documents/" + id + "/assets?url=" + httplib::detail::encode_query_param(url));
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->body, png);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
}

// The clipboard HTML names the image "abcd" but is given no bytes for it, so the layer still
// imports, with a grey fill and exactly one warning.
TEST_F(FigmaImportE2E, AClipboardSelectionImportsWithGreyFills) {
  const std::string id = newDocument("Pasted");
  auto r = post("/api/documents/" + id + "/figma",
                *json::Write(json::Value::Record(
                    {{"kind", "clipboard"}, {"html", FigClipboard({{"Page 1", {{.name = "Pic", .image = "abcd"}}}})}})));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 201) << r->body;
  auto v = json::Parse(r->body);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Get("layers").AsNumber(), 1);
  ASSERT_EQ(v->Get("warnings").Size(), 1u);
  EXPECT_THAT(content(id), HasSubstr("#D9D9D9"));
}

TEST_F(FigmaImportE2E, FailuresAnswerTheirStatusAndChangeNothing) {
  const std::string id = newDocument("Refusals");
  const std::string before = content(id);

  ftest::ZipEntry huge = ftest::StoredEntry("canvas.fig", "tiny");
  // Only the declared size changes, to 629,145,600 bytes against a limit of 536,870,912; the entry
  // still stores four bytes, so the case stays small.
  huge.size = 600u << 20;  // declared over 512 MiB
  const std::string notFigma = "this is not a Figma file (.fig) or a selection copied from Figma";
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {"kind zip", R"({"kind": "zip", "data": "UEsDBA=="})", 400, R"(kind must be "file" or "clipboard")"},
      {"bad base64", R"({"kind": "file", "data": "%%%not base64%%%"})", 400, "data must be the .fig file in base64"},
      {"not Figma", fileBody("GIF89a, or anything else"), 415, notFigma},
      {"a zip without a canvas", fileBody(ftest::Zip({ftest::StoredEntry("readme.txt", "hi")})), 415, notFigma},
      {"FigJam board", fileBody(ftest::Canvas({"schema", "data"}, "fig-jam.")), 422,
       "FigJam boards have no layers to import; open a Figma design file"},
      {"entry declared over 512 MiB", fileBody(ftest::Zip({huge})), 400,
       "could not read the Figma data: figma: archive is too large"},
  };
  for (const Case& c : cases) {
    auto r = post("/api/documents/" + id + "/figma", c.body);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
    EXPECT_EQ(errorOf(r), c.message) << c.name;
    // Compared after each request, since all cases share one document and a change must be pinned
    // on the case that made it.
    EXPECT_EQ(content(id), before) << c.name;
  }

  // One byte over the limit of 139,814,228 bytes.
  std::string big = R"({"kind": "file", "data": ")";
  // The opening text is 26 bytes and the closing quote and brace are 2, so 139,814,201 letters
  // bring the body to 139,814,229 bytes.
  big.append(139814228 + 1 - big.size() - 2, 'A');
  big += R"("})";
  // Sent from a provider: given the body whole, the client copies it after connecting, and on a
  // loaded machine that copy can outlast the server's wait for a new connection's request.
  auto r = client().Post(
      "/api/documents/" + id + "/figma", big.size(),
      [&big](size_t offset, size_t length, httplib::DataSink& sink) {
        // Hands over at most 1 MiB per call; the client calls again with a higher offset until
        // big.size() bytes are sent, at least 134 calls.
        return sink.write(big.data() + offset, std::min<size_t>(length, size_t{1} << 20));
      },
      "application/json");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 413);
  EXPECT_EQ(errorOf(r), "the Figma file is over 100 MB");
  EXPECT_EQ(content(id), before);
}

}  // namespace
