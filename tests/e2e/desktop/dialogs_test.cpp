// The file dialogs and save commands in the real window: GTK's own dialogs, answered with the
// keyboard through xdotool as a user would (a typed path and Return, Return alone, Escape).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/write.h"
#include "session.h"
#include "session_test.h"

namespace vantle::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kProgram = std::string(VANTLE_DESKTOP_BIN_DIR) + "/vantle-e2e";
const char* kReady = "return document.readyState === 'complete' && !!window.__VANTLE_DESKTOP__";

std::string Json(const json::Value& v) { return json::Write(v).value_or("?"); }

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class DialogsTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (Stopped()) return;
    // The program runs in a working folder of its own: a save dialog starts there.
    work_ = session_->root() + "/work";
    fs::create_directories(work_);
    Launched l = session_->Launch(
        "/bin/sh", {"-c", "cd " + Quote(work_) + " && exec " + Quote(kProgram)});
    app_ = l.pid;
    logs_.push_back(l.log);
    ASSERT_TRUE(session_->EvalUntil(kReady, 60s));
    main_ = session_->Windows("Vantle");
    ASSERT_EQ(main_.size(), 1u);
  }

  // Starts a command call in the page without waiting for it; Result waits for its answer.
  void Start(const std::string& id, const std::string& call) {
    std::string err;
    session_->Eval("window.__calls = window.__calls || {};"
                   "const id = " + Json(json::Value(id)) + ";"
                   "__calls[id] = {done: false};"
                   "(async () => {"
                   "  const d = window.__VANTLE_DESKTOP__;"
                   "  try { __calls[id] = {done: true, value: await " + call + "}; }"
                   "  catch (e) { __calls[id] = {done: true, error: String(e)}; }"
                   "})();"
                   "return 0;",
                   &err);
    ASSERT_EQ(err, "") << call;
  }
  // {"value": ...} or {"error": "..."}.
  std::string Result(const std::string& id, std::chrono::milliseconds limit = 30s) {
    std::string done = "return !!(window.__calls && window.__calls[" + Json(json::Value(id)) +
                       "] && window.__calls[" + Json(json::Value(id)) + "].done)";
    if (!session_->EvalUntil(done, limit)) return "(no answer)";
    std::string err;
    json::Value v = session_->Eval("const c = window.__calls[" + Json(json::Value(id)) + "];"
                                   "return 'error' in c ? {error: c.error} : {value: c.value};",
                                   &err);
    return err.empty() ? Json(v) : "(eval: " + err + ")";
  }
  bool Pending(const std::string& id) {
    std::string err;
    json::Value v = session_->Eval("return !window.__calls[" + Json(json::Value(id)) + "].done",
                                   &err);
    return err.empty() && v.IsBool() && v.AsBool();
  }

  // The program's visible windows other than the main one: its dialogs.
  std::set<std::string> Dialogs() {
    std::stringstream ss(
        session_->X({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(app_)}));
    std::set<std::string> out;
    std::string id;
    while (ss >> id) {
      if (std::find(main_.begin(), main_.end(), id) == main_.end()) out.insert(id);
    }
    return out;
  }
  // Waits for a dialog that is not among known and gives its window id ("" when none came).
  std::string NewDialog(const std::set<std::string>& known = {},
                        std::chrono::milliseconds limit = 20s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      for (const auto& id : Dialogs()) {
        if (!known.contains(id)) {
          // Mapped is not yet ready for keys: give it a moment to settle and take focus.
          std::this_thread::sleep_for(700ms);
          return id;
        }
      }
      std::this_thread::sleep_for(100ms);
    }
    return "";
  }
  void Focus(const std::string& window) {
    session_->X({"xdotool", "windowactivate", "--sync", window});
    std::this_thread::sleep_for(300ms);
  }
  void Keys(const std::string& window, const std::vector<std::string>& keys) {
    Focus(window);
    std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers", "--delay", "80"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    session_->X(argv);
  }
  // Types text into the name field of a save dialog, or the location field of an open dialog
  // (a "/" shows it), replacing what the field held, and presses Return.
  void TypeAndReturn(const std::string& window, const std::string& text, bool open = false) {
    Focus(window);
    if (open) {
      session_->X({"xdotool", "type", "--clearmodifiers", "/"});
      std::this_thread::sleep_for(500ms);
    }
    session_->X({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
    session_->X({"xdotool", "type", "--clearmodifiers", "--delay", "30", text});
    std::this_thread::sleep_for(500ms);
    session_->X({"xdotool", "key", "--clearmodifiers", "Return"});
  }
  std::string Title(const std::string& window) {
    std::string t = session_->X({"xdotool", "getwindowname", window});
    return t.substr(0, t.find('\n'));
  }
  bool GoneWithin(const std::string& window, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (Dialogs().contains(window)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }

  std::vector<std::string> main_;
  std::string work_;
  pid_t app_ = -1;
};

TEST_F(DialogsTest, SaveTextFileProposesTheKindsNameInTheWorkingFolder) {
  Start("save", "d.invoke('save_text_file', {fileName: 'photo.jpeg', contents: 'JPEG?', "
                "kind: 'jpeg'})");
  std::string dialog = NewDialog();
  ASSERT_NE(dialog, "");
  // Return alone takes the proposed name in the folder the dialog starts in.
  Keys(dialog, {"Return"});
  EXPECT_EQ(Result("save"), R"({"value":true})");
  EXPECT_EQ(Session::ReadFile(work_ + "/photo.jpeg.jpg"), "JPEG?");
}

TEST_F(DialogsTest, PickDocumentChecksWhatWasTyped) {
  std::ofstream(work_ + "/notes.txt") << "not a document";
  std::ofstream(work_ + "/Plan.vnt") << "{}";
  Start("txt", "d.invoke('pick_document')");
  std::string dialog = NewDialog();
  ASSERT_NE(dialog, "");
  // A file that is no document is refused in a box over the dialog, which stays open for
  // another choice.
  TypeAndReturn(dialog, work_ + "/notes.txt", true);
  std::string box = NewDialog({dialog});
  ASSERT_NE(box, "");
  EXPECT_EQ(Title(box), "Choose another file");
  EXPECT_TRUE(Pending("txt"));
  Keys(box, {"Return"});
  EXPECT_TRUE(GoneWithin(box, 5s));
  ASSERT_TRUE(Dialogs().contains(dialog));
  TypeAndReturn(dialog, work_ + "/Plan.vnt", true);
  EXPECT_EQ(Result("txt"), "{\"value\":" + Json(json::Value(work_ + "/Plan.vnt")) + "}");

  Start("cancel", "d.invoke('pick_document')");
  dialog = NewDialog();
  ASSERT_NE(dialog, "");
  Keys(dialog, {"Escape"});
  EXPECT_EQ(Result("cancel"), R"({"value":null})");
  EXPECT_TRUE(GoneWithin(dialog, 5s));
}

TEST_F(DialogsTest, ExportFolderChosenThenWrittenWithoutDialogs) {
  const std::string exports = session_->root() + "/Brand Exports";
  fs::create_directories(exports);
  Start("pick", "d.invoke('pick_export_folder')");
  std::string dialog = NewDialog();
  ASSERT_NE(dialog, "");
  TypeAndReturn(dialog, exports + "/", true);
  EXPECT_EQ(Result("pick"), R"({"value":"Brand Exports"})");

  // The bytes travel as the raw body, read on the command's job thread.
  const std::string save =
      "d.invokeRaw('save_into_export_folder', new Uint8Array([137, 80, 78, 71, 0, 255]), "
      "{'x-file-name': encodeURIComponent('my logo.png'), 'x-kind': 'png'})";
  Start("one", save);
  EXPECT_EQ(Result("one"), R"({"value":"my logo.png"})");
  Start("two", save);
  EXPECT_EQ(Result("two"), R"({"value":"my logo 2.png"})");
  EXPECT_EQ(Session::ReadFile(exports + "/my logo 2.png"), std::string("\x89PNG\0\xff", 6));
  // A large body goes ahead in parts; the file is still the bytes sent, in their order.
  constexpr size_t kLarge = (size_t{20} << 20) + 5;
  Start("large",
        "d.invokeRaw('save_into_export_folder', new Uint8Array(" + std::to_string(kLarge) +
            ").map((_, i) => (i * 7 + (i >> 20)) & 255), {'x-file-name': 'large.png', 'x-kind': "
            "'png'})");
  EXPECT_EQ(Result("large", 60s), R"({"value":"large.png"})");
  const std::string large = Session::ReadFile(exports + "/large.png");
  ASSERT_EQ(large.size(), kLarge);
  size_t wrong = 0;
  for (size_t i = 0; i < kLarge; ++i) {
    if (static_cast<unsigned char>(large[i]) != ((i * 7 + (i >> 20)) & 255)) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_TRUE(Dialogs().empty());

  // A cancel clears the folder.
  Start("cancel", "d.invoke('pick_export_folder')");
  dialog = NewDialog();
  ASSERT_NE(dialog, "");
  Keys(dialog, {"Escape"});
  EXPECT_EQ(Result("cancel"), R"({"value":null})");
  Start("none", save);
  EXPECT_EQ(Result("none"), R"({"error":"Choose a folder to export to first."})");
}

TEST_F(DialogsTest, TwoSaveDialogsOpenAtOnce) {
  Start("a", "d.invoke('save_text_file', {fileName: 'a', contents: 'first', kind: 'svg'})");
  std::string first = NewDialog();
  ASSERT_NE(first, "");
  Start("b", "d.invokeRaw('save_binary_file', new TextEncoder().encode('second'), "
             "{'x-file-name': 'b', 'x-kind': 'html'})");
  std::string second = NewDialog({first});
  ASSERT_NE(second, "");
  EXPECT_TRUE(Pending("a"));
  EXPECT_TRUE(Pending("b"));
  // Answered in the other order than they opened.
  TypeAndReturn(second, work_ + "/second.html");
  EXPECT_EQ(Result("b"), R"({"value":true})");
  EXPECT_TRUE(Pending("a"));
  TypeAndReturn(first, work_ + "/first.svg");
  EXPECT_EQ(Result("a"), R"({"value":true})");
  EXPECT_EQ(Session::ReadFile(work_ + "/first.svg"), "first");
  EXPECT_EQ(Session::ReadFile(work_ + "/second.html"), "second");

  Start("c", "d.invoke('save_text_file', {fileName: 'c', contents: 'x', kind: 'svg'})");
  std::string third = NewDialog();
  ASSERT_NE(third, "");
  Keys(third, {"Escape"});
  EXPECT_EQ(Result("c"), R"({"value":false})");
  EXPECT_FALSE(fs::exists(work_ + "/c.svg"));
}

TEST_F(DialogsTest, ASaveOverAFileAsksFirst) {
  std::ofstream(work_ + "/Logo.svg") << "old";
  const std::string call =
      "d.invoke('save_text_file', {fileName: 'Logo', contents: 'new', kind: 'svg'})";
  // Return alone proposes 'Logo.svg', which is there: the dialog asks before replacing.
  Start("keep", call);
  std::string dialog = NewDialog();
  ASSERT_NE(dialog, "");
  Keys(dialog, {"Return"});
  std::string question = NewDialog({dialog});
  ASSERT_NE(question, "") << "no question before replacing";
  EXPECT_TRUE(Pending("keep"));
  Keys(question, {"Escape"});  // "Cancel": back to the file dialog
  EXPECT_TRUE(GoneWithin(question, 5s));
  Keys(dialog, {"Escape"});
  EXPECT_EQ(Result("keep"), R"({"value":false})");
  EXPECT_EQ(Session::ReadFile(work_ + "/Logo.svg"), "old");

  Start("replace", call);
  dialog = NewDialog();
  ASSERT_NE(dialog, "");
  Keys(dialog, {"Return"});
  question = NewDialog({dialog});
  ASSERT_NE(question, "");
  Keys(question, {"alt+r"});  // "Replace"
  EXPECT_EQ(Result("replace"), R"({"value":true})");
  EXPECT_EQ(Session::ReadFile(work_ + "/Logo.svg"), "new");
}

TEST_F(DialogsTest, ADocumentIsNeverWrittenUnderAnotherKindsName) {
  std::ofstream(work_ + "/rect.png") << "PNG";
  const std::string call =
      "d.invoke('save_text_file', {fileName: 'Plan', contents: '{\"format\":\"vantle\"}', "
      "kind: 'vantle'})";
  // The dialogs carry the product's name, not the program file's.
  Start("png", call);
  std::string dialog = NewDialog();
  ASSERT_NE(dialog, "");
  std::string title = session_->X({"xdotool", "getwindowname", dialog});
  EXPECT_EQ(title.substr(0, title.find('\n')), "Vantle");
  // The PNG's name typed over the proposed one: refused in a box over the dialog before the
  // dialog asks about replacing the file, and the dialog stays for another name.
  TypeAndReturn(dialog, work_ + "/rect.png");
  std::string box = NewDialog({dialog});
  ASSERT_NE(box, "");
  EXPECT_EQ(Title(box), "Choose another name");
  Keys(box, {"Return"});
  EXPECT_TRUE(GoneWithin(box, 5s));
  EXPECT_TRUE(Pending("png"));
  ASSERT_TRUE(Dialogs().contains(dialog));
  EXPECT_EQ(Dialogs().size(), 1u) << "a question about replacing the file followed";
  Keys(dialog, {"Escape"});
  EXPECT_EQ(Result("png"), R"({"value":false})");
  EXPECT_EQ(Session::ReadFile(work_ + "/rect.png"), "PNG");

  // A name without an extension gets the document's.
  Start("bare", call);
  dialog = NewDialog();
  ASSERT_NE(dialog, "");
  TypeAndReturn(dialog, work_ + "/Sketch");
  EXPECT_EQ(Result("bare"), R"({"value":true})");
  EXPECT_EQ(Session::ReadFile(work_ + "/Sketch.vnt"), "{\"format\":\"vantle\"}");
  EXPECT_FALSE(fs::exists(work_ + "/Sketch"));
}

TEST_F(DialogsTest, TooLargeABodyOpensNoDialog) {
  // Handing 256 MB to the program takes the page a while on a busy machine: the call starts in a
  // task of its own, after the eval that starts it has answered, and its answer is given time.
  Start("big", "new Promise((r) => setTimeout(r, 0)).then(() => d.invokeRaw('save_binary_file', "
               "new Uint8Array(256 * 1024 * 1024 + 1), {'x-file-name': 'big', 'x-kind': 'png'}))");
  EXPECT_EQ(Result("big", 300s), R"({"error":"The image is larger than 256 MB."})");
  EXPECT_TRUE(Dialogs().empty());
}

TEST_F(DialogsTest, ClosingTheWindowWithADialogOpenEndsTheProgram) {
  Start("open", "d.invoke('pick_skill', {folder: true})");
  ASSERT_NE(NewDialog(), "");
  // The job waiting for the dialog gives up, so the exit does not wait for the user.
  session_->CloseWindow("Vantle");
  EXPECT_EQ(session_->Wait(app_, 15s), 0);
}

}  // namespace
}  // namespace vantle::e2e
