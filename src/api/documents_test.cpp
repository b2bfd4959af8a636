/*
 * Drives the document routes over real HTTP and checks what comes back. Each test starts its own
 * daemon, sends requests through the small fixture that turns each response into a status and a
 * parsed body, and compares these with the expected values. Because the daemon runs inside the
 * test process, many tests also reach into its engine to read revisions and content, or to set up
 * state that they do not create through a route. Tests share nothing, but steps within one test
 * build on each other, so their order matters.
 */
#include "api/documents.h"

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "api/daemon_testing.h"
#include "buildinfo/buildinfo.h"
#include "doc/live.h"
#include "engine/engine_testing.h"
#include "fsx/testdir.h"
#include "json/parse.h"
#include "schema/document.h"

namespace vantle::api {
namespace {

namespace fs = std::filesystem;

// The daemon of the shared fixture, with answers read as JSON and no token sent unless a test
// gives the headers.
class DocumentsDaemon : public testing::Daemon {
 public:
  using testing::Daemon::Daemon;

  // One response in three forms: the status to compare, the parsed body to look into, and the raw
  // text to print when a check fails.
  struct Answer {
    int status = 0;
    json::Value body;
    std::string raw;
  };
  // A request that got no response at all returns the default answer with status 0, so the
  // caller's status check fails with a readable mismatch instead of an empty result being
  // dereferenced.
  static Answer From(const httplib::Result& r) {
    Answer a;
    if (!r) return a;
    a.status = r->status;
    a.raw = r->body;
    auto v = json::Parse(r->body);
    // A body that is not JSON leaves this member at its default and is no failure here, since
    // answers such as the 204 of the view route have nothing to parse.
    if (v) a.body = *v;
    return a;
  }
  Answer Get(const std::string& path, const httplib::Headers& h = {}) {
    return From(Client().Get(path, h));
  }
  Answer Post(const std::string& path, const std::string& body,
              const httplib::Headers& h = {}) {
    return From(Client().Post(path, h, body, "application/json"));
  }
  Answer Delete(const std::string& path) { return From(Client().Delete(path)); }
  Answer Patch(const std::string& path, const std::string& body) {
    return From(Client().Patch(path, body, "application/json"));
  }

