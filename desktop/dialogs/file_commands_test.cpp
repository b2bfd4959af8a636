/*
 * Runs the file commands against scripted dialogs and real files in a temporary directory, and
 * compares each outcome as one line of text. A test queues answers in the fake dialogs, calls a
 * command, then checks the returned JSON or error, the requests the fake recorded and the files
 * left on disk. The fixture's commands share its fake and its export folder, so within a test the
 * order of calls matters: one call uses up an answer or sets the folder that the next one sees.
 * Raw bodies come as bytes in memory, as a reader still to be drained, or in a memory file.
 */
#include "desktop/dialogs/file_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/dialogs/gtk_dialogs.h"
#include "json/write.h"

namespace vantle::desktop::dialogs {
namespace {

namespace fs = std::filesystem;
using commands::Outcome;
using commands::RawBody;
using project_files::SaveKind;
using ::testing::StartsWith;

// Flattens an outcome so that one comparison covers success and failure: an error becomes "error:
// " and its message, a value its JSON text, so a string keeps its quotes. A value that cannot be
// written gives "?", which no test expects.
std::string Json(const Outcome& o) {
  if (!o) return "error: " + o.error();
  return json::Write(*o).value_or("?");
}

std::string Uri(const std::string& path) { return "file://" + path; }

// A new directory for one test, removed with its contents at the end. It must not be copied: the
// copy's destructor would remove the same directory.
class Folder {
 public:
  Folder() {
    // mkdtemp writes the final name over the X's, so it needs a writable, named string rather than
    // a temporary.
    std::string tmpl = (fs::temp_directory_path() / "vantle-dialogs-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~Folder() {
    // With an error_code a failed removal is only recorded; an exception leaving the destructor
    // would end the test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string At(const std::string& name) const { return path_ + "/" + name; }
  // A file that cannot be opened reads as an empty string, so a missing one shows as a mismatch
  // wherever bytes are expected.
  std::string Read(const std::string& name) const {
    std::ifstream in(At(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // A set, because directory_iterator promises no order. Comparing the whole set also catches
  // stray files that a write left behind.
  std::set<std::string> Entries() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.insert(e.path().filename().string());
    return out;
  }

 private:
  std::string path_;
};

// Dialogs answered by the test: each Show takes the next answer (a cancel when none is left)
// and remembers what was asked.
class FakeDialogs : public Dialogs {
 public:
  // Returns at once and ignores the stop token. The refuse check is stored but not called, so an
  // answer goes straight to the checks a command makes after its dialog.
  base::Result<DialogAnswer> Show(const DialogRequest& request, std::stop_token) override {
    std::lock_guard lock(mu_);
    // Recorded before an answer is taken, so cancelled and failed dialogs count in asked too.
    asked.push_back(request);
    if (answers.empty()) return DialogAnswer();
    auto a = std::move(answers.front());
    answers.pop_front();
    return a;
  }
  void Answer(std::string uri) { answers.push_back(DialogAnswer(std::move(uri))); }
  void Cancel() { answers.push_back(DialogAnswer()); }
  // A failed result stands for a dialog that could not be shown; an empty answer is a cancel,
  // which the commands do not treat as an error.
  void Fail(std::string why) { answers.push_back(base::Fail(std::move(why))); }

  std::vector<DialogRequest> asked;
  std::deque<base::Result<DialogAnswer>> answers;

 private:
  // Taken only in Show. Tests touch asked and answers without it, so they must do that while no
  // command is running on another thread.
  std::mutex mu_;
};

// A body still to be read, of size bytes of 'z', that counts what it handed out.
class FakeReader : public commands::BodyReader {
 public:
  // The real size and the declared length are separate, so a test can leave the length unknown.
  FakeReader(size_t size, std::optional<uint64_t> declared) : size_(size), declared_(declared) {}
  std::optional<uint64_t> DeclaredLength() const override { return declared_; }
  std::expected<size_t, std::string> Read(char* buf, size_t size) override {
    if (broken) return std::unexpected(std::string("connection lost"));
    // given never passes size_, so the subtraction cannot wrap. With a size of 10 and a buffer of
    // 4 the calls give 4, 4, 2 and then 0.
    const size_t n = std::min(size, size_ - given);
    std::fill(buf, buf + n, 'z');
    given += n;
    return n;
  }
  size_t given = 0;
  bool broken = false;

 private:
  size_t size_;
  std::optional<uint64_t> declared_;
};

// The name and kind go into the headers as they are: a test passes the name already
// percent-encoded, and startBody decodes it.
RawBody Raw(std::string bytes, std::string name, std::string kind) {
  RawBody b;
  b.bytes = std::move(bytes);
  b.headers = {{"x-file-name", std::move(name)}, {"x-kind", std::move(kind)}};
  return b;
}

// A body that came in parts: kept in a memory file.
RawBody InFile(const std::string& bytes, std::string name, std::string kind) {
  // The bytes go only into the file; the body's own bytes stay empty, so a command that ignored
  // the file would save nothing.
  RawBody b = Raw("", std::move(name), std::move(kind));
  auto file = commands::BodyFile::Create(bytes.size());
  // The fatal assertions need a function returning void, so this records the failure and goes on;
  // if the file could not be created, the body is returned without one.
  if (!file || !(*file)->WriteAt(0, bytes)) ADD_FAILURE() << "no memory file";
  if (file) b.file = *file;
  return b;
}

// GoogleTest builds a new fixture for each test, so answers, folder and files do not carry over.
// Members are initialised in the order they are declared: cmds_ must stay below the two pointers
// it copies.
class FileCommandsTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeDialogs> dialogs_ = std::make_shared<FakeDialogs>();
  std::shared_ptr<ExportFolder> folder_ = std::make_shared<ExportFolder>();
  FileCommands cmds_{dialogs_, folder_};
  // A default token has no stop source, so a stop is never requested through it.
  std::stop_token stop_;
  Folder dir_;
};

// One row per failing call, with the message the user gets. The export folder must stay unset
// until the loop is done, because the "into no folder" row depends on it.
TEST_F(FileCommandsTest, FailureTable) {
  ::mkdir(dir_.At("sub.png").c_str(), 0755);
  const RawBody png = Raw("PNG", "logo", "png");
  struct Case {
    std::string name;
    std::function<void(FakeDialogs&)> answer;  // null: no dialog is expected
    std::function<Outcome(const FileCommands&)> run;
    std::string want;  // the whole message, or its start when it ends with "…"
  };
  auto doc = [](const FileCommands& c) { return c.PickDocument({}); };
  auto skill = [](const FileCommands& c) { return c.PickSkill({}, false); };
  auto folder = [](const FileCommands& c) { return c.PickExportFolder({}); };
  auto text = [](const FileCommands& c) { return c.SaveTextFile({}, "a", "text", SaveKind::kSvg); };
  auto binary = [&](const FileCommands& c) { return c.SaveBinaryFile({}, &png); };
  auto into = [&](const FileCommands& c) { return c.SaveIntoExportFolder({}, &png); };
  // The reason is captured by value: the inner function runs in the loop below, after this call
  // has returned.
  auto fails = [](std::string why) { return [why](FakeDialogs& d) { d.Fail(why); }; };
  auto answers = [](std::string uri) { return [uri](FakeDialogs& d) { d.Answer(uri); }; };
  // Ends in .svg because text saves that kind; another kind's extension would be refused before
  // the write met the missing directory.
  const std::string missing = dir_.At("missing/x.svg");
  const Case cases[] = {
      // The job could not finish.
      {"doc job", fails("no display"), doc, "Could not open document: no display"},
      {"skill job", fails("no display"), skill, "Could not choose a skill: no display"},
      {"folder job", fails("no display"), folder, "Could not choose a folder: no display"},
      {"text job", fails("no display"), text, "Could not save the file: no display"},
      {"binary job", fails("no display"), binary, "Could not save the file: no display"},
      {"into job: the body cannot be read", nullptr,
       [&](const FileCommands& c) {
         // No export folder is set either, yet the read failure is the one reported: startBody
         // reads or counts the body before the kind and the folder are judged.
         RawBody b = Raw("", "logo", "png");
         auto r = std::make_shared<FakeReader>(10, std::nullopt);
         r->broken = true;
         b.reader = r;
         return c.SaveIntoExportFolder({}, &b);
       },
       "Could not save the file: connection lost"},
      // Answers that are no usable path.
      {"doc location", answers("http://example.com/a.vnt"), doc, "Invalid file location: …"},
      {"skill location", answers("file://elsewhere/a.md"), skill,
       "Invalid file location: file://elsewhere/a.md is not on this computer"},
      {"folder location", answers("sftp://host/dir"), folder, "Invalid folder: …"},
      {"text location", answers("file:///tmp/a%2Fb.svg"), text, "Invalid save location: …"},
      {"binary location", answers(""), binary, "Invalid save location: …"},
      // No document.
      {"doc not a document", answers(Uri(dir_.At("notes.txt"))), doc,
       "Choose a .vnt or .vantle file."},
      {"doc not UTF-8", answers(Uri(dir_.path()) + "/%FF.vnt"), doc,
       "The file path is not valid UTF-8."},
      // Sizes, bodies and kinds: refused before any dialog.
      {"text too large", nullptr,
       [](const FileCommands& c) {
         return c.SaveTextFile({}, "a", std::string(kMaxTextBytes + 1, 't'), SaveKind::kHtml);
       },
       "The file is larger than 64 MB."},
      {"binary json", nullptr, [](const FileCommands& c) { return c.SaveBinaryFile({}, nullptr); },
       "Expected the file's bytes."},
      {"into json", nullptr,
       [](const FileCommands& c) { return c.SaveIntoExportFolder({}, nullptr); },
       "Expected the file's bytes."},
      {"binary too large", nullptr,
       [](const FileCommands& c) {
         RawBody b = Raw("", "x", "png");
         b.reader = std::make_shared<FakeReader>(kMaxBinaryBytes + 1, kMaxBinaryBytes + 1);
         return c.SaveBinaryFile({}, &b);
       },
       "The image is larger than 256 MB."},
      {"binary unknown kind", nullptr,
       [](const FileCommands& c) {
         RawBody b = Raw("x", "a", "gif");
         return c.SaveBinaryFile({}, &b);
       },
       "Unknown file kind."},
      {"into unknown kind", nullptr,
       [](const FileCommands& c) {
         // Kinds are matched with their case: PNG is unknown although png is a kind.
         RawBody b = Raw("x", "a", "PNG");
         return c.SaveIntoExportFolder({}, &b);
       },
       "Unknown file kind."},
      // Writes that fail.
      {"text write", answers(Uri(missing)), text, "Could not save the file: no such file or directory"},
      {"binary write", answers(Uri(dir_.At("sub.png"))), binary,
       "Could not save the file: is a directory"},
      {"into no folder", nullptr, into, "Choose a folder to export to first."},
  };
  for (const auto& c : cases) {
    // A new fake for each row keeps the counts and unused answers of one row out of the next.
    auto d = std::make_shared<FakeDialogs>();
    // Rows without an answer leave the queue empty. A dialog shown there by mistake would be
    // cancelled and still counted in asked below.
    if (c.answer) c.answer(*d);
    FileCommands cmds(d, folder_);
    Outcome got = c.run(cmds);
    // The checks below read the error, which only a failed outcome has, so an unexpected success
    // ends the test here.
    ASSERT_FALSE(got) << c.name << ": " << Json(got);
    if (c.want.ends_with("…")) {
      // The mark takes three bytes in UTF-8, so its length comes from a string rather than being
      // taken as one. The space after the colon stays in the compared start.
      std::string start = c.want.substr(0, c.want.size() - std::string("…").size());
      EXPECT_THAT(got.error(), StartsWith(start)) << c.name;
      EXPECT_GT(got.error().size(), start.size()) << c.name;  // a reason follows
    } else {
      EXPECT_EQ(got.error(), c.want) << c.name;
    }
    // A write that fails has still had its one dialog; a refusal by size, body or kind comes
    // before any.
    EXPECT_EQ(d->asked.size(), c.answer ? 1u : 0u) << c.name;
  }

  // The export folder's write failures are the create-new write's own.
  folder_->Set(dir_.At("gone"));
  Outcome gone = cmds_.SaveIntoExportFolder({}, &png);
  EXPECT_EQ(Json(gone), "error: Could not save logo.png: no such file or directory");
  // Only the directory made at the start is left: the failed writes created no file, and the
  // missing folder was not created either.
  EXPECT_EQ(dir_.Entries(), std::set<std::string>{"sub.png"});
}

TEST_F(FileCommandsTest, AWaitGivenUpAtExitIsTheJobsFailure) {
  // The real dialogs, with a loop that never runs: only the program's exit ends the wait.
  auto gtk = std::make_shared<GtkDialogs>(nullptr, [](std::function<void()>) {});
  FileCommands cmds(gtk, folder_);
  // Set first to show that giving up the wait is not taken for a cancel, which would clear the
  // folder.
  folder_->Set("/kept");
  std::stop_source exit;
  // The pause lets the pick reach its wait before the stop comes. The save further down covers the
  // other order, a stop requested before the call.
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    exit.request_stop();
  });
  Outcome got = cmds.PickExportFolder(exit.get_token());
  closer.join();
  EXPECT_EQ(Json(got), "error: Could not choose a folder: The program is closing.");
  EXPECT_EQ(folder_->Get(), "/kept");
  EXPECT_EQ(Json(cmds.SaveTextFile(exit.get_token(), "a", "b", SaveKind::kPng)),
            "error: Could not save the file: The program is closing.");
}

// The limits are 64 << 20 = 67,108,864 bytes of text and 256 << 20 = 268,435,456 bytes of body. No
// answer is queued in this test, so a dialog that is shown counts as cancelled: "false" means the
// size was accepted.
TEST_F(FileCommandsTest, SizeLimitsAreExactAndCheckedBeforeAnyDialog) {
  // Exactly the limit reaches the dialog (cancelled here); one byte more does not.
  EXPECT_EQ(Json(cmds_.SaveTextFile(stop_, "a", std::string(kMaxTextBytes, 't'), SaveKind::kHtml)),
            "false");
  EXPECT_EQ(dialogs_->asked.size(), 1u);
  EXPECT_EQ(Json(cmds_.SaveTextFile(stop_, "a", std::string(kMaxTextBytes + 1, 't'),
                                    SaveKind::kHtml)),
            "error: The file is larger than 64 MB.");
  // Still 1, from the accepted call above: the refused one did not get as far as a dialog.
  EXPECT_EQ(dialogs_->asked.size(), 1u);

  {
    // The enclosing braces free this 256 MiB string before the rows below read bodies of the same
    // size.
    RawBody exact = Raw(std::string(kMaxBinaryBytes, 'b'), "a", "png");
    EXPECT_EQ(Json(cmds_.SaveBinaryFile(stop_, &exact)), "false");
    EXPECT_EQ(dialogs_->asked.size(), 2u);
    exact.bytes.push_back('b');
    EXPECT_EQ(Json(cmds_.SaveBinaryFile(stop_, &exact)),
              "error: The image is larger than 256 MB.");
    EXPECT_EQ(dialogs_->asked.size(), 2u);
  }

  // A body still to be read: a declared length over the limit is refused without reading;
  // without one, reading stops one byte past the limit. Over the limit the size is the first
  // failure, even with an unknown kind and no export folder.
  struct Case {
    size_t size;
    std::optional<uint64_t> declared;
    std::string kind;
    // True runs save_into_export_folder, which has no folder in this test; false runs
    // save_binary_file.
    bool into;
    std::string want;
    // The most bytes the reader may hand out: 0 where the declared length alone decides.
    size_t most_read;
  };
  // The two gif rows show the order of failures. One byte over the limit, the size is reported; at
  // exactly the limit the size passes and the kind is reported. The last row passes both, so the
  // missing folder is what remains.
  const Case cases[] = {
      {kMaxBinaryBytes + 1, kMaxBinaryBytes + 1, "png", false,
       "error: The image is larger than 256 MB.", 0},
      {kMaxBinaryBytes + 1, std::nullopt, "png", false, "error: The image is larger than 256 MB.",
       kMaxBinaryBytes + 1},
      {kMaxBinaryBytes + 1, std::nullopt, "gif", true, "error: The image is larger than 256 MB.",
       kMaxBinaryBytes + 1},
      {kMaxBinaryBytes, std::nullopt, "png", false, "false", kMaxBinaryBytes},
      {kMaxBinaryBytes, std::nullopt, "gif", true, "error: Unknown file kind.", kMaxBinaryBytes},
      {kMaxBinaryBytes, kMaxBinaryBytes, "png", true, "error: Choose a folder to export to first.",
       kMaxBinaryBytes},
  };
  for (const auto& c : cases) {
    // asked keeps growing through the test, so a row looks only at what it added.
    const size_t before = dialogs_->asked.size();
    RawBody b = Raw("", "a", c.kind);
    auto reader = std::make_shared<FakeReader>(c.size, c.declared);
    b.reader = reader;
    Outcome got = c.into ? cmds_.SaveIntoExportFolder(stop_, &b) : cmds_.SaveBinaryFile(stop_, &b);
    EXPECT_EQ(Json(got), c.want) << c.size << " " << c.kind;
    // An upper bound, because reading less than allowed is fine.
    EXPECT_LE(reader->given, c.most_read) << c.size << " " << c.kind;
    EXPECT_EQ(dialogs_->asked.size() - before, c.want == "false" ? 1u : 0u) << c.size;
  }
}

TEST_F(FileCommandsTest, DialogsAskForTheRightThings) {
  // Only the first call uses this cancel; the later ones find the queue empty, which also cancels.
  // Their order fixes the indexes used below: document, skill folder, skill file, JPEG, HTML.
  dialogs_->Cancel();
  EXPECT_EQ(Json(cmds_.PickDocument(stop_)), "null");
  EXPECT_EQ(Json(cmds_.PickSkill(stop_, true)), "null");
  EXPECT_EQ(Json(cmds_.PickSkill(stop_, false)), "null");
  EXPECT_EQ(Json(cmds_.SaveTextFile(stop_, "photo.jpeg", "x", SaveKind::kJpeg)), "false");
  RawBody b = Raw("x", "My%20Site", "html");
  EXPECT_EQ(Json(cmds_.SaveBinaryFile(stop_, &b)), "false");
  // Fatal, because the lines below index into asked.
  ASSERT_EQ(dialogs_->asked.size(), 5u);

  const auto& doc = dialogs_->asked[0];
  EXPECT_EQ(doc.action, DialogAction::kOpenFile);
  ASSERT_TRUE(doc.filter);
  EXPECT_EQ(doc.filter->name, "Vantle document");
  EXPECT_EQ(doc.filter->extensions, (std::vector<std::string>{"vnt", "vantle"}));

  EXPECT_EQ(dialogs_->asked[1].action, DialogAction::kOpenFolder);
  EXPECT_FALSE(dialogs_->asked[1].filter);
  const auto& skill = dialogs_->asked[2];
  EXPECT_EQ(skill.action, DialogAction::kOpenFile);
  ASSERT_TRUE(skill.filter);
  EXPECT_EQ(skill.filter->name, "Skill (SKILL.md or .zip)");
  EXPECT_EQ(skill.filter->extensions, (std::vector<std::string>{"md", "markdown", "zip"}));

  const auto& jpeg = dialogs_->asked[3];
  EXPECT_EQ(jpeg.action, DialogAction::kSaveFile);
  // The proposed name gets the kind's own extension even after .jpeg. A typed photo.jpeg, in
  // contrast, is kept as it is when saving.
  EXPECT_EQ(jpeg.suggested_name, "photo.jpeg.jpg");
  ASSERT_TRUE(jpeg.filter);
  EXPECT_EQ(jpeg.filter->name, "JPEG image");
  EXPECT_EQ(jpeg.filter->extensions, std::vector<std::string>{"jpg"});

  // The header's My%20Site is decoded before the extension is added.
  EXPECT_EQ(dialogs_->asked[4].suggested_name, "My Site.html");
  EXPECT_EQ(dialogs_->asked[4].filter->name, "HTML file");
}

TEST_F(FileCommandsTest, DialogsRefuseAWrongFileWhileOpenNamingIt) {
  dialogs_->Cancel();
  EXPECT_EQ(Json(cmds_.PickDocument(stop_)), "null");
  EXPECT_EQ(Json(cmds_.SaveTextFile(stop_, "logo", "x", SaveKind::kPng)), "false");
  EXPECT_EQ(Json(cmds_.PickSkill(stop_, false)), "null");
  ASSERT_EQ(dialogs_->asked.size(), 3u);
  // These refer into the recorded requests, so no further dialog may be shown in this test: a
  // growing vector could move them.
  const auto& doc = dialogs_->asked[0].refuse;
  // It can still be called after its command has returned, because the check captured the kind by
  // value.
  const auto& png = dialogs_->asked[1].refuse;
  // Calling an empty std::function throws, so both must be set before the table runs.
  ASSERT_TRUE(doc && png);
  EXPECT_FALSE(dialogs_->asked[2].refuse);  // a skill is the daemon's to judge
  struct Case {
    const std::function<std::optional<std::string>(const std::string&)>* check;
    std::string path;
    std::optional<std::string> want;
  };
  // Extensions match in any case. A file named just .vnt has nothing before the dot and does not
  // count as a document, while a save name without an extension passes.
  const Case cases[] = {
      {&doc, "/home/u/notes.txt",
       "“notes.txt” is not a Vantle document. Choose a .vnt or .vantle file."},
      {&doc, "/home/u/.vnt", "“.vnt” is not a Vantle document. Choose a .vnt or .vantle file."},
      {&doc, "/home/u/Plan.VNT", std::nullopt},
      {&doc, "/home/u/old.vantle", std::nullopt},
      {&png, "/home/u/logo.jpg",
       "“logo.jpg” is the name of another kind of file. Choose a name ending in .png."},
      {&png, "/home/u/logo.PNG", std::nullopt},
      {&png, "/home/u/logo", std::nullopt},  // the extension is added after
  };
  for (const auto& c : cases) EXPECT_EQ((*c.check)(c.path), c.want) << c.path;
}

TEST_F(FileCommandsTest, PicksGiveWhatTheUserChose) {
  // The upper-case extension is accepted, and the path comes back with its case unchanged.
  dialogs_->Answer(Uri(dir_.path()) + "/Report.VNT");
  EXPECT_EQ(Json(cmds_.PickDocument(stop_)), "\"" + dir_.path() + "/Report.VNT\"");
  // A skill's path is given as it is, invalid UTF-8 replaced.
  dialogs_->Answer(Uri(dir_.path()) + "/caf%E9/SKILL.md");
  // %E9 decodes to a single byte that is not valid UTF-8, so it is shown as U+FFFD, the bytes EF
  // BF BD. pick_document refuses such a path instead of replacing the byte.
  EXPECT_EQ(Json(cmds_.PickSkill(stop_, false)),
            "\"" + dir_.path() + "/caf\xEF\xBF\xBD/SKILL.md\"");
  dialogs_->Answer(Uri(dir_.path()) + "/skills");
  EXPECT_EQ(Json(cmds_.PickSkill(stop_, true)), "\"" + dir_.path() + "/skills\"");
}

TEST_F(FileCommandsTest, SavesThroughTheDialogWriteWhatWasSent) {
  dialogs_->Answer(Uri(dir_.At("page.html")));
  // The suggested name x has no say in where the file goes; the dialog's answer decides.
  EXPECT_EQ(Json(cmds_.SaveTextFile(stop_, "x", "<p>hi</p>", SaveKind::kHtml)), "true");
  EXPECT_EQ(dir_.Read("page.html"), "<p>hi</p>");
  // Replacing: what the dialog answered is written, whatever it held.
  std::ofstream(dir_.At("page.png")) << "old";
  dialogs_->Answer(Uri(dir_.At("page.png")));
  // The length is given because the text holds a zero byte, where a plain C string would end: 89,
  // P, N, G, 0 and 1 make 6.
  RawBody b = Raw(std::string("\x89PNG\0\1", 6), "page", "png");
  EXPECT_EQ(Json(cmds_.SaveBinaryFile(stop_, &b)), "true");
  EXPECT_EQ(dir_.Read("page.png"), std::string("\x89PNG\0\1", 6));
  // A body read on the job thread is written whole.
  dialogs_->Answer(Uri(dir_.At("big.png")));
  RawBody r = Raw("", "big", "png");
  // 3 MiB with no declared length, so the size is known only once the reader has nothing more to
  // give.
  r.reader = std::make_shared<FakeReader>(3 << 20, std::nullopt);
  EXPECT_EQ(Json(cmds_.SaveBinaryFile(stop_, &r)), "true");
  EXPECT_EQ(dir_.Read("big.png"), std::string(3 << 20, 'z'));
  // So is a body kept in a file.
  dialogs_->Answer(Uri(dir_.At("parts.png")));
  // save_binary_file asks startBody for bytes, not for the file, so the content is read into
  // memory before it is written. The text is 4 + 1 + 5 = 10 bytes.
  RawBody f = InFile(std::string("\x89PNG\0parts", 10), "parts", "png");
  EXPECT_EQ(Json(cmds_.SaveBinaryFile(stop_, &f)), "true");
  EXPECT_EQ(dir_.Read("parts.png"), std::string("\x89PNG\0parts", 10));
  // A cancel writes nothing.
  dialogs_->Cancel();
  EXPECT_EQ(Json(cmds_.SaveTextFile(stop_, "x", "y", SaveKind::kSvg)), "false");
  EXPECT_EQ(dir_.Entries(),
            (std::set<std::string>{"page.html", "page.png", "big.png", "parts.png"}));
}

TEST_F(FileCommandsTest, ASaveKeepsToItsKindWhateverNameWasTyped) {
  // Two files whose bytes must survive the table. The rows share one directory, so those that
  // succeed write names of their own.
  std::ofstream(dir_.At("rect.png")) << "PNG of a rectangle";
  std::ofstream(dir_.At("taken.vnt")) << "the older project";
  struct Case {
    std::string typed;  // the name the dialog answers
    SaveKind kind;
    std::string want;  // the command's answer
    std::string written;  // the file that holds the bytes afterwards; "" for none
  };
  // The added extension follows from the typed name: sketch has none and becomes sketch.vnt; .v2
  // belongs to no known kind, so plan.v2 becomes plan.v2.vnt; .VANTLE, .jpeg and .htm already fit
  // their kinds and stay.
  const Case cases[] = {
      {"plan.vnt", SaveKind::kVantle, "true", "plan.vnt"},
      {"Old.VANTLE", SaveKind::kVantle, "true", "Old.VANTLE"},
      {"sketch", SaveKind::kVantle, "true", "sketch.vnt"},
      {"plan.v2", SaveKind::kVantle, "true", "plan.v2.vnt"},
      {"photo.jpeg", SaveKind::kJpeg, "true", "photo.jpeg"},
      {"page.htm", SaveKind::kHtml, "true", "page.htm"},
      // A name of another kind: nothing is written, the PNG keeps its bytes.
      {"rect.png", SaveKind::kVantle,
       "error: “rect.png” is the name of another kind of file. Choose a name ending in .vnt.", ""},
      {"deck.vnt", SaveKind::kPdf,
       "error: “deck.vnt” is the name of another kind of file. Choose a name ending in .pdf.", ""},
      // The dialog asked about "taken", not about "taken.vnt": that file is not replaced.
      {"taken", SaveKind::kVantle,
       "error: A file named “taken.vnt” already exists. Save again and choose that name to "
       "replace it.",
       ""},
  };
  for (const auto& c : cases) {
    // The fake does not call refuse, so a name of another kind gets past the dialog and meets the
    // check on its answer.
    dialogs_->Answer(Uri(dir_.At(c.typed)));
    EXPECT_EQ(Json(cmds_.SaveTextFile(stop_, "x", "{\"format\":\"vantle\"}", c.kind)), c.want)
        << c.typed;
    if (!c.written.empty()) EXPECT_EQ(dir_.Read(c.written), "{\"format\":\"vantle\"}") << c.typed;
  }
  EXPECT_EQ(dir_.Read("rect.png"), "PNG of a rectangle");
  EXPECT_EQ(dir_.Read("taken.vnt"), "the older project");
  // The complete listing shows that the refused rows left nothing under another name either.
  EXPECT_EQ(dir_.Entries(),
            (std::set<std::string>{"rect.png", "taken.vnt", "plan.vnt", "Old.VANTLE", "sketch.vnt",
                                   "plan.v2.vnt", "photo.jpeg", "page.htm"}));
}

TEST_F(FileCommandsTest, TheExportFolderIsSetClearedAndKept) {
  RawBody logo = Raw("PNG", "logo", "png");
  // The trailing slash stays in the stored path, as checked below, but is not part of the display
  // name.
  dialogs_->Answer(Uri(dir_.path()) + "/");
  EXPECT_EQ(Json(cmds_.PickExportFolder(stop_)),
            "\"" + fs::path(dir_.path()).filename().string() + "\"");
  EXPECT_EQ(Json(cmds_.SaveIntoExportFolder(stop_, &logo)), "\"logo.png\"");
  EXPECT_EQ(dir_.Read("logo.png"), "PNG");
  // A body kept in a file is copied from it.
  RawBody parts = InFile(std::string("\x89PNG\0parts", 10), "parts", "png");
  // Here startBody hands over the file itself, and write_new_file gets its descriptor and size
  // instead of bytes.
  EXPECT_EQ(Json(cmds_.SaveIntoExportFolder(stop_, &parts)), "\"parts.png\"");
  EXPECT_EQ(dir_.Read("parts.png"), std::string("\x89PNG\0parts", 10));
  ASSERT_TRUE(fs::remove(dir_.At("parts.png")));

  // An unusable answer keeps the folder; a cancel clears it.
  dialogs_->Answer("http://example.com/");
  EXPECT_THAT(Json(cmds_.PickExportFolder(stop_)), StartsWith("error: Invalid folder: "));
  EXPECT_EQ(folder_->Get(), dir_.path() + "/");
  // logo.png is there from the first export. This command does not ask about replacing, so it
  // takes a free name instead.
  EXPECT_EQ(Json(cmds_.SaveIntoExportFolder(stop_, &logo)), "\"logo 2.png\"");
  dialogs_->Cancel();
  EXPECT_EQ(Json(cmds_.PickExportFolder(stop_)), "null");
  EXPECT_EQ(folder_->Get(), std::nullopt);
  EXPECT_EQ(Json(cmds_.SaveIntoExportFolder(stop_, &logo)),
            "error: Choose a folder to export to first.");

  // The root has no last component: it shows as itself.
  dialogs_->Answer("file:///");
  EXPECT_EQ(Json(cmds_.PickExportFolder(stop_)), "\"/\"");
  EXPECT_EQ(folder_->Get(), "/");
}

TEST_F(FileCommandsTest, NamesInTheExportFolder) {
  folder_->Set(dir_.path());
  ::mkdir(dir_.At("elsewhere").c_str(), 0755);
  // The link's target does not exist, so a write that followed the link would create it; the
  // checks after the loop look for that.
  fs::create_symlink(dir_.At("elsewhere/target.png"), dir_.At("Logo.png"));
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string want;
  };
  // The order matters: the first two rows send the same headers, and the second finds my logo.png
  // taken, so it gets my logo 2.png.
  const Case cases[] = {
      {{{"x-file-name", "my%20logo.png"}, {"x-kind", "png"}}, "my logo.png"},
      {{{"x-file-name", "my%20logo.png"}, {"x-kind", "png"}}, "my logo 2.png"},
      // Header names in any case.
      {{{"X-File-Name", "Card"}, {"X-KIND", "webp"}}, "Card.webp"},
      // A raw non-ASCII byte makes the name empty text.
      {{{"x-file-name", "caf\xE9.png"}, {"x-kind", "png"}}, "Untitled.png"},
      {{{"x-kind", "pdf"}}, "Untitled.pdf"},
      // Separators never survive: the file lands inside the folder.
      {{{"x-file-name", "..%2F..%2Fx"}, {"x-kind", "svg"}}, "x.svg"},
      // A name taken by a symbolic link, even a dangling one, is taken.
      {{{"x-file-name", "Logo"}, {"x-kind", "png"}}, "Logo 2.png"},
  };
  for (const auto& c : cases) {
    // Built by hand because Raw sets both headers, in lower case, while these rows vary the case
    // or leave the name out.
    RawBody b;
    b.bytes = "bytes";
    b.headers = c.headers;
    EXPECT_EQ(Json(cmds_.SaveIntoExportFolder(stop_, &b)), "\"" + c.want + "\"");
    EXPECT_EQ(dir_.Read(c.want), "bytes") << c.want;
  }
  EXPECT_FALSE(fs::exists(dir_.At("elsewhere/target.png")));
  EXPECT_TRUE(fs::is_symlink(dir_.At("Logo.png")));
  // ..%2F..%2Fx decodes to ../../x, of which only x is kept, so nothing may appear beside the
  // test's directory.
  EXPECT_FALSE(fs::exists(fs::path(dir_.path()).parent_path() / "x.svg"));
  // An empty or unknown kind is refused, whatever the name.
  for (std::string kind : {"", "gif", " png", "Png"}) {
    // The kind is neither trimmed nor lower-cased: " png" and "Png" fail where png would pass.
    // Only header names ignore case.
    RawBody b = Raw("bytes", "a", kind);
    EXPECT_EQ(Json(cmds_.SaveIntoExportFolder(stop_, &b)), "error: Unknown file kind.") << kind;
  }
}

TEST_F(FileCommandsTest, InstalledBodiesRunTheCommands) {
  commands::Bodies bodies;
  // The installed functions hold copies of this pointer, which keep the commands alive for as long
  // as the bodies exist.
  auto shared = std::make_shared<const FileCommands>(dialogs_, folder_);
  FileCommands::Install(shared, bodies);
  // The installed functions pass on only the stop token; the context's other member can do nothing
  // here.
  commands::JobContext jc{stop_, [](std::function<void()>) {}};
  dialogs_->Answer(Uri(dir_.path()));
  EXPECT_EQ(Json(bodies.pick_export_folder(jc)),
            "\"" + fs::path(dir_.path()).filename().string() + "\"");
  RawBody b = Raw("x", "n", "svg");
  // Works because both bodies use one FileCommands, and so the folder picked just above.
  EXPECT_EQ(Json(bodies.save_into_export_folder(jc, &b)), "\"n.svg\"");
  EXPECT_EQ(Json(bodies.save_binary_file(jc, nullptr)), "error: Expected the file's bytes.");
  // The single queued answer went to the folder pick, so this dialog is cancelled. The action
  // checked next shows that the folder flag was passed on.
  EXPECT_EQ(Json(bodies.pick_skill(jc, true)), "null");
  EXPECT_EQ(dialogs_->asked.back().action, DialogAction::kOpenFolder);
}

}  // namespace
}  // namespace vantle::desktop::dialogs
