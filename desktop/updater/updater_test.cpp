// The updater against fake release servers over TLS on loopback, with a certificate authority
// and a release key made for the test.
#include "desktop/updater/updater.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "base/context.h"
#include "desktop/updater/testing/fake_release.h"
#include "netguard/client.h"
#include "platform/zip/zip_testing.h"

namespace vantle::desktop::updater {
namespace {

namespace fs = std::filesystem;
using testing::FakeServer;
using ::testing::HasSubstr;
using testing::ReleaseKey;
using ::testing::StartsWith;
using testing::TestTls;

std::string ReadInstalled(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Sorted because directory_iterator gives no fixed order; the tests compare the result with a
// literal list to see that no extra file was left behind.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The certificates are made once for the suite, while the release key, the program directory and
// both servers are new for each test. The handlers set in SetUp read manifest_, manifest_status_
// and archive_ when a request arrives, under mu_, so a test can change what is served between two
// checks without registering a handler again.
class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/vantle-updater-tls-XXXXXX";
    // Held by pointer because the directory exists only once the suite starts; TearDownTestSuite
    // deletes both objects.
    tls_dir_ = new std::string(mkdtemp(tmpl));
    tls_ = new TestTls(TestTls::Make(*tls_dir_));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*tls_dir_);
    delete tls_;
    delete tls_dir_;
  }

  void SetUp() override {
    char tmpl[] = "/tmp/vantle-updater-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // Two files with known contents stand in for an installed program, so a test can tell an
    // untouched directory from an updated one.
    std::ofstream(dir_ / "vantle") << "old program";
    std::ofstream(dir_ / "vantle-daemon") << "old daemon";
    chmod((dir_ / "vantle").c_str(), 0755);
    chmod((dir_ / "vantle-daemon").c_str(), 0755);

    https_ = std::make_unique<FakeServer>(*tls_);
    plain_ = std::make_unique<FakeServer>();
    https_->http().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      res.status = manifest_status_;
      res.set_content(manifest_, "application/json");
    });
    https_->http().Get("/vantle.zip", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      res.set_content(archive_, "application/zip");
    });
    plain_->http().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu_);
      res.set_content(manifest_, "application/json");
    });
    // The entry names match the two files written above, so installing this archive replaces both
    // and adds nothing.
    archive_ = zip::testing::MakeZip({{.name = "vantle", .data = "new program"},
                                      {.name = "vantle-daemon", .data = "new daemon"}});
  }
  void TearDown() override {
    // The servers go first because their handlers reach the other members through this. Members
    // are destroyed in reverse order of declaration, so without these resets mu_ and the strings
    // would be gone before the servers.
    https_.reset();
    plain_.reset();
    fs::remove_all(dir_);
  }

  Options Opts() const {
    Options o;
    o.manifest_url = https_->Url("/latest.json");
    o.public_key = key_.PublicBase64();
    // The baseline of the version cases: 0.1.9 is older and 0.1.11 is newer.
    o.current_version = "0.1.10";
    // The test servers' certificates come from the suite's own authority, which the system does
    // not trust; CheckErrors clears this field to see the connection refused.
    o.ca_file = tls_->ca_file;
    o.exe = (dir_ / "vantle").string();
    return o;
  }

  // A manifest for version whose archive is served at url with signature.
  void Serve(const std::string& version, const std::string& signature, std::string url = "") {
    // Resolved before the lock is taken; an empty url selects the archive handler of the https
    // server.
    if (url.empty()) url = https_->Url("/vantle.zip");
    std::lock_guard lock(mu_);
    // The arguments are pasted in without JSON escaping, so they must hold no quotes or
    // backslashes. manifest_status_ is left alone, so a status set earlier by ServeRaw stays in
    // force.
    manifest_ = R"({"version": ")" + version + R"(", "notes": "Notes", "pub_date": "2026-12-01",
        "platforms": {"linux-x86_64": {"url": ")" +
                url + R"(", "signature": ")" + signature + R"("}}})";
  }
  // Replaces the body and the status together; leaving out the status puts it back to 200.
  void ServeRaw(std::string manifest, int status = 200) {
    std::lock_guard lock(mu_);
    manifest_ = std::move(manifest);
    manifest_status_ = status;
  }

  inline static std::string* tls_dir_ = nullptr;
  inline static TestTls* tls_ = nullptr;
  ReleaseKey key_;
  fs::path dir_;
  std::unique_ptr<FakeServer> https_, plain_;
  std::mutex mu_;
  std::string manifest_;
  int manifest_status_ = 200;
  std::string archive_;
};

