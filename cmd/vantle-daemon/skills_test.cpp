// The skills command against a temporary home: the word table, listing, installing from folders,
// archives over HTTPS (a local TLS server with a certificate made here), git repositories (local
// bare repositories, and a fake git for the argument vector, the environment and the time
// limit), and removing.
#include "skills.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/scoped_env.h"
#include "fsx/dirs.h"
#include "fsx/testdir.h"
#include "platform/zip/zip_testing.h"
#include "proc/lookpath.h"

namespace vantle::cmd {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The smallest skill text the tests need: front matter with a name and description, then a
// heading. The values go in unquoted, so they must be plain text for YAML.
std::string skillMD(const std::string& name, const std::string& description = "A skill.") {
  return "---\nname: " + name + "\ndescription: " + description + "\n---\n# " + name + "\n";
}

// Creates the missing parent folders and replaces an existing file. The temporary stream closes at
// the end of the statement, so the text is on disk before the next step reads it.
void writeFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Lists the direct children of dir. After an install from git, an empty result proves that the
// clone folder was removed.
std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

// Gives each test its own home and clone folder and runs the real command against them. Later
// fixtures build on it by changing options before they call run.
struct SkillsCommand : ::testing::Test {
  fsx::TestDir home;
  fsx::TestDir temp;  // where clones go, so a leftover shows
  SkillsOptions options;

  SkillsCommand() {
    // Answers for the home folder alone and returns empty for other names, so settings in the
    // environment of the test run do not leak in. This covers settings only: git still gets a
    // process environment, which is why some tests change the real one.
    options.env = [this](std::string_view name) -> std::string {
      if (name == "VANTLE_HOME") return home.Path();
      return "";
    };
    options.tempDir = temp.Path();
  }

  struct Ran {
    int status;
    std::string out, err;
  };
  // Captures both streams apart, so a test can tell a result on standard output from an error
  // message.
  Ran run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    int status = runSkills(args, out, err, options);
    return {status, out.str(), err.str()};
  }
  // Looks for the skill's SKILL.md in the home folder itself rather than asking the manager, so
  // the check does not depend on the code under test.
  bool installed(const std::string& name) {
    return std::filesystem::exists(home / ("skills/" + name + "/SKILL.md"));
  }
};

TEST_F(SkillsCommand, WordsUsageAndBrokenSettings) {
  const std::string usage(skillsUsage());
  // Guards the layout: seven lines of text and one blank line, each ended by a newline.
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 8);
  for (const std::string help : {"", "-h", "--help", "help"}) {
    Ran r = run(help.empty() ? std::vector<std::string>{} : std::vector<std::string>{help});
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.out, usage) << help;
  }
  Ran r = run({"frob"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vantle: unknown skills command \"frob\"\n\n" + usage + "\n");

  // With the settings broken, plain help still succeeds, while the same unknown word that gave
  // status 2 above now gives 1, because loading fails before the word is looked up.
  writeFile(home / "config.json", "{broken");
  r = run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, usage);
  r = run({"frob"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, StartsWith("vantle: load config: "));
  r = run({"list"});
  EXPECT_EQ(r.status, 1);
}

TEST_F(SkillsCommand, ShortenCountsCodePoints) {
  // The string holds 88 letters; the two accented letters added below bring it to 90.
  const std::string ninety(88, 'a');
  // Each accented letter takes two bytes in UTF-8, so this text is 92 bytes long and would be cut
  // if bytes were counted.
  EXPECT_EQ(shorten(ninety + "\u00e9\u00e9"), ninety + "\u00e9\u00e9");  // 90 code points
  EXPECT_EQ(shorten(ninety + "\u00e9\u00e9z"), ninety + "\u00e9\u2026");  // 91 → 89 and "…"
  EXPECT_EQ(shorten(""), "");
}