  // Creates a managed document through the API; returns its id.
  std::string Create(const std::string& name) {
    // The name is pasted into the JSON text without escaping, so it must hold no quote or
    // backslash: Poster gives {"name": "Poster"}.
    auto a = Post("/api/documents", R"({"name": ")" + name + R"("})");
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
    // compile in a function that returns a string.
    EXPECT_EQ(a.status, 200) << a.raw;
    return a.body.Get("id").AsString();
  }
};

using testing::D;
std::string Err(const DocumentsDaemon::Answer& a) { return a.body.Get("error").AsString(); }

TEST(Health, AnswersWithoutTheTokenWhileOtherRoutesNeedIt) {
  DocumentsDaemon daemon("s3cret");
  auto health = daemon.Get("/api/health");
  ASSERT_EQ(health.status, 200) << health.raw;
  EXPECT_EQ(health.body.Get("protocol").AsNumber(), 1);
  EXPECT_TRUE(health.body.Get("ok").AsBool());
  EXPECT_EQ(health.body.Get("version").AsString(), buildinfo::Version());
  // The daemon lives in the test's own process, so the pid it reports must be the test's.
  EXPECT_EQ(health.body.Get("pid").AsNumber(), ::getpid());
  EXPECT_EQ(health.body.Get("home").AsString(), daemon.cfg().Home);

  EXPECT_EQ(daemon.Get("/api/documents").status, 401);
  EXPECT_EQ(daemon.Post("/api/documents", R"({"name":"x"})").status, 401);
  auto withToken = daemon.Get("/api/documents", {{"Authorization", "Bearer s3cret"}});
  EXPECT_EQ(withToken.status, 200) << withToken.raw;
}

TEST(Documents, OpenOrCreateBodies) {
  DocumentsDaemon daemon;
  // The cases separate two refusals: a decodable body with nothing to open, where empty strings
  // and null count as absent, and a body that is not an object of the right member types. A number
  // as path belongs to the second group.
  struct Case {
    std::string body;
    std::string error;
  } bad[] = {
      {"{}", "provide path or name"},
      {R"({"path": "", "name": ""})", "provide path or name"},
      {"null", "provide path or name"},
      {"not json", "invalid json body"},
      {"[1, 2]", "invalid json body"},
      {R"({"path": 5})", "invalid json body"},
  };
  for (const auto& c : bad) {
    auto a = daemon.Post("/api/documents", c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(Err(a), c.error) << c.body;
  }

  auto created = daemon.Post("/api/documents", R"({"name": "Poster"})");
  ASSERT_EQ(created.status, 200) << created.raw;
  EXPECT_EQ(created.body.Get("name").AsString(), "Poster");
  std::string path = created.body.Get("path").AsString();
  EXPECT_TRUE(fs::exists(path));

  // With both members the path wins: the same document comes back, no new one is made.
  auto opened = daemon.Post("/api/documents",
                            R"({"path": ")" + path + R"(", "name": "Ignored"})");
  ASSERT_EQ(opened.status, 200) << opened.raw;
  EXPECT_EQ(opened.body.Get("id").AsString(), created.body.Get("id").AsString());

  auto list = daemon.Get("/api/documents");
  ASSERT_EQ(list.status, 200);
  // The count is what shows that the second request created nothing; had its name been used, there
  // would be two entries.
  ASSERT_EQ(list.body.Get("documents").Size(), 1u);
  EXPECT_EQ(list.body.Get("documents").At(0).Get("path").AsString(), path);
  EXPECT_EQ(list.body.Get("recents").At(0).AsString(), path);

  auto got = daemon.Get(D(created.body.Get("id").AsString()));
  ASSERT_EQ(got.status, 200);
  // The content member is a string that itself holds JSON text, so it needs a second parse after
  // that of the answer.
  EXPECT_TRUE(json::Parse(got.body.Get("content").AsString()).has_value());
  EXPECT_TRUE(got.body.Get("pending").IsArray());
}

// A path must name a document plainly: nothing is made for one with a NUL, a relative one
// (the daemon's working folder means nothing to the caller) or one naming another kind of file.
TEST(Documents, PathsThatNameNoDocumentAreRefused) {
  DocumentsDaemon daemon;
  fsx::TestDir dir;
  // A real file that is not a document, so the cases cover an existing target (passwd) as well as
  // a free one (notes.txt).
  fsx::TestDir::Write(dir / "passwd", "root:x:0:0");
  struct Case {
    std::string path;  // as JSON text
    std::string error;
  } cases[] = {
      {"\"" + (dir / "notes.txt") + "\\u0000\"", "document path contains a NUL byte"},
      {R"("relative")", R"(document path "relative" is not absolute; give the full path of the .vnt file)"},
      {"\"" + (dir / "notes.txt") + "\"",
       "\"" + (dir / "notes.txt") + "\" is not a .vnt document; document paths end in .vnt"},
      {"\"" + (dir / "passwd") + "\"",
       "\"" + (dir / "passwd") + "\" is not a .vnt document; document paths end in .vnt"},
  };
  for (const Case& c : cases) {
    auto a = daemon.Post("/api/documents", R"({"path": )" + c.path + "}");
    EXPECT_EQ(a.status, 400) << c.path;
    EXPECT_EQ(Err(a), c.error) << c.path;
  }
  // Checked once after all the cases: the single name left shows that no refused path created a
  // file, and the read below that the existing one was not overwritten.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"passwd"});
  EXPECT_EQ(fsx::TestDir::Read(dir / "passwd"), "root:x:0:0");
  // A free name without extension is still a document of that name.
  auto made = daemon.Post("/api/documents", R"({"path": ")" + (dir / "plan") + R"("})");
  ASSERT_EQ(made.status, 200) << made.raw;
  EXPECT_EQ(made.body.Get("path").AsString(), dir / "plan.vnt");
}

TEST(Documents, RoutesOnAClosedIdAnswerNotOpen) {
  DocumentsDaemon daemon;
  // An id that this daemon has never handed out.
  const std::string d = D("0123abcd");
  DocumentsDaemon::Answer answers[] = {
      daemon.Get(d),
      daemon.Post(d + "/execute", R"({"input": "1"})"),
      daemon.Post(d + "/edit", R"({"ops": []})"),
      daemon.Post(d + "/undo", ""),
      daemon.Post(d + "/save", ""),
      daemon.Get(d + "/state"),
      daemon.Post(d + "/view", R"({"page": ""})"),
      daemon.Get(d + "/pending"),
      daemon.Delete(d + "/pending/p1"),
  };
  for (const auto& a : answers) {
    EXPECT_EQ(a.status, 404) << a.raw;
    EXPECT_EQ(Err(a), "document not open; POST /api/documents first");
  }
}

TEST(Documents, ExecuteAnswers200ForSuccessAndFailure) {
  DocumentsDaemon daemon;
  std::string id = daemon.Create("Runs");
  // Taken before the run, so the later comparison shows that the script changed the document and
  // not merely that the document has a revision.
  auto before = daemon.eng().Docs().Get(id)->Revision();

  // The raw strings use the delimiter j because the script contains a closing parenthesis followed
  // by a quote, which would end a plain raw string early.
  auto ok = daemon.Post(D(id) + "/execute",
                        R"j({"input": "Insert(\"document\", {type: \"frame\", name: \"Hero\"})"})j",
                        {{"X-Vantle-Agent", "abc123"}});  // names no session: runs as external
  ASSERT_EQ(ok.status, 200) << ok.raw;
  EXPECT_TRUE(ok.body.Get("success").AsBool()) << ok.raw;
  auto d = daemon.eng().Docs().Get(id);
  EXPECT_GT(d->Revision(), before);
  EXPECT_NE(d->Content()->find("\"Hero\""), std::string::npos);

  // A script that throws is still a request that was carried out: status 200, with success false
  // and the message in error. Only a body that cannot be decoded, as below, gets a 400.
  auto failed = daemon.Post(D(id) + "/execute", R"j({"input": "throw new Error(\"boom\")"})j");
  ASSERT_EQ(failed.status, 200) << failed.raw;
  EXPECT_FALSE(failed.body.Get("success").AsBool());
  EXPECT_NE(Err(failed).find("boom"), std::string::npos) << failed.raw;

  auto bad = daemon.Post(D(id) + "/execute", R"({"input": 42})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(Err(bad), "invalid json body");
}

// With every interpreter held by runs that wait on a slow page, another run is answered 503
// "busy, try again" after a short wait instead of queueing; once one interpreter is free it
// runs. The slow page is a local server that answers only when told to.
TEST(Documents, ExecuteAnswersBusyWhileEveryInterpreterIsHeld) {
  DocumentsDaemon daemon;
  daemon.eng().Exec().SetAllowPrivateFetch(true);  // the slow page is on this machine
  // Guards the counters and the flag below, which the slow page's handlers, the posting threads
  // and the test body all touch; the one condition variable announces each change.
  std::mutex mu;
  std::condition_variable cv;
  // arrived counts requests that reached the slow page, tokens how many of them may be answered,
  // and finished the execute calls whose answer has come back.
  int arrived = 0, tokens = 0, finished = 0;
  bool all = false;
  httplib::Server slow;
  // Eight handlers block at the same time, so the page's server needs more than eight threads;
  // with fewer, arrived could never reach eight and the test would time out.
  slow.new_task_queue = [] { return new httplib::ThreadPool(16); };
  slow.Get("/", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mu);
    ++arrived;
    cv.notify_all();
    // The wait gives up the lock, so other handlers can arrive meanwhile. The 20 second limit lets
    // a handler answer in the end even when a failed test never releases it.
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return tokens > 0 || all; });
    // The handler that wakes uses up the token, so one token lets exactly one run go on although
    // notify_all wakes all the waiters.
    if (tokens > 0) --tokens;
    res.set_content("<html><body><p>slow</p></body></html>", "text/html");
  });
  // Binding happens before the thread starts, so the port is known when the script text is built.
  const int port = slow.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { slow.listen_after_bind(); });
  // Ends the slow page on each way out of the test, including the early return of a failed ASSERT,
  // where destroying a thread that was not joined would terminate the process. Waiting handlers
  // are released first, since the join would otherwise have to sit out their time limit.
  struct stopSlow {
    httplib::Server& s;
    std::thread& t;
    std::mutex& mu;
    std::condition_variable& cv;
    bool& all;
    ~stopSlow() {
      {
        std::lock_guard lock(mu);
        all = true;
      }
      cv.notify_all();
      s.stop();
      t.join();
    }
  } stop{slow, serving, mu, cv, all};

  // The pool's bound: eight interpreters, each held by a run waiting for the slow page.
  constexpr int kHeld = 8;
  const std::string importing =
      R"j({"input": "Import(\"http://127.0.0.1:)j" + std::to_string(port) + R"j(/\")"})j";
  // Declared after the stop guard and so destroyed before it. The destructor of a future from
  // std::async waits for its task, so an early return first waits for the held runs, which the
  // page's time limit brings to an end.
  std::vector<std::future<DocumentsDaemon::Answer>> held;
  // Each run gets a document of its own, so that the interpreters are what the runs compete for,
  // not one document.
  for (int i = 0; i < kHeld; i++) {
    const std::string id = daemon.Create("Held " + std::to_string(i));
    // The async policy starts a thread at once; a deferred task would not post until get() is
    // called, and the page would never see eight arrivals. The id is captured by copy because it
    // ends with the loop round, while the thread lives on.
    held.push_back(std::async(std::launch::async, [&, id] {
      auto a = daemon.Post(D(id) + "/execute", importing);
      // Locked only after the answer is in; holding the lock during the request would stop the
      // page's handlers from counting arrivals.
      std::lock_guard lock(mu);
      ++finished;
      cv.notify_all();
      return a;
    }));
  }
  {
    std::unique_lock lock(mu);
    // Once all eight requests have reached the page, each run is known to be inside its script, so
    // the next request must meet a full pool without any sleep or guess at timing.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == kHeld; }));
  }
  const std::string mine = daemon.Create("Mine");
  const std::string insert = R"j({"input": "Insert(\"document\", {type: \"frame\", name: \"Hero\"})"})j";
  auto busy = daemon.Post(D(mine) + "/execute", insert);
  EXPECT_EQ(busy.status, 503) << busy.raw;
  EXPECT_EQ(Err(busy), "busy, try again");
  EXPECT_EQ(daemon.eng().Docs().Get(mine)->Content()->find("\"Hero\""), std::string::npos);
  // A canvas edit runs on the same interpreters and gets the same answer.
  auto busyEdit = daemon.Post(D(mine) + "/edit",
      R"({"ops": [{"op": "insert", "parent": "document", "node": {"type": "frame", "name": "Hero"}}]})");
  EXPECT_EQ(busyEdit.status, 503) << busyEdit.raw;
  EXPECT_EQ(Err(busyEdit), "busy, try again");
  EXPECT_EQ(daemon.eng().Docs().Get(mine)->Content()->find("\"Hero\""), std::string::npos);

  // One held run ends; its interpreter takes the next run.
  {
    std::unique_lock lock(mu);
    tokens = 1;
    cv.notify_all();
    // Waits for the answer of the released run, not just for the page's reply, because the run
    // goes on after the page has been delivered.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return finished == 1; }));
  }
  auto ok = daemon.Post(D(mine) + "/execute", insert);
  ASSERT_EQ(ok.status, 200) << ok.raw;
  EXPECT_TRUE(ok.body.Get("success").AsBool()) << ok.raw;
  EXPECT_NE(daemon.eng().Docs().Get(mine)->Content()->find("\"Hero\""), std::string::npos);

  {
    std::lock_guard lock(mu);
    // Frees the seven runs still waiting. Unlike a token the flag is not used up, so it covers
    // them all.
    all = true;
  }
  cv.notify_all();
  for (auto& h : held) {
    auto a = h.get();
    EXPECT_EQ(a.status, 200) << a.raw;
    EXPECT_TRUE(a.body.Get("success").AsBool()) << a.raw;
  }
}