// Compared as text, "0.1.9" would sort after "0.1.10" and be offered, so the older case fails
// unless the parts are compared as numbers.
TEST_F(UpdaterTest, CheckOffersOnlyANewerRelease) {
  struct Case {
    std::string name, manifest;
    bool offered;
  } cases[] = {
      {"equal", "0.1.10", false},
      {"older", "0.1.9", false},
      {"newer", "0.1.11", true},
  };
  for (const Case& c : cases) {
    Serve(c.manifest, key_.Sign(archive_));
    Updater u(Opts());
    auto r = u.Check(base::Background());
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().Text();
    EXPECT_EQ(r->has_value(), c.offered) << c.name;
  }
  // A far newer version that has no entry for this platform is a successful check with no offer,
  // not an error.
  ServeRaw(R"({"version": "9.0.0", "platforms": {"windows-x86_64": {"url": "https://x/y",
      "signature": "c2ln"}}})");
  Updater u(Opts());
  auto none = u.Check(base::Background());
  ASSERT_TRUE(none.has_value()) << none.error().Text();
  EXPECT_FALSE(none->has_value());

  // The signature here does not belong to the archive, yet the release is offered: Check only
  // passes the signature on, and Download is the step that verifies it.
  Serve("0.2.0", "c2ln");
  auto offer = Updater(Opts()).Check(base::Background());
  ASSERT_TRUE(offer.has_value() && offer->has_value());
  EXPECT_EQ((*offer)->version, "0.2.0");
  EXPECT_EQ((*offer)->notes, "Notes");
  EXPECT_EQ((*offer)->date, "2026-12-01");
}

TEST_F(UpdaterTest, CheckErrors) {
  // Both redirects start on the https server and differ only in the scheme of their target.
  https_->http().Get("/to-plain", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain_->Url("/latest.json"));
  });
  https_->http().Get("/to-https", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(https_->Url("/latest.json"));
  });
  Serve("0.2.0", "c2ln");
  // Each row changes the options, the served manifest or neither part of the other; a null
  // function leaves that side as it was. In the size row, 1 << 20 letters of notes already fill
  // the 1048576-byte limit, so the JSON around them pushes the body over it.
  struct Case {
    std::string name;
    std::function<void(Options&)> change;
    std::function<void()> serve;
    std::string error;
  } cases[] = {
      {"bad JSON", nullptr, [&] { ServeRaw("{\"version\": \"0.2.0\","); },
       "check for updates: invalid manifest: unexpected end of JSON input"},
      {"manifest over 1 MiB", nullptr,
       [&] { ServeRaw(R"({"version": "0.2.0", "notes": ")" + std::string(1 << 20, 'n') + "\"}"); },
       "check for updates: Get \"https://127.0.0.1:" + std::to_string(https_->port()) +
           "/latest.json\": response body too large (limit 1048576 bytes)"},
      {"404", nullptr, [&] { ServeRaw("gone", 404); }, "check for updates: status 404 Not Found"},
      {"an http address", [&](Options& o) { o.manifest_url = plain_->Url("/latest.json"); },
       nullptr, "/latest.json\": Protocol \"http\" not supported"},
      {"an https redirect to http", [&](Options& o) { o.manifest_url = https_->Url("/to-plain"); },
       nullptr, "/to-plain\": Protocol \"http\" not supported"},
      {"a server the build does not trust", [&](Options& o) { o.ca_file = ""; }, nullptr,
       "SSL certificate problem"},
      {"no manifest address", [&](Options& o) { o.manifest_url = ""; }, nullptr,
       "updates are not set up in this build"},
      {"no key", [&](Options& o) { o.public_key = ""; }, nullptr,
       "updates are not set up in this build"},
      {"a key that is no key", [&](Options& o) { o.public_key = "c2ln"; }, nullptr,
       "check for updates: the build's public key is not an Ed25519 key"},
  };
  for (const Case& c : cases) {
    Serve("0.2.0", "c2ln");
    // Serving the same text again brings the status back to 200, which Serve does not do; without
    // it the 404 row would spoil the rows after it. manifest_ is copied into the argument before
    // ServeRaw takes the lock.
    ServeRaw(manifest_);
    if (c.serve) c.serve();
    Options o = Opts();
    if (c.change) c.change(o);
    auto r = Updater(o).Check(base::Background());
    ASSERT_FALSE(r.has_value()) << c.name;
    // Matched as a part of the text because some rows give only the stable piece of a message that
    // also holds a port or a TLS detail.
    EXPECT_THAT(r.error().Text(), HasSubstr(c.error)) << c.name;
  }
  // Neither the http address nor the redirect to http ever reached the plain server.
  EXPECT_EQ(plain_->Requests(), 0);

  // A redirect that stays on https is followed.
  Options o = Opts();
  // The counterpart of the "/to-plain" row: it shows that the refusal there comes from the
  // target's scheme and not from redirects as such.
  o.manifest_url = https_->Url("/to-https");
  auto r = Updater(o).Check(base::Background());
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_TRUE(r->has_value());
}

