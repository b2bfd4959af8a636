// Exports from the editor in the real window: the project file and HTML code through the native
// save dialog, layers into a picked folder or through the dialog, and HTML copied to the X
// clipboard with the keys. Dialogs are answered with the keyboard as a person would.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "session.h"
#include "session_test.h"
#include "window_page.h"

namespace vantle::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kProgram = std::string(VANTLE_DESKTOP_BIN_DIR) + "/vantle-e2e";

std::string Frame(const std::string& name, int x) {
  return R"({"op": "insert", "parent": "document", "node": {"type": "frame", "name": ")" + name +
         R"(", "x": )" + std::to_string(x) +
         R"(, "y": 0, "width": 320, "height": 200, "layout": "none", "fill": "#3366ff",
         "children": [{"type": "text", "content": "Hello )" + name + R"(", "x": 20, "y": 20}]}})";
}

class ExportsTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (Stopped()) return;
    // The program's working folder: a save dialog starts there, so Return saves the proposed
    // name into it.
    work_ = session_->root() + "/work";
    fs::create_directories(work_);
    Launched l = session_->Launch("env", {"-C", work_, kProgram});
    logs_.push_back(l.log);
    page_ = std::make_unique<WindowPage>(*session_, l.pid);
    ASSERT_TRUE(page_->Ready());
  }
  void Release() override { page_.reset(); }

  // A project "Brand kit" with the given frames, open in the window: its id and the frames' ids.
  std::pair<std::string, std::vector<std::string>> Project(const std::vector<std::string>& frames) {
    json::Value doc = page_->Create("Brand kit");
    EXPECT_TRUE(doc.IsObject());
    if (!doc.IsObject()) return {};
    const std::string id = doc.Get("id").AsString();
    std::string ops = "[";
    for (size_t i = 0; i < frames.size(); ++i) {
      ops += (i ? ", " : "") + Frame(frames[i], static_cast<int>(i) * 400);
    }
    std::vector<std::string> ids = page_->Edit(id, ops + "]");
    EXPECT_EQ(ids.size(), frames.size());
    for (const auto& f : ids) EXPECT_TRUE(page_->OpenProject(id, f)) << f;
    page_->Eval(R"(window.__t.seen = [];
        new MutationObserver(() => {
          for (const t of document.querySelectorAll('[data-sonner-toast]')) {
            if (!window.__t.seen.includes(t.textContent)) window.__t.seen.push(t.textContent);
          }
        }).observe(document.body, {subtree: true, childList: true, characterData: true});
        return true)");
    return {id, ids};
  }
  // Selects the frame with a real click in the canvas; with shift, adds it to the selection.
  void Select(const std::string& frame, bool shift = false) {
    auto [x, y] = page_->FrameCentre(frame);
    if (shift) session_->X({"xdotool", "keydown", "shift"});
    page_->ClickAt(x, y);
    if (shift) session_->X({"xdotool", "keyup", "shift"});
  }
  std::string Code(const std::string& id, const std::string& frame, const std::string& format) {
    json::Value r = page_->Eval("return (await window.__t.call('POST', '/api/documents/" + id +
                                "/export', {nodes: [" + Js(frame) + "], format: " + Js(format) +
                                "})).html");
    return r.IsString() ? r.AsString() : "";
  }
  // Sets an inspector select (by its label) as a person's choice would.
  void Choose(const std::string& label, const std::string& value) {
    ASSERT_TRUE(page_->Until("return !!document.querySelector('select[aria-label=" +
                             Js(label) + "]')"));
    page_->Eval("const s = document.querySelector('select[aria-label=" + Js(label) +
                "]'); s.value = " + Js(value) +
                "; s.dispatchEvent(new Event('change', {bubbles: true})); return true");
  }

  // Every toast text shown since the project opened, in order: toasts go away by themselves.
  std::string Toasts() { return Json(page_->Eval("return window.__t.seen")); }

  std::unique_ptr<WindowPage> page_;
  std::string work_;
};

TEST_F(ExportsTest, ProjectFileAndHtmlGoThroughTheSaveDialog) {
  auto [id, frames] = Project({"Card"});
  ASSERT_EQ(frames.size(), 1u);

  // The program's key for the menu's "Export project…": a save dialog proposing the name.
  page_->Key(page_->main(), "ctrl+shift+e");
  std::string dialog = page_->NewDialog();
  ASSERT_NE(dialog, "");
  page_->Key(dialog, "Return");
  EXPECT_TRUE(page_->DialogGone(dialog));
  EXPECT_TRUE(page_->Shows("Project exported"));
  EXPECT_EQ(Session::ReadFile(work_ + "/Brand kit.vnt"), page_->Content(id));

  // "Export HTML" from the frame's quick actions.
  Select(frames[0]);
  ASSERT_TRUE(page_->Until("return !!window.__t.button('Quick actions')"));
  page_->Click("Quick actions");
  ASSERT_TRUE(page_->Until("return !!window.__t.button('Export HTML')"));
  page_->Click("Export HTML");
  dialog = page_->NewDialog();
  ASSERT_NE(dialog, "");
  page_->Key(dialog, "Return");
  EXPECT_TRUE(page_->Shows("Exported HTML + CSS"));
  const std::string html = Session::ReadFile(work_ + "/Brand kit-export.html");
  EXPECT_THAT(html, HasSubstr("Hello Card"));
  EXPECT_EQ(html, Code(id, frames[0], "html-css"));

  // A cancelled save reports nothing.
  page_->Eval("window.__t.seen = []; return true");
  page_->Key(page_->main(), "ctrl+shift+e");
  dialog = page_->NewDialog();
  ASSERT_NE(dialog, "");
  page_->Key(dialog, "Escape");
  EXPECT_TRUE(page_->DialogGone(dialog));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(Json(page_->Eval("return window.__t.seen.filter(t => t.includes('exported')).length")),
            "0");
}