TEST(Documents, EditChecksTheBaseRevisionBeforeAnyOperation) {
  DocumentsDaemon daemon;
  std::string id = daemon.Create("Edits");
  auto d = daemon.eng().Docs().Get(id);
  const std::string insert =
      R"("ops": [{"op": "insert", "parent": "document", "node": {"type": "frame", "name": "F"}}])";

  // Without a baseRevision the edit runs whatever the document's revision is.
  auto unchecked = daemon.Post(D(id) + "/edit", "{" + insert + "}");
  ASSERT_EQ(unchecked.status, 200) << unchecked.raw;
  EXPECT_EQ(unchecked.body.Get("ids").Size(), 1u);

  // Read after the first edit, so current - 1 is surely behind and current itself matches.
  int64_t current = d->Revision();
  auto stale = daemon.Post(D(id) + "/edit", "{" + insert + R"(, "baseRevision": )" +
                                                 std::to_string(current - 1) + "}");
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(Err(stale), "the project changed since you last saw it; look again and retry");
  EXPECT_EQ(d->Revision(), current);  // nothing ran

  auto fresh = daemon.Post(D(id) + "/edit", "{" + insert + R"(, "baseRevision": )" +
                                                std::to_string(current) + "}");
  ASSERT_EQ(fresh.status, 200) << fresh.raw;
  EXPECT_GT(d->Revision(), current);

  // An operation that fails makes the edit route answer 400, where the execute route would answer
  // 200 with success false.
  auto failing = daemon.Post(D(id) + "/edit", R"({"ops": [{"op": "delete", "id": "nosuchnode"}]})");
  EXPECT_EQ(failing.status, 400) << failing.raw;
}