// Runs the steps one at a time, not through DownloadAndInstall, so the directory can be read
// between the download and the install.
TEST_F(UpdaterTest, DownloadAndInstallASignedArchive) {
  Serve("0.2.0", key_.Sign(archive_));
  Updater u(Opts());
  auto found = u.Check(base::Background());
  ASSERT_TRUE(found.has_value() && found->has_value());
  auto ok = u.Download(base::Background());
  ASSERT_TRUE(ok.has_value()) << ok.error().Text();
  // Downloading writes nothing; installing does.
  EXPECT_EQ(ReadInstalled(dir_ / "vantle"), "old program");
  ok = u.Install();
  ASSERT_TRUE(ok.has_value()) << ok.error().Text();
  EXPECT_EQ(ReadInstalled(dir_ / "vantle"), "new program");
  EXPECT_EQ(ReadInstalled(dir_ / "vantle-daemon"), "new daemon");
  // Exactly the two names: the install must leave no temporary or backup file beside the program.
  EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"vantle", "vantle-daemon"}));
  // An install uses its download up.
  auto again = u.Install();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Text(), "install update: nothing downloaded: download the update first");
}

TEST_F(UpdaterTest, BadSignaturesAreRefusedBeforeAnythingIsWritten) {
  ReleaseKey other;
  std::string changed = archive_;
  // Flips a single bit of the middle byte, so the archive keeps its length and only its content
  // differs from what was signed.
  changed[changed.size() / 2] ^= 0x20;
  struct Case {
    std::string name, signature;
    std::string served;  // the archive the server hands out
    std::string error;
  } cases[] = {
      {"one changed byte", key_.Sign(archive_), changed,
       "download update: signature does not match"},
      {"another key's signature", other.Sign(archive_), archive_,
       "download update: signature does not match"},
      {"a signature that is no signature", "c2ln", archive_, "download update: invalid signature"},
  };
  for (const Case& c : cases) {
    Serve("0.2.0", c.signature);
    {
      // Taken after Serve has returned, since Serve locks the same non-recursive mutex. archive_
      // changes only now, while the signatures in the table were made over the original bytes.
      std::lock_guard lock(mu_);
      archive_ = c.served;
    }
    Updater u(Opts());
    ASSERT_TRUE(u.Check(base::Background()).has_value()) << c.name;
    auto r = u.DownloadAndInstall(base::Background());
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().Text(), c.error) << c.name;
    // A separate Install shows that the refused archive was not kept in signed_, which the
    // combined call's error alone would not prove.
    auto i = u.Install();
    ASSERT_FALSE(i.has_value()) << c.name;
    EXPECT_THAT(i.error().Text(), HasSubstr("nothing downloaded")) << c.name;
    EXPECT_EQ(Listing(dir_), (std::vector<std::string>{"vantle", "vantle-daemon"})) << c.name;
    EXPECT_EQ(ReadInstalled(dir_ / "vantle"), "old program") << c.name;
    EXPECT_EQ(ReadInstalled(dir_ / "vantle-daemon"), "old daemon") << c.name;
  }

  // A manifest without a signature is no offer at all: the check fails and nothing downloads.
  ServeRaw(R"({"version": "0.2.0", "platforms": {"linux-x86_64": {"url": ")" +
           https_->Url("/vantle.zip") + R"("}}})");
  // A new Updater has an empty found_, and the failed check does not fill it, so Download has no
  // address to fetch from.
  Updater u(Opts());
  auto r = u.Check(base::Background());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(),
            "check for updates: invalid manifest: \"linux-x86_64\" has no \"signature\"");
  auto d = u.Download(base::Background());
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().Text(), "download update: no update found: check for updates first");
  EXPECT_EQ(ReadInstalled(dir_ / "vantle"), "old program");
}