TEST_F(ExportsTest, SeveralLayersGoIntoAPickedFolder) {
  const std::string folder = session_->root() + "/Brand Exports";
  fs::create_directories(folder);
  // A file of an earlier export is kept; the new one takes the next free name.
  std::ofstream(folder + "/Card@2x.png") << "earlier";
  auto [id, frames] = Project({"Card", "card"});
  ASSERT_EQ(frames.size(), 2u);
  Select(frames[0]);
  Select(frames[1], true);
  // The shift-click comes through the window system and the click on "Add export" by script, so
  // the second can be handled first: the row would go to the one layer then selected.
  ASSERT_TRUE(page_->Until(
      "return [...document.querySelectorAll('[data-testid=inspector] h3')].some(h => h.textContent === '2 layers')"));
  ASSERT_TRUE(page_->Until("return !!window.__t.button('Add export')"));
  page_->Click("Add export");
  Choose("Export 1 scale", "2");
  ASSERT_TRUE(page_->Until("return !!window.__t.button('Export 2 layers')"));
  page_->Click("Export 2 layers");
  std::string dialog = page_->NewDialog();
  ASSERT_NE(dialog, "") << Toasts();
  page_->TypePath(dialog, folder + "/");
  EXPECT_TRUE(page_->Shows("Exported 2 files to Brand Exports", 60s)) << Toasts();
  EXPECT_EQ(Session::ReadFile(folder + "/Card@2x.png"), "earlier");
  EXPECT_THAT(Session::ReadFile(folder + "/Card@2x 2.png"), StartsWith("\x89PNG"));
  EXPECT_THAT(Session::ReadFile(folder + "/card 2@2x.png"), StartsWith("\x89PNG"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
}

TEST_F(ExportsTest, OneLayerIsSavedThroughTheDialog) {
  auto [id, frames] = Project({"Card"});
  ASSERT_EQ(frames.size(), 1u);
  Select(frames[0]);
  ASSERT_TRUE(page_->Until("return !!window.__t.button('Add export')"));
  page_->Click("Add export");
  ASSERT_TRUE(page_->Until("return !!window.__t.button('Export 1 file')"));
  page_->Click("Export 1 file");
  // The image is rendered before the dialog opens.
  std::string dialog = page_->NewDialog({}, 60s);
  ASSERT_NE(dialog, "") << Toasts();
  page_->Key(dialog, "Return");
  EXPECT_TRUE(page_->Shows("Exported Card.png", 60s)) << Toasts();
  EXPECT_THAT(Session::ReadFile(work_ + "/Card.png"), StartsWith("\x89PNG"));
}

TEST_F(ExportsTest, TheCopyKeysPutTheFramesHtmlOnTheClipboard) {
  if (system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xclip";
  auto [id, frames] = Project({"Card"});
  ASSERT_EQ(frames.size(), 1u);
  auto clipboard = [&] { return session_->X({"xclip", "-selection", "clipboard", "-o"}); };
  // xclip stays behind to serve the selection: its output must not hold the reading pipe open.
  session_->X({"sh", "-c", "printf before | xclip -selection clipboard -i >/dev/null 2>&1"});

  // A write from a script alone, long after any input, is refused by the web view: the copy has
  // to come from the person's key press.
  json::Value refused = page_->Eval(R"(
      await new Promise(r => setTimeout(r, 6000));
      try { await navigator.clipboard.writeText("from a script"); return "written"; }
      catch (e) { return e.name; })");
  EXPECT_NE(Json(refused), "\"written\"");
  EXPECT_EQ(clipboard(), "before");

  Select(frames[0]);
  ASSERT_TRUE(page_->Until("return !!window.__t.button('Quick actions')"));
  page_->Key(page_->main(), "ctrl+alt+c");
  EXPECT_TRUE(page_->Shows("Copied HTML + Tailwind"));
  const std::string want = Code(id, frames[0], "html-tailwind");
  ASSERT_THAT(want, HasSubstr("Hello Card"));
  auto end = std::chrono::steady_clock::now() + 10s;
  while (clipboard() != want && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(clipboard(), want);
}

}  // namespace
}  // namespace vantle::e2e