TEST(Documents, UndoRedoSaveAndTheFileOnDisk) {
  DocumentsDaemon daemon;
  std::string id = daemon.Create("History");
  auto d = daemon.eng().Docs().Get(id);

  // Creating a document leaves no undo step, so a new one has nothing to go back to.
  auto nothing = daemon.Post(D(id) + "/undo", "");
  EXPECT_EQ(nothing.status, 400);
  EXPECT_EQ(Err(nothing), "nothing to undo");

  ASSERT_EQ(daemon.Post(D(id) + "/execute",
                        R"j({"input": "Insert(\"document\", {type: \"frame\", name: \"Kept\"})"})j")
                .status,
            200);
  auto undone = daemon.Post(D(id) + "/undo", "");
  ASSERT_EQ(undone.status, 200) << undone.raw;
  EXPECT_EQ(undone.body.Get("revision").AsNumber(), d->Revision());
  EXPECT_EQ(d->Content()->find("\"Kept\""), std::string::npos);

  auto redone = daemon.Post(D(id) + "/redo", "");
  ASSERT_EQ(redone.status, 200) << redone.raw;
  EXPECT_NE(d->Content()->find("\"Kept\""), std::string::npos);
  // The single undone step was used up by the redo above.
  EXPECT_EQ(Err(daemon.Post(D(id) + "/redo", "")), "nothing to redo");

  auto saved = daemon.Post(D(id) + "/save", "");
  ASSERT_EQ(saved.status, 200) << saved.raw;
  EXPECT_FALSE(saved.body.Get("dirty").AsBool());
  // Both sides are compared as parsed values, so a difference in spacing between the file and the
  // content in memory does not matter.
  auto onDisk = json::Parse(fsx::TestDir::Read(d->Path()));
  auto inMemory = json::Parse(*d->Content());
  ASSERT_TRUE(onDisk && inMemory);
  EXPECT_EQ(*onDisk, *inMemory);
}