TEST_F(UpdaterTest, AnArchiveOverTheLimitIsStoppedWhileStreaming) {
  // Atomic because the server's thread adds to it while the test thread reads it.
  std::atomic<size_t> sent{0};
  https_->http().Get("/endless.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/zip", [&](size_t, httplib::DataSink& sink) {
      static const std::string piece(64 << 10, 'z');
      // A bound for the test's own sake: a client that never stopped would read 256 MiB.
      if (sent.load() >= (size_t{256} << 20)) {
        sink.done();
        return true;
      }
      // A failed write means that the client has closed the connection; returning false ends the
      // response, and the piece is not counted.
      if (!sink.write(piece.data(), piece.size())) return false;
      sent += piece.size();
      return true;
    });
  });
  // The signature covers other bytes and would be refused as well, so getting ErrBodyTooLarge
  // shows that the size limit acts before the signature check.
  Serve("0.2.0", key_.Sign("whatever"), https_->Url("/endless.zip"));
  Options o = Opts();
  o.max_archive = size_t{1} << 20;
  Updater u(o);
  ASSERT_TRUE(u.Check(base::Background()).has_value());
  auto r = u.Download(base::Background());
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), netguard::ErrBodyTooLarge)) << r.error().Text();
  EXPECT_THAT(r.error().Text(), StartsWith("download update: "));
  // The client stops at 1 MiB, but the server may have written more into socket buffers by then.
  // 64 MiB leaves room for that and stays far below the 256 MiB at which the server itself stops.
  EXPECT_LT(sent.load(), size_t{64} << 20);
  EXPECT_EQ(ReadInstalled(dir_ / "vantle"), "old program");
}

TEST_F(UpdaterTest, ArchiveFetchIsHttpsOnlyToo) {
  // A valid signature over the very archive the plain server would return, so nothing but the
  // scheme can make the download fail.
  std::string signature = key_.Sign(archive_);
  plain_->http().Get("/vantle.zip", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(archive_, "application/zip");
  });
  https_->http().Get("/zip-to-plain", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain_->Url("/vantle.zip"));
  });
  // One address is http from the start, the other becomes http through a redirect. Check accepts
  // both, because the archive's address is not fetched until Download.
  for (const std::string& url : {plain_->Url("/vantle.zip"), https_->Url("/zip-to-plain")}) {
    Serve("0.2.0", signature, url);
    Updater u(Opts());
    ASSERT_TRUE(u.Check(base::Background()).has_value()) << url;
    auto r = u.DownloadAndInstall(base::Background());
    ASSERT_FALSE(r.has_value()) << url;
    // The message quotes the address from the manifest in both cases, even when the redirect's
    // target is what was refused.
    EXPECT_EQ(r.error().Text(), "download update: Get \"" + url +
                                    "\": Protocol \"http\" not supported or disabled in libcurl")
        << url;
  }
  // No request arrived, so the refusal came before anything was sent in the clear.
  EXPECT_EQ(plain_->Requests(), 0);
  EXPECT_EQ(ReadInstalled(dir_ / "vantle"), "old program");
}

}  // namespace
}  // namespace vantle::desktop::updater