TEST_F(SkillsCommand, AddListAndRemoveAFolder) {
  const std::string src = temp / "src/poster";
  // The 95-character description is longer than the listing allows, so the list below must show 89
  // letters and an ellipsis.
  writeFile(src + "/SKILL.md", skillMD("poster", std::string(95, 'd')));
  Ran r = run({"add", src});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Installed poster in " + home / "skills/poster" +
                       "\nType /poster in Vantle's composer to use it.\n");
  r = run({"list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr(fmt::format("{:<28} {}\u2026\n", "poster", std::string(89, 'd'))));

  // Installing again needs --force, before or after the source.
  r = run({"add", src});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, StartsWith("vantle: "));
  r = run({"add", "--force", src});
  EXPECT_EQ(r.status, 0) << r.err;
  r = run({"install", src, "--force"});
  EXPECT_EQ(r.status, 0) << r.err;

  // No name and two names are both refused with the usage text, through two spellings of the same
  // subcommand.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"remove"}, {"rm", "a", "b"}}) {
    r = run(bad);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string(skillsUsage()));
  }
  r = run({"uninstall", "poster"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Removed poster\n");
  EXPECT_FALSE(installed("poster"));
  // Removing the skill a second time must fail, not pass quietly.
  r = run({"remove", "poster"});
  EXPECT_EQ(r.status, 1);
}

TEST_F(SkillsCommand, AddArgumentErrors) {
  Ran r = run({"add"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, std::string(skillsUsage()));
  r = run({"add", "--nope", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("Usage of skills add:"));
  // Unlike help for the skills command itself, which ends with 0, help for add ends with 2.
  r = run({"add", "-h"});
  EXPECT_EQ(r.status, 2);
  // Plain http does not count as a download, has too many slashes for the shorthand and does not
  // end in .git, so it is refused without network traffic.
  r = run({"add", "http://example.invalid/skill.zip"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "vantle: \"http://example.invalid/skill.zip\" is not a folder, file, .zip, git URL or "
            "owner/repo (the skill marketplace is not available yet)\n");
}

TEST_F(SkillsCommand, ALocalFolderWinsOverTheShorthand) {
  writeFile(temp / "acme/widget/SKILL.md", skillMD("widget"));
  const std::string before = std::filesystem::current_path().string();
  // The source is a relative path, so it exists only from inside temp. The old working directory
  // is restored before the checks, since it is shared by the whole test process.
  std::filesystem::current_path(temp.Path());
  Ran r = run({"add", "acme/widget"});
  std::filesystem::current_path(before);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(installed("widget"));
}

// ---- git

void git(const std::string& dir, const std::vector<std::string>& args) {
  // Arguments are wrapped in single quotes for the shell, so none of them may contain one.
  std::string cmd = "git -C '" + dir + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " >/dev/null 2>&1";
  // A fatal assertion returns from this helper only; the calling test is marked failed but carries
  // on.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// A bare repository root/acme/skills.git whose branch "v1" holds two skills under skills/.
std::string makeRepository(const std::string& root) {
  const std::string work = root + "/work";
  writeFile(work + "/skills/alpha/SKILL.md", skillMD("alpha"));
  writeFile(work + "/skills/beta/SKILL.md", skillMD("beta"));
  // The branch is named explicitly so that the result does not depend on the machine's default
  // branch setting. The bare clone takes v1 as its default branch from here.
  git(work, {"init", "-q", "-b", "v1"});
  git(work, {"-c", "user.name=t", "-c", "user.email=t@t", "add", "."});
  // The identity is given on the command line, so the commit works on a machine where git has none
  // configured.
  git(work, {"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-q", "-m", "skills"});
  const std::string bare = root + "/acme/skills.git";
  std::filesystem::create_directories(root + "/acme");
  git(root, {"clone", "-q", "--bare", work, bare});
  return bare;
}

// Lets the tests use ordinary host addresses without a network. Two options must change together:
// repository turns owner/repo into a file address under repos, and gitProtocols admits the file
// transport, which the default list refuses.
struct GitSources : SkillsCommand {
  fsx::TestDir repos;
  void SetUp() override {
    if (!proc::LookPath("git")) GTEST_SKIP() << "no git on this machine";
    makeRepository(repos.Path());
    // Tests clone local bare repositories: the host's addresses point at them.
    options.repository = [this](std::string_view ownerRepo) {
      return "file://" + repos.Path() + "/" + std::string(ownerRepo) + ".git";
    };
    options.gitProtocols = "file";
  }
};

TEST_F(GitSources, TreeAddressesAndShorthands) {
  Ran r = run({"add", "https://github.com/acme/skills/tree/v1/skills/alpha"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(installed("alpha"));
  // --path wins over the sub-path of the address.
  r = run({"add", "--path", "skills/beta", "https://github.com/acme/skills/tree/v1/skills/alpha"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(installed("beta"));
  // A ref the repository lacks fails with git's own words.
  r = run({"add", "https://github.com/acme/skills/tree/v2/skills/alpha"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("vantle: git clone file://"));
  EXPECT_THAT(r.err, HasSubstr("exit status 128: "));
  EXPECT_THAT(r.err, HasSubstr("v2"));
  // The shorthand clones the default branch; which skill is picked out by --path.
  r = run({"add", "acme/skills", "--path", "skills/alpha", "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  // A source holding several skills and no --path is the manager's refusal, passed on.
  r = run({"add", "acme/skills", "--force"});
  EXPECT_EQ(r.status, 1);
  // One check for the whole test: successful installs, the failed clone and the manager's refusal
  // must all have removed their temporary folders.
  EXPECT_TRUE(leftovers(temp.Path()).empty());
}

TEST_F(SkillsCommand, GitAddressesOnlyTravelOverHTTPSOrSSH) {
  if (!proc::LookPath("git")) GTEST_SKIP() << "no git on this machine";
  fsx::TestDir repos;
  const std::string bare = makeRepository(repos.Path());
  // These sources pass the address pattern only because they end in .git. The base fixture keeps
  // the default protocol list, so it is git that turns each of them down, before it fetches or
  // runs anything.
  for (const std::string& source :
       std::vector<std::string>{"file://" + bare, "ext::sh -c touch% " + temp / "pwned" + " .git",
                                "http://127.0.0.1:9/acme/skills.git"}) {
    Ran r = run({"add", source, "--path", "skills/alpha"});
    EXPECT_EQ(r.status, 1) << source;
    EXPECT_THAT(r.err, HasSubstr("not allowed")) << source;
    EXPECT_FALSE(installed("alpha"));
    EXPECT_TRUE(leftovers(temp.Path()).empty()) << source;
  }
}

TEST_F(SkillsCommand, WithoutGitOnThePath) {
  fsx::TestDir empty;
  // PATH points to an empty folder, so the lookup finds no git even where one is installed.
  base::ScopedEnv path("PATH", empty.Path());
  Ran r = run({"add", "acme/skills"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vantle: installing from git needs git on your PATH\n");
  // The temporary folder is created before git is looked up, so this failure has to remove it as
  // well.
  EXPECT_TRUE(leftovers(temp.Path()).empty());
}

// A fake git that records its arguments and environment, then sleeps with a child of its own.
struct FakeGit : SkillsCommand {
  fsx::TestDir bin;
  // Both paths are built from bin, which must stay declared before them because members are
  // initialised in declaration order.
  std::string record = bin / "record";
  std::string childPid = bin / "child";
  void SetUp() override {
    // The script never finishes in time by itself: it starts a sleep of 30 seconds, notes that
    // child's process id and waits for it. The line on standard error is there to show up in the
    // failure message.
    writeFile(bin / "git",
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > '" + record + ".args'\n"
              "env > '" + record + ".env'\n"
              "echo 'cloning, slowly' >&2\n"
              "sleep 30 &\n"
              "echo $! > '" + childPid + "'\n"
              "wait\n");
    ::chmod((bin / "git").c_str(), 0755);
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Reads the process state from /proc, so it needs Linux. A missing entry means the process has
// ended and been collected; the state letter follows the closing parenthesis of the command name.
bool gone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  return line.find(") Z ") != std::string::npos;  // a zombie has stopped running
}

TEST_F(FakeGit, ArgumentsEnvironmentAndTimeLimit) {
  // The fake comes first in PATH so it is the git that is found; the system folders stay because
  // the script calls env and sleep.
  base::ScopedEnv path("PATH", bin.Path() + ":/usr/bin:/bin");
  base::ScopedEnv token("VANTLE_TOKEN", "secret-token");
  base::ScopedEnv tokenFile("VANTLE_TOKEN_FILE", "/tmp/token-file");
  base::ScopedEnv key("OPENAI_API_KEY", "sk-secret");
  base::ScopedEnv kept("LANG", "C.UTF-8");
  options.cloneLimit = std::chrono::milliseconds(500);
  const auto start = std::chrono::steady_clock::now();
  Ran r = run({"add", "https://github.com/acme/skills/tree/main/skills/alpha"});
  // The limit is half a second and the child sleeps for 30, so finishing within 10 seconds shows
  // that the clone was cut short, with room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, StartsWith("vantle: git clone https://github.com/acme/skills.git: "));
  EXPECT_THAT(r.err, HasSubstr(": cloning, slowly\n"));

  const std::string args = read(record + ".args");
  // Pins the full argument order: the ref from the address follows --branch, and the double dash
  // stands before the repository and the target folder. The random end of the folder name is left
  // open.
  EXPECT_THAT(args, StartsWith("clone\n--depth\n1\n--quiet\n--branch\nmain\n--\nhttps://github.com/acme/skills.git\n" +
                               temp.Path() + "/vantle-skill-"));
  const std::string env = read(record + ".env");
  EXPECT_THAT(env, HasSubstr("GIT_TERMINAL_PROMPT=0\n"));
  EXPECT_THAT(env, HasSubstr("GIT_ALLOW_PROTOCOL=https:ssh\n"));
  EXPECT_THAT(env, HasSubstr("LANG=C.UTF-8\n"));
  for (const char* secret : {"VANTLE_TOKEN=", "VANTLE_TOKEN_FILE=", "OPENAI_API_KEY="}) {
    EXPECT_THAT(env, ::testing::Not(HasSubstr(secret))) << secret;
  }
  // The time limit ended git's own children too.
  const int child = std::stoi(read(childPid));
  // The child may take a moment to disappear after the signal, so this polls up to 50 times at 20
  // ms, about one second, before the final check.
  for (int i = 0; i < 50 && !gone(child); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(gone(child));
  EXPECT_TRUE(leftovers(temp.Path()).empty());
}

// ---- downloads

// A self-signed certificate for 127.0.0.1, written as PEM files.
void makeCertificate(const std::string& certPath, const std::string& keyPath) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  // The version field counts from zero, so 2 means X.509 version 3, the one that allows the
  // extensions added below.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Valid from an hour ago until a day ahead, so a certificate made for this run is accepted at
  // once.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600 * 24);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, and the key signs its own certificate, which makes it
  // self-signed.
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // A client connecting to an IP address checks it against the subject alternative names, and the
  // CA flag lets the certificate act as its own trust root.
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, {NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    ASSERT_NE(ext, nullptr);
    // The certificate stores a copy, so the extension is still ours and is freed next.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers the names, dates and extensions set above. The
  // call returns the signature length, or 0 on failure.
  ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
  FILE* c = std::fopen(certPath.c_str(), "w");
  PEM_write_X509(c, cert);
  std::fclose(c);
  FILE* k = std::fopen(keyPath.c_str(), "w");
  PEM_write_PrivateKey(k, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(k);
  X509_free(cert);
  EVP_PKEY_free(key);
}

// Runs a local TLS server for the length of one test and makes the options trust its certificate.
// The server works on its own thread, so the test can act as the client.
struct Downloads : SkillsCommand {
  fsx::TestDir tls;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread serving;
  int port = 0;

  void SetUp() override {
    makeCertificate(tls / "cert.pem", tls / "key.pem");
    server = std::make_unique<httplib::SSLServer>((tls / "cert.pem").c_str(), (tls / "key.pem").c_str());
    ASSERT_TRUE(server->is_valid());
    // The upper-case ending checks that an archive is recognised whatever its case; routes
    // themselves are case-sensitive.
    server->Get("/skill.ZIP", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(zip::testing::MakeZip({{"zipped/SKILL.md", skillMD("zipped")}}), "application/zip");
    });
    // This body is exactly at the limit and the next one a single byte over it, which pins both
    // sides of the boundary.
    server->Get("/exact.zip", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kMaxSkillArchive, 'z'), "application/zip");
    });
    server->Get("/over.zip", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kMaxSkillArchive + 1, 'z'), "application/zip");
    });
    server->Get("/plain.zip", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://127.0.0.1:9/skill.zip");
    });
    // The system picks a free port, so parallel runs do not collide. Binding happens before the
    // thread starts, so the port is known here.
    port = server->bind_to_any_port("127.0.0.1");
    serving = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    options.caFile = tls / "cert.pem";
  }
  void TearDown() override {
    // SetUp can stop early on a failed assertion, so the server and thread may not exist. The
    // server must stop before the join, because the thread stays in its listen call until then.
    if (server) server->stop();
    if (serving.joinable()) serving.join();
  }
  std::string url(const std::string& path) const { return fmt::format("https://127.0.0.1:{}{}", port, path); }
};

TEST_F(Downloads, ArchivesOverHTTPS) {
  Ran r = run({"add", url("/skill.ZIP")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(installed("zipped"));

  auto exact = download(url("/exact.zip"), options);
  ASSERT_TRUE(exact) << exact.error().Text();
  // 20 MiB written out: 20 times 1048576 bytes.
  EXPECT_EQ(exact->size(), 20971520u);
  auto over = download(url("/over.zip"), options);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Text(), url("/over.zip") + " is over 20 MB");

  // No handler is registered for this path, so the server answers 404, and the message must carry
  // both the number and the reason phrase.
  auto missing = download(url("/missing.zip"), options);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "download " + url("/missing.zip") + ": 404 Not Found");
  // A redirect to plain http is not followed.
  auto downgraded = download(url("/plain.zip"), options);
  ASSERT_FALSE(downgraded);
  EXPECT_THAT(downgraded.error().Text(), StartsWith("download " + url("/plain.zip") + ": "));
  // Without the test certificate the server is not trusted.
  SkillsOptions untrusted = options;
  // With no certificate file named, the system's trust store applies, and a certificate made a
  // moment ago is not in it. The same address worked at the start, so trust is the difference.
  untrusted.caFile.clear();
  EXPECT_FALSE(download(url("/skill.ZIP"), untrusted));
}

}  // namespace
}  // namespace vantle::cmd