TEST(Documents, AnAgentHoldingTheWriterLockBlocksCanvasEdits) {
  DocumentsDaemon daemon;
  std::string id = daemon.Create("Held");
  auto d = daemon.eng().Docs().Get(id);
  // Opens an agent's live session directly on the document, which stays in force until the
  // rollback below.
  auto live = d->BeginLive("abc123");
  ASSERT_TRUE(live) << live.error().Text();
  for (const std::string route : {"/edit", "/undo", "/redo"}) {
    auto a = daemon.Post(D(id) + route, R"({"ops": []})");
    EXPECT_EQ(a.status, 409) << route;
    EXPECT_EQ(Err(a), "an agent is editing this project; wait for it to finish or stop it");
  }
  // Ending the session is what lifts the refusal; the same route then accepts an edit at once.
  ASSERT_TRUE((*live)->Rollback());
  auto after = daemon.Post(
      D(id) + "/edit",
      R"({"ops": [{"op": "insert", "parent": "document", "node": {"type": "frame"}}]})");
  EXPECT_EQ(after.status, 200) << after.raw;
}

TEST(Documents, StatePrefersThePageQueryOverTheAgentHeader) {
  DocumentsDaemon daemon;
  std::string id = daemon.Create("Pages");
  auto d = daemon.eng().Docs().Get(id);
  // The pages are added straight to the document with fixed ids, so the requests below can name
  // them.
  ASSERT_TRUE(d->Mutate([](schema::Document& work) {
    for (const char* page : {"pagea", "pageb"}) {
      work.Children().Push(json::Value::Record({{"id", page}, {"type", "page"}, {"name", page},
                                                {"children", json::Value::Array()}}));
    }
    return base::Ok();
  }));
  const std::string first = "pagea";
  // Gives the agent a page that differs from the one in the query, so the two answers below show
  // which source won: pageb from the header alone, pagea once the query names it.
  d->SetActorPage("abc123", "pageb");
  const httplib::Headers agent = {{"X-Vantle-Agent", "abc123"}};

  EXPECT_EQ(daemon.Get(D(id) + "/state", agent).body.Get("page").AsString(), "pageb");
  EXPECT_EQ(daemon.Get(D(id) + "/state?page=" + first, agent).body.Get("page").AsString(), first);

  // The page the user views is what a caller without a page of its own gets.
  auto viewed = daemon.Post(D(id) + "/view", R"({"page": "pageb"})");
  EXPECT_EQ(viewed.status, 204);
  // The empty actor stands for a caller without its own page; it now gets the page set through the
  // view route.
  EXPECT_EQ(d->PageFor(""), "pageb");
  EXPECT_EQ(daemon.Post(D(id) + "/view", "[]").status, 400);
}

