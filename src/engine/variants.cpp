// The variant runner: frames made as one undo step by the user, one agent session per frame
// started as one group, and the arrangement that moves the frames apart once every session of
// the group has ended.
#include "engine/variants.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "agent/manager.h"
#include "agent/prompt.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "engine/agent_service.h"
#include "engine/engine.h"
#include "schema/node.h"

namespace vantle::engine {
namespace {

constexpr std::string_view kSplitWork = "Split Work";
// Past this many code points a base name is shortened.
constexpr size_t kBaseChars = 40;
// A shortened base name is cut at its last blank when that lies after this byte.
constexpr size_t kBaseCutAfter = 20;

// A member that is absent and one that is not a number both count as 0, so a height of "tall"
// reads as 0 and no caller has to check the box further.
double boxNumber(const json::Value& box, std::string_view key) {
  const json::Value* v = box.Find(key);
  return v != nullptr && v->IsNumber() ? v->AsNumber() : 0;
}

}  // namespace

// ---- Placement ----

std::vector<rect> topRects(const json::Value& overview) {
  std::vector<rect> out;
  const json::Value children = overview.Get("children");
  if (!children.IsArray()) return out;
  for (const json::Value& c : children.Items()) {
    rect r{.ID = schema::StringMember(c, "id"),
           .Name = schema::StringMember(c, "name"),
           .Type = schema::StringMember(c, "type")};
    // A child without a box keeps its place in the list as a rect of size 0 at the origin, so its
    // id and type can still be looked up.
    if (const json::Value* box = c.Find("box"); box != nullptr && box->IsObject()) {
      r.X = boxNumber(*box, "x");
      r.Y = boxNumber(*box, "y");
      r.W = boxNumber(*box, "width");
      r.H = boxNumber(*box, "height");
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Strict comparisons let edges touch: a rect starting at x 1000 does not overlap one that ends
// there. A rect without size still overlaps another when its point lies strictly inside it.
bool overlaps(const rect& a, const rect& b) {
  return a.X < b.X + b.W && b.X < a.X + a.W && a.Y < b.Y + b.H && b.Y < a.Y + a.H;
}

std::map<std::string, std::pair<double, double>> arrange(const std::vector<rect>& variants,
                                                         const std::vector<rect>& others,
                                                         double gap) {
  std::map<std::string, std::pair<double, double>> moved;
  // Starts with the other layers and takes in each variant once its place is settled, so a variant
  // is tested against the final places of those before it. Of two overlapping variants the later
  // one moves.
  std::vector<rect> placed = others;
  auto firstOverlap = [&](const rect& v) {
    return std::find_if(placed.begin(), placed.end(), [&](const rect& p) { return overlaps(v, p); });
  };
  for (size_t i = 0; i < variants.size(); ++i) {
    rect v = variants[i];
    if (firstOverlap(v) != placed.end()) {
      // From the second variant on, the last placed rect is the variant before it, because every
      // pass ends by adding one. With a gap of 200, a variant 1 at 1200 that is 2000 wide sends
      // variant 2 to 1200 + 2000 + 200 = 3400. For the first variant the last rect would be just
      // some layer of the page.
      if (i > 0) {
        const rect& last = placed.back();
        v.X = last.X + last.W + gap;
        v.Y = last.Y;
      }
      // Each push lands right of a rect v overlapped, so v only moves right and this ends.
      for (auto p = firstOverlap(v); p != placed.end(); p = firstOverlap(v)) v.X = p->X + p->W + gap;
      moved[v.ID] = {v.X, v.Y};
    }
    placed.push_back(std::move(v));
  }
  return moved;
}

std::string variantBase(std::string_view prompt) {
  std::string_view s = prompt.substr(0, prompt.find('\n'));
  // Only the first mark found counts. When it is the first character nothing is cut, not even at a
  // later mark, since cutting there would leave an empty name.
  if (const size_t end = s.find_first_of(".!?"); end != std::string_view::npos && end > 0) {
    s = s.substr(0, end);
  }
  s = base::TrimSpace(s);
  if (base::utf8::Count(s) <= kBaseChars) return s.empty() ? "Design" : std::string(s);
  std::string_view cut = base::utf8::CutChars(s, kBaseChars);
  // The limit of 40 counts code points but the blank's place is a byte offset, so text with
  // multibyte characters passes byte 20 sooner. Without a blank that late, the word is cut in the
  // middle rather than leaving a very short name.
  if (const size_t blank = cut.rfind(' '); blank != std::string_view::npos && blank > kBaseCutAfter) {
    cut = cut.substr(0, blank);
  }
  // Drops punctuation left dangling by the cut, so "footer:" ends as "footer…". A cut made only of
  // these characters leaves just "…".
  const size_t keep = cut.find_last_not_of(" ,;:-");
  cut = keep == std::string_view::npos ? std::string_view() : cut.substr(0, keep + 1);
  return std::string(cut) + "…";
}

std::string variantName(std::string_view base, int n) {
  return fmt::format("{} — Variant {}", base, n);
}

// ---- The runner ----

base::Result<std::shared_ptr<agent::Session>> AgentService::runVariants(
    const base::Context& ctx, doc::Document& d, int n, const AgentRequest& req,
    agent::PromptContext pc, const agent::RunRequest& run) {
  const bool split = req.Strategy == kSplitWork;
  // 1. Without "Split Work" the slots choose each variant's agent; with it they describe the
  // helpers.
  const int slots = req.Agents.Slots ? static_cast<int>(req.Agents.Slots->size()) : 0;
  // The first variant runs on the request's own backend and model even when slots are given, and
  // so does a variant beyond the last slot.
  std::vector<agent::Slot> agents;
  for (int k = 0; k < n; ++k) {
    agents.push_back(!split && k > 0 && k < slots ? req.slot(k)
                                                  : agent::Slot{.backend = req.Backend,
                                                                .model = req.Model});
  }
  // 2. The places are given back on every way out that does not start the group.
  std::vector<std::string> backends;
  // One place is reserved per variant on its own backend, before the document is touched, so a
  // refusal leaves the page as it was.
  for (const agent::Slot& a : agents) backends.push_back(a.backend);
  agent::Reservation reservation = TRY(agents_->ReserveFor(backends));
  // Declared after the reservation, so it is destroyed first and its reference is still valid. It
  // also runs after a successful start, so Release must cope with a reservation that has already
  // been used.
  struct releaseOnExit {
    agent::Reservation& r;
    ~releaseOnExit() { r.Release(); }
  } release{reservation};

  // 3.-4.
  auto overview = eng_.AppState(ctx, d);
  if (!overview) return base::Fail(base::Wrap("read document state", overview.error()));
  const std::vector<rect> layers = topRects(*overview);
  // Points into layers, which must therefore stay alive and unchanged until the frames and briefs
  // are built.
  const rect* source = nullptr;
  if (req.Selection) {
    auto it = std::find_if(layers.begin(), layers.end(), [&](const rect& r) {
      // The type comes from the page, not from what the selection claims. A group, or a frame
      // nested in another layer, is not found here and leads to empty frames.
      return r.ID == req.Selection->id && r.Type == "frame";
    });
    if (it != layers.end()) source = &*it;
  }
  // 5.-7. One row right of everything on the page, level with its topmost layer.
  std::string base = variantBase(run.prompt);
  double x = 0;
  double y = 0;
  if (!layers.empty()) {
    // Starting from the infinities lets the first layer set both values even at negative
    // coordinates. Right edges at 400 and 1000 with tops at -50 and 0 give x = 1000 + 200 and y =
    // -50.
    x = -std::numeric_limits<double>::infinity();
    y = std::numeric_limits<double>::infinity();
    for (const rect& r : layers) {
      x = std::max(x, r.X + r.W);
      y = std::min(y, r.Y);
    }
    x += variantGap;
  }
  double w = variantWidth;
  double h = variantHeight;
  // Copies stand level with their source and keep its size, but the row still begins right of the
  // whole page, not right of the source.
  if (source != nullptr) {
    base = source->Name;
    y = source->Y;
    w = source->W;
    h = source->H;
  }
  const std::string mode = req.Mode == "Style" ? "Style" : "Layout";
  // 8.
  std::vector<agent::VariantBrief> briefs;
  std::vector<EditOp> frames;
  for (int k = 1; k <= n; ++k) {
    const std::string name = variantName(base, k);
    // frameID is left out because the ids exist only after the edit. Briefs and frames are built
    // in the same order, so they can be paired by index afterwards.
    briefs.push_back({.index = k,
                      .count = n,
                      .frameName = name,
                      .x = x,
                      .y = y,
                      .source = source != nullptr ? source->ID : "",
                      .mode = mode});
    if (source != nullptr) {
      frames.push_back({.Op = "copy",
                        .ID = source->ID,
                        .Parent = "document",
                        .Props = json::Value::Record({{"name", name}, {"x", x}, {"y", y}})});
    } else {
      frames.push_back({.Op = "insert",
                        .Parent = "document",
                        .Node = json::Value::Record({{"type", "frame"},
                                                     {"name", name},
                                                     {"x", x},
                                                     {"y", y},
                                                     {"width", w},
                                                     {"height", h},
                                                     {"fill", "#FFFFFF"},
                                                     {"clip", true}})});
    }
    x += w + variantGap;
  }
  // 9. One undo step by the user.
  auto made = eng_.editOn(ctx, d, "user", "", frames);
  if (!made) return base::Fail(base::Wrap("make variant frames", made.error()));
  const std::vector<std::string> ids = made->IDs;
  // The ids are paired with the briefs by position below, so a different count would index past
  // the end or give an agent another's frame.
  if (ids.size() != static_cast<size_t>(n)) {
    return base::Fail("make variant frames: wrong number of frames");
  }
  // 10. The agents see the new frames.
  if (auto again = eng_.AppState(ctx, d)) pc.frames = framesOf(*again, req.Visible);
  // 11.
  std::vector<agent::RunRequest> requests;
  for (int j = 0; j < n; ++j) {
    briefs[j].frameID = ids[j];
    agent::RunRequest r = run;
    r.variant = j + 1;
    // With "Split Work" the slots describe helpers, so every variant counts as slot 0; otherwise
    // the slot is the variant's index.
    r.slot = split ? 0 : j;
    r.backend = agents[j].backend;
    r.model = agents[j].model;
    // The effort was asked for together with the request's backend, so a variant on another
    // backend starts without one.
    if (r.backend != run.backend) r.effort.clear();
    // pc is this call's own copy and is reused for each prompt: the frame list stays the same and
    // only the variant's brief is replaced.
    pc.variant = briefs[j];
    r.context = agent::BuildPrompt(pc);
    requests.push_back(std::move(r));
  }
  // 12.
  agent::GroupStart started =
      startGroup_ ? startGroup_(reservation, std::move(requests)) : reservation.Start(std::move(requests));
  // 13. A group starts whole or not at all: what started stops and the frames go.
  if (!started.err) {
    // The agents are told to stop before their frames are deleted. The deletion ignores a
    // cancelled ctx, so a caller who gives up does not leave the frames behind, and its failure is
    // only logged because the start error is the one to report.
    for (const auto& s : started.sessions) (void)agents_->Stop(s->Info().id);
    std::vector<EditOp> remove;
    for (const std::string& id : ids) remove.push_back({.Op = "delete", .ID = id});
    if (auto gone = eng_.editOn(base::WithoutCancel(ctx), d, "user", "", remove); !gone) {
      eng_.log().Warn("delete variant frames", {{"doc", d.ID()}, {"error", gone.error()}});
    }
    return base::Fail(started.err.error());
  }
  // Both the return below and the arrangement, which edits under the first session's id, need at
  // least one session.
  if (started.sessions.empty()) return base::Fail("the variant group started no session");
  // 14.
  std::vector<std::string> sessions;
  for (const auto& s : started.sessions) sessions.push_back(s->Info().id);
  startArrange(d.ID(), std::move(sessions), ids);
  return started.sessions.front();
}

// While no starter is set, runVariants starts the group through the reservation itself.
void AgentService::useGroupStart(GroupStarter fn) { startGroup_ = std::move(fn); }

void AgentService::startArrange(std::string docID, std::vector<std::string> sessions,
                                std::vector<std::string> frames) {
  std::lock_guard lock(variants_.mu);
  if (variants_.closed) return;
  // Erasing a task destroys its jthread, which joins. Only tasks whose flag is set go, and setting
  // it is the thread's last step, so the join is short even under the lock.
  std::erase_if(variants_.tasks, [](const variantTask& t) { return t.done->load(); });
  auto done = std::make_shared<std::atomic<bool>>(false);
  variants_.tasks.push_back(
      {.thread = std::jthread([this, stop = variants_.stop, docID = std::move(docID),
                               sessions = std::move(sessions), frames = std::move(frames), done] {
         arrangeVariants(stop, docID, sessions, frames);
         done->store(true);
       }),
       .done = done});
}

// closed is set under the lock that startArrange takes, so no task can be added after the swap.
// Cancelling wakes the waiting threads, and they are joined outside the lock so that a
// startArrange meanwhile returns at once.
void AgentService::closeVariants() {
  std::list<variantTask> tasks;
  {
    std::lock_guard lock(variants_.mu);
    variants_.closed = true;
    if (variants_.cancel) variants_.cancel();
    tasks.swap(variants_.tasks);
  }
  tasks.clear();  // joins
}

// Runs on a task's own thread, with no caller to take an error, so failures are logged. When the
// wait is cut short, as by closeVariants, the frames stay where they are.
void AgentService::arrangeVariants(const base::Context& stop, const std::string& docID,
                                   const std::vector<std::string>& sessions,
                                   const std::vector<std::string>& frames) {
  // 1.-2. Never while an agent of the group still works on its frame.
  if (sessions.empty() || !agents_->Await(stop, sessions)) return;
  // Looked up by id only now, because the document may have gone while the sessions ran.
  std::shared_ptr<doc::Document> d = eng_.Docs().Get(docID);
  if (!d) return;
  // 3. The page the user last viewed.
  auto overview = eng_.AppState(base::Background(), *d);
  if (!overview) {
    eng_.log().Warn("arrange variants", {{"doc", docID}, {"error", overview.error()}});
    return;
  }
  // 4.
  const std::vector<rect> layers = topRects(*overview);
  std::vector<rect> variants;
  // Follows the order in which the frames were made, since arrange settles them one by one. A
  // frame no longer among the page's top layers is left out.
  for (const std::string& id : frames) {
    auto it = std::find_if(layers.begin(), layers.end(), [&](const rect& r) { return r.ID == id; });
    if (it != layers.end()) variants.push_back(*it);
  }
  std::vector<rect> others;
  for (const rect& r : layers) {
    if (std::find(frames.begin(), frames.end(), r.ID) == frames.end()) others.push_back(r);
  }
  // 5.-6.
  const auto moved = arrange(variants, others, variantGap);
  // Without a move there is no edit, and so no empty undo step.
  if (moved.empty()) return;
  std::vector<EditOp> ops;
  for (const rect& v : variants) {
    auto it = moved.find(v.ID);
    if (it == moved.end()) continue;
    ops.push_back({.Op = "update",
                   .ID = v.ID,
                   .Props = json::Value::Record({{"x", it->second.first}, {"y", it->second.second}})});
  }
  // The actor is the group's first session, while the frames were made as "user". Only x and y are
  // set, so sizes and contents stay as the agents left them.
  if (auto r = eng_.editOn(base::Background(), *d, sessions.front(), "", ops); !r) {
    eng_.log().Warn("arrange variants", {{"doc", docID}, {"error", r.error()}});
  }
}

}  // namespace vantle::engine
