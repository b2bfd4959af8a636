/*
 * Checks which files RemoveStaleFiles deletes and which it spares, and how HomeFolder chooses
 * between its two variables. The removal tests fill a temporary "run" folder, make the call and
 * compare the names still there.
 */
#include "desktop/daemon/stale_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/scoped_env.h"

namespace vantle::desktop::daemon {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh home with an empty "run" folder, so names left by one test cannot show
// up in another's Left().
class StaleFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vantle-stale-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    home_ = tmpl;
    fs::create_directories(home_ / "run");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the code under test reads it.
    std::ofstream(home_ / "run" / name, std::ios::binary) << text;
  }
  std::set<std::string> Left() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(home_ / "run")) {
      out.insert(e.path().filename().string());
    }
    return out;
  }
  fs::path home_;
};

// Same length and different digits, so only the content can tell the two tokens apart.
const std::string kToken(64, 'a');
const std::string kOther(64, 'b');

TEST_F(StaleFilesTest, OnlyTheDeadDaemonsOwnFilesGo) {
  Write("daemon.json", R"({"listen":"127.0.0.1:9373","tokenFile":"x","pid":4242})");
  Write("daemon-1.token", kToken);
  Write("daemon-2.token", kOther);        // another daemon's
  Write("daemon-3.token", kToken + "\n");  // read trimmed, as readers do
  Write("other.token", kToken);           // not a daemon token file
  // Pid and token both match here, so the record goes along with daemon-1 and daemon-3.
  RemoveStaleFiles(home_.string(), 4242, kToken);
  EXPECT_EQ(Left(), (std::set<std::string>{"daemon-2.token", "other.token"}));
}

TEST_F(StaleFilesTest, ARecordOfAnotherDaemonStays) {
  const std::string record = R"({"listen":"127.0.0.1:40000","pid":777})";
  Write("daemon.json", record);
  // The token matches no file and 777 is not 4242, so nothing is removed.
  RemoveStaleFiles(home_.string(), 4242, kToken);
  EXPECT_EQ(Left(), std::set<std::string>{"daemon.json"});
  // Unreadable records and a missing folder are left as they are.
  Write("daemon.json", "{not json");
  RemoveStaleFiles(home_.string(), 4242, kToken);
  EXPECT_EQ(Left(), std::set<std::string>{"daemon.json"});
  // These two calls have no result to compare; they pass by returning normally.
  RemoveStaleFiles((home_ / "nowhere").string(), 4242, kToken);
  RemoveStaleFiles("", 4242, kToken);
}

TEST(HomeFolderTest, AsTheDaemonFindsIt) {
  {
    base::ScopedEnv v("VANTLE_HOME", "/data/vantle");
    base::ScopedEnv h("HOME", "/home/u");
    EXPECT_EQ(HomeFolder(), "/data/vantle");
  }
  {
    // Blank but set: the value is trimmed before the test for empty, so HOME is used instead.
    base::ScopedEnv v("VANTLE_HOME", "  ");
    base::ScopedEnv h("HOME", "/home/u");
    EXPECT_EQ(HomeFolder(), "/home/u/.vantle");
  }
}

}  // namespace
}  // namespace vantle::desktop::daemon