TEST(Documents, RemoveAndRenameByIdWhetherOpenOrNot) {
  DocumentsDaemon daemon;
  std::string id = daemon.Create("Project");
  std::string path = daemon.eng().Docs().Get(id)->Path();

  // Only trash=1 trashes; other values close the project and keep the file.
  auto kept = daemon.Delete(D(id) + "?trash=true");
  ASSERT_EQ(kept.status, 200) << kept.raw;
  EXPECT_TRUE(kept.body.Get("removed").AsBool());
  EXPECT_FALSE(kept.body.Get("trashed").AsBool());
  EXPECT_TRUE(fs::exists(path));
  // Closing is enough for the id to answer 404, although the file is still there.
  EXPECT_EQ(daemon.Get(D(id)).status, 404);

  std::string other = daemon.Create("Other");
  struct Case {
    std::string body;
    int status;
    std::string error;  // "" when the rename succeeds
  } renames[] = {
      {R"({"name": "   "})", 400, R"(send {"name": "new project name"})"},
      {"not json", 400, R"(send {"name": "new project name"})"},
      {R"({"name": "Other"})", 200, ""},  // its own name: nothing changes
      {R"({"name": "Renamed"})", 200, ""},
  };
  for (const auto& c : renames) {
    auto a = daemon.Patch(D(other), c.body);
    EXPECT_EQ(a.status, c.status) << c.body << " " << a.raw;
    if (c.status == 200) {
      // Cuts the name out of the request: the text before it is 10 characters and the text after
      // it 2. For {"name": "Other"}, 17 characters long, this takes 17 - 12 = 5 characters from
      // position 10, which is Other.
      EXPECT_EQ(a.body.Get("info").Get("name").AsString(), c.body.substr(10, c.body.size() - 12));
      EXPECT_TRUE(fs::exists(a.body.Get("info").Get("path").AsString()));
    } else {
      EXPECT_EQ(Err(a), c.error);
    }
  }
  EXPECT_EQ(daemon.Patch(D("ffff0000"), R"({"name": "X"})").status, 404);
  EXPECT_EQ(daemon.Delete(D("ffff0000")).status, 404);

  auto trashed = daemon.Delete(D(other) + "?trash=1");
  ASSERT_EQ(trashed.status, 200) << trashed.raw;
  EXPECT_TRUE(trashed.body.Get("trashed").AsBool());
  // After trashing, the id no longer leads to a path, unlike a document that is merely closed or
  // renamed.
  EXPECT_TRUE(daemon.eng().Docs().PathFor(other).empty());
}

TEST(Documents, PendingListAndCancel) {
  DocumentsDaemon daemon;
  std::string id = daemon.Create("Gen");
  auto listed = daemon.Get(D(id) + "/pending");
  ASSERT_EQ(listed.status, 200);
  EXPECT_EQ(listed.body.Get("pending").Size(), 0u);

  // Cancelling an id that is not pending is no error; the count of 0 tells the caller that nothing
  // was stopped.
  auto unknown = daemon.Delete(D(id) + "/pending/notpending");
  ASSERT_EQ(unknown.status, 200) << unknown.raw;
  EXPECT_EQ(unknown.body.Get("cancelled").AsNumber(), 0);

  auto d = daemon.eng().Docs().Get(id);
  // Registered directly with the document's tracker, so there is something to cancel without a
  // real image being generated.
  auto p = doc::PendingsOf(*d)->StartPendingBy("user", "image", "a cat", "");
  auto all = daemon.Delete(D(id) + "/pending");
  ASSERT_EQ(all.status, 200) << all.raw;
  EXPECT_EQ(all.body.Get("cancelled").AsNumber(), 1);
  // A cancelled generation stays in the list with its new status instead of disappearing, so the
  // list still has one entry.
  ASSERT_EQ(all.body.Get("pending").Size(), 1u);
  EXPECT_EQ(all.body.Get("pending").At(0).Get("status").AsString(), "cancelled");
}

TEST(Documents, StyleAndStyleCatalog) {
  DocumentsDaemon daemon;
  std::string id = daemon.Create("Styled");
  auto st = daemon.Get(D(id) + "/style");
  EXPECT_EQ(st.status, 200) << st.raw;
  EXPECT_TRUE(st.body.IsObject());
  // The document's style answer and the catalog below must agree on the number of styles and on
  // the first one; the check at index 84, the last of 85, pins the other end of the order.
  EXPECT_EQ(st.body.Get("archetypes").Size(), 85u);
  EXPECT_EQ(st.body.Get("archetypes").At(0).AsString(), "Alpine Explorer");
  auto catalog = daemon.Get("/api/styles");
  ASSERT_EQ(catalog.status, 200);
  const json::Value styles = catalog.body.Get("styles");
  ASSERT_EQ(styles.Size(), 85u);
  EXPECT_EQ(styles.At(0).Get("name").AsString(), "Alpine Explorer");
  EXPECT_EQ(styles.At(0).Get("kind").AsString(), "Mobile apps");
  EXPECT_FALSE(styles.At(0).Get("identity").AsString().empty());
  EXPECT_EQ(styles.At(84).Get("name").AsString(), "Photo Back Card");
}

}  // namespace
}  // namespace vantle::api
