// Agent runs on documents: a prompt of the agent panel turned into one run of the agent
// manager, with its checks, saved attachments, invoked skills and prompt context.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>

#include <fmt/format.h>

#include "agent/errors.h"
#include "agent/json_decode.h"
#include "agent/manager.h"
#include "agent/prompt.h"
#include "base/base64.h"
#include "base/gofmt.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "doc/names.h"
#include "engine/agent_service.h"
#include "engine/comment_service.h"
#include "engine/engine.h"
#include "fsx/dirs.h"
#include "fsx/file.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "schema/node.h"
#include "styles/styles.h"

namespace vantle::engine {
namespace {

// Compared letter for letter with the request's Strategy in parallel(); every other strategy makes
// the agents work as separate copies.
constexpr std::string_view kSplitWork = "Split Work";
// Stands in for the prompt text when a request names skills but has no words of its own.
constexpr std::string_view kAppliedSkill = "Apply the invoked skill to the current design.";
// The design skill every agent reads.
constexpr std::string_view kDesignSkill = "vantle";

// Zero and negative counts become 1, so the lead agent is always counted and agents - 1 in
// parallel() cannot go below zero.
int clampAgents(int n) { return std::clamp(n, 1, maxAgents); }

// Decoding errors are picked up once, at Done, rather than after each field. AgentSlots::FromJSON
// replaces them with its own message.
base::Result<agent::Slot> slotFromJSON(const json::Value& v) {
  agent::Slot s;
  agent::detail::Fields f(v, "agent.Slot");
  f.Str("backend", s.backend);
  f.Str("model", s.model);
  TRY(f.Done());
  return s;
}

// Data stays base64 text here; saveAttachments decodes it and checks its size, so a request can
// decode well and still fail there.
base::Result<Attachment> attachmentFromJSON(const json::Value& v) {
  Attachment a;
  agent::detail::Fields f(v, "engine.Attachment");
  f.Str("name", a.Name);
  f.Str("mimeType", a.MimeType);
  f.Str("data", a.Data);
  TRY(f.Done());
  return a;
}

// The extension of a file name: from its last "." after its last "/", dot included, lower case.
std::string extOf(std::string_view name) {
  // A dot before the last slash belongs to a folder name: "v1.2/notes" gives "", while
  // "a/Notes.tar.GZ" gives ".gz".
  const size_t slash = name.rfind('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  std::string ext(name.substr(dot));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// "docs/brief.md" gives "brief.md"; a name ending in a slash gives an empty string.
std::string lastElement(std::string_view name) {
  const size_t slash = name.rfind('/');
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// Writes a new owner-only file.
base::Status writeNew(const std::string& path, std::string_view data) {
  // O_EXCL makes an existing path an error, so a file is never overwritten. The fchmod that
  // follows sets the exact mode, since the umask may have taken bits away from the one given to
  // open. Close's result is returned because a write error can surface only there.
  auto f = TRY(fsx::Open(path, O_WRONLY | O_CREAT | O_EXCL, 0600));
  if (::fchmod(f.Fd(), 0600) != 0) return base::Fail(fsx::PathError("chmod", path, errno));
  TRY(f.Write(data));
  return f.Close();
}

}  // namespace

// ---- Records ----

json::Value AgentSlots::ToJSON() const {
  // Writes back the form that was read: a list when Slots is set, even an empty one, otherwise the
  // bare number.
  if (!Slots) return json::Value(N);
  json::Value list = json::Value::Array();
  for (const agent::Slot& s : *Slots) list.Push(s.ToJSON());
  return list;
}

// Accepts null, a whole number or a list. Null leaves the defaults, and every malformed value
// gives the same message, including a bad entry inside a list.
base::Result<AgentSlots> AgentSlots::FromJSON(const json::Value& v) {
  const base::Error bad("agents is a number or a list of {backend, model}");
  AgentSlots out;
  if (v.IsNull()) return out;
  if (v.IsNumber()) {
    const double d = v.AsNumber();
    // NaN fails the first test because it is unequal to itself. The bound keeps the cast to int in
    // range; negative numbers pass and are raised to 1 later by clampAgents.
    if (std::trunc(d) != d || std::abs(d) > 1e9) return base::Fail(bad);
    out.N = static_cast<int>(d);
    return out;
  }
  if (!v.IsArray()) return base::Fail(bad);
  std::vector<agent::Slot> list;
  for (const json::Value& item : v.Items()) {
    auto s = slotFromJSON(item);
    if (!s) return base::Fail(bad);
    list.push_back(std::move(*s));
  }
  // N mirrors the length of the list, so parallel() can read N alone in both forms. Two entries
  // give N = 2.
  out.N = static_cast<int>(list.size());
  out.Slots = std::move(list);
  return out;
}

// Plain fields go through Fields, whose errors surface at Done; attachments, visible and agents
// are decoded by hand after it. An explicit null for one of these three counts as absent.
base::Result<AgentRequest> AgentRequest::FromJSON(const json::Value& v) {
  AgentRequest r;
  agent::detail::Fields f(v, "engine.AgentRequest");
  f.Str("sessionId", r.SessionID);
  f.Str("backend", r.Backend);
  f.Str("model", r.Model);
  f.Str("effort", r.Effort);
  f.Str("prompt", r.Prompt);
  f.Record("selection", r.Selection);
  f.Record("selected", r.Selected);
  f.Bool("autoApprove", r.AutoApprove);
  f.Str("page", r.Page);
  f.Str("strategy", r.Strategy);
  f.Int("variants", r.Variants);
  f.Str("mode", r.Mode);
  f.Str("style", r.Style);
  f.Strings("skills", r.Skills);
  f.Str("command", r.Command);
  TRY(f.Done());
  // The lookups below need an object; any other value that got past Done yields the request as it
  // stands.
  if (!v.IsObject()) return r;
  if (const json::Value* list = v.Find("attachments"); list && !list->IsNull()) {
    if (!list->IsArray()) return base::Fail("json: cannot decode attachments");
    for (const json::Value& item : list->Items()) r.Attachments.push_back(TRY(attachmentFromJSON(item)));
  }
  // Absent and empty differ: without the list Visible stays unset and framesOf marks no frame
  // either way, while an empty list marks every frame as not visible.
  if (const json::Value* vis = v.Find("visible"); vis && !vis->IsNull()) {
    if (!vis->IsArray()) return base::Fail("json: cannot decode visible");
    std::vector<std::string> ids;
    for (const json::Value& id : vis->Items()) {
      if (!id.IsString() && !id.IsNull()) return base::Fail("json: cannot decode visible");
      ids.push_back(id.AsString());
    }
    r.Visible = std::move(ids);
  }
  if (const json::Value* agents = v.Find("agents")) r.Agents = TRY(AgentSlots::FromJSON(*agents));
  return r;
}

// Returns the number of sessions to start and the number of helpers for each. With 3 agents and 2
// variants, Split Work gives {2, 2}; any other strategy gives {2, 0}. With 3 agents and 1 variant,
// a strategy other than Split Work gives {3, 0}: the agents become copies only when no variants
// were asked for. These examples assume limits of at least 3.
std::pair<int, int> AgentRequest::parallel() const {
  const int agents = clampAgents(Agents.N);
  int copies = std::clamp(Variants, 1, maxVariants);
  if (Strategy == kSplitWork) return {copies, agents - 1};
  if (copies == 1) copies = agents;
  return {copies, 0};
}

// Slot 0 is the lead, helpers start at 1. An index outside the list, or a request that gave only a
// number, falls back to the request's own backend and model.
agent::Slot AgentRequest::slot(int i) const {
  if (!Agents.Slots || i < 0 || static_cast<size_t>(i) >= Agents.Slots->size()) {
    return {.backend = Backend, .model = Model};
  }
  const agent::Slot& s = (*Agents.Slots)[static_cast<size_t>(i)];
  // The request's model may fill a gap only on the same backend. A slot naming another backend is
  // returned as it is, even with an empty model, because a model name of one backend need not
  // exist on another.
  if (s.backend.empty() || s.backend == Backend) {
    return {.backend = Backend, .model = s.model.empty() ? Model : s.model};
  }
  return s;
}

// Empty for a type that is not accepted. The match is exact, so "image/PNG" is not found. The view
// points into the static table and stays valid after the call.
std::string_view attachmentExt(std::string_view mimeType) {
  static const std::map<std::string, std::string, std::less<>> table = {
      {"image/png", ".png"}, {"image/jpeg", ".jpg"}, {"image/webp", ".webp"}};
  auto it = table.find(mimeType);
  return it == table.end() ? std::string_view() : std::string_view(it->second);
}

// Expects the form extOf gives: lower case with the leading dot.
bool documentExt(std::string_view ext) {
  static constexpr std::string_view table[] = {".md", ".markdown", ".txt", ".csv", ".json", ".svg"};
  return std::find(std::begin(table), std::end(table), ext) != std::end(table);
}

// Skills "a" and "b" with the prompt "go" give "/a /b go". With an empty prompt the trim removes
// the trailing blank, leaving "/a /b".
std::string withInvoked(std::string_view prompt, const std::vector<agent::InvokedSkill>& invoked) {
  std::string out;
  for (const agent::InvokedSkill& s : invoked) out += "/" + s.name + " ";
  out += prompt;
  return std::string(base::TrimSpace(out));
}

std::vector<agent::Frame> framesOf(const json::Value& overview,
                                   const std::optional<std::vector<std::string>>& visible) {
  std::vector<agent::Frame> frames;
  const json::Value children = overview.Get("children");
  if (children.IsArray()) {
    for (const json::Value& c : children.Items()) {
      agent::Frame f{.id = schema::StringMember(c, "id"),
                     .name = schema::StringMember(c, "name"),
                     .type = schema::StringMember(c, "type")};
      // Left unset without a list, so that unknown visibility stays distinct from not visible.
      if (visible) f.visible = std::find(visible->begin(), visible->end(), f.id) != visible->end();
      frames.push_back(std::move(f));
    }
  }
  // Brings visible frames to the front. The sort must be stable to keep document order within both
  // groups: A, B, C with only C visible becomes C, A, B. An unset flag counts as false, so without
  // a list nothing moves.
  std::stable_sort(frames.begin(), frames.end(), [](const agent::Frame& a, const agent::Frame& b) {
    return a.visible.value_or(false) && !b.visible.value_or(false);
  });
  return frames;
}

std::vector<agent::Component> componentsOn(const schema::Document& tree,
                                           const json::Value& overview) {
  // The page the prompt is about is the overview's; the tree's active page is used only when the
  // overview names none.
  std::string here = overview.Get("page").AsString();
  if (here.empty()) here = tree.ActivePage("");
  // Built before the walk so that a component's page id can be turned into a name without
  // searching the top level again for each component.
  std::map<std::string, std::string, std::less<>> pageNames;
  const json::Value top = tree.Children();
  for (const json::Value& p : top.Items()) {
    if (schema::StringMember(p, "type") == "page") {
      pageNames[schema::StringMember(p, "id")] = schema::StringMember(p, "name");
    }
  }
  std::vector<agent::Component> out;
  (void)tree.Visit([&](json::Value node, json::Value parent, int, int) {
    const json::Value* reusable = node.Find("reusable");
    // Only a boolean true counts, not a string or a number. Returning Ok skips this node but lets
    // the walk go on.
    if (reusable == nullptr || !reusable->IsBool() || !reusable->AsBool()) return base::Ok();
    agent::Component c{.id = schema::StringMember(node, "id"),
                       .name = schema::StringMember(node, "name")};
    // A component inside a set is listed with the set's name in front: "Primary" in the set
    // "Button" becomes "Button / Primary".
    const json::Value* set = parent.Find("componentSet");
    if (set != nullptr && set->IsBool() && set->AsBool()) {
      c.name = schema::StringMember(parent, "name") + " / " + c.name;
    }
    const std::string page = tree.PageOf(c.id);
    // The page is named only for components elsewhere; an empty page therefore means the current
    // one, or a page id that is not among the top-level pages.
    if (page != here) {
      auto it = pageNames.find(page);
      if (it != pageNames.end()) c.page = it->second;
    }
    out.push_back(std::move(c));
    return base::Ok();
  });
  return out;
}

// An overview without a list of pages gives an empty result rather than an error.
std::vector<agent::Page> promptPages(const json::Value& overview) {
  std::vector<agent::Page> out;
  const std::string& here = overview.Get("page").AsString();
  const json::Value pages = overview.Get("pages");
  if (!pages.IsArray()) return out;
  for (const json::Value& p : pages.Items()) {
    agent::Page page{.id = schema::StringMember(p, "id"),
                     .name = schema::StringMember(p, "name"),
                     .frames = static_cast<int>(p.Get("frames").AsNumber())};
    page.here = page.id == here;
    out.push_back(std::move(page));
  }
  return out;
}

// ---- The engine's operations ----

base::Result<std::vector<agent::InvokedSkill>> AgentService::invokedSkills(
    const std::vector<std::string>& ids) const {
  std::vector<agent::InvokedSkill> out;
  if (ids.empty()) return out;
  // Checked before the catalog and the skill texts are read. One unknown or unreadable skill fails
  // the whole call, so a run never starts with only part of what was invoked.
  if (ids.size() > maxInvokedSkills) return base::Failf("invoke at most {} skills", maxInvokedSkills);
  const std::vector<skills::Entry> catalog = eng_.Skills().Catalog();
  // Results keep the order of the ids, and an id given twice appears twice.
  for (const std::string& id : ids) {
    auto entry = skills::Find(catalog, id);
    if (!entry) return base::Failf("unknown skill {}", base::Quote(id));
    std::string text = TRY(entry->Text());
    out.push_back({.name = entry->name, .dir = entry->dir, .text = std::move(text)});
  }
  return out;
}

// Each call with attachments gets its own new folder under the document's uploads, so runs cannot
// collide. Documents are returned with their text for the prompt, images as paths only. The first
// bad attachment ends the call with an error.
base::Result<AgentService::SavedAttachments> AgentService::saveAttachments(
    std::string_view docID, const std::vector<Attachment>& list) const {
  SavedAttachments saved;
  if (list.empty()) return saved;
  const std::string root = fsx::Join({eng_.Cfg()->Home, "uploads", docID});
  if (auto made = fsx::MkdirAll(root, 0700); !made) {
    return base::Fail(base::Wrap("create upload dir", made.error()));
  }
  std::string tmpl = fsx::Join({root, "upload-XXXXXX"});
  // mkdtemp writes the name it picked over the X's, which is why it needs the string's own buffer
  // and why dir is copied from tmpl only afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) {
    return base::Fail(base::Wrap("create upload dir", fsx::PathError("mkdtemp", tmpl, errno)));
  }
  const std::string dir = tmpl;
  for (size_t i = 0; i < list.size(); ++i) {
    const Attachment& a = list[i];
    // Numbers follow the position in the whole list, across both kinds: notes.md followed by a PNG
    // gives names starting "1-" and "reference-2". Two attachments of the same name thus get
    // different paths, which writeNew requires.
    const size_t n = i + 1;
    auto bytes = base::DecodeBase64(a.Data);
    if (!bytes) {
      return base::Failf("attachment {}: illegal base64 data", base::Quote(a.Name));
    }
    const std::string ext = extOf(a.Name);
    // The file extension is tried before the MIME type, so "logo.svg" is stored as text even when
    // it is sent as image/png.
    if (documentExt(ext)) {
      // Both size limits apply to the decoded bytes, not to the longer base64 text.
      if (bytes->size() > maxTextAttachment) {
        return base::Failf("attachment {} is larger than 200 KB; attach the part the design needs",
                           base::Quote(a.Name));
      }
      if (!base::utf8::Valid(*bytes)) {
        return base::Failf("attachment {} is not UTF-8 text", base::Quote(a.Name));
      }
      const std::string path = fsx::Join({dir, fmt::format("{}-{}", n, doc::SafeName(a.Name))});
      if (auto w = writeNew(path, *bytes); !w) return base::Fail(base::Wrap("save attachment", w.error()));
      // The bytes are moved out here, so this has to come after the file is written.
      saved.Documents.push_back({.name = lastElement(a.Name), .path = path, .text = std::move(*bytes)});
      continue;
    }
    const std::string_view imageExt = attachmentExt(a.MimeType);
    if (imageExt.empty()) {
      return base::Failf(
          "attachment {}: attach PNG, JPEG or WebP images, or .md, .txt, .csv, .json or .svg files",
          base::Quote(a.Name));
    }
    if (bytes->size() > maxImageAttachment) {
      return base::Failf("attachment {} is larger than 10 MB", base::Quote(a.Name));
    }
    // The name comes from the position and the MIME type alone; the sender's file name is not used
    // for images.
    const std::string path = fsx::Join({dir, fmt::format("reference-{}{}", n, imageExt)});
    if (auto w = writeNew(path, *bytes); !w) return base::Fail(base::Wrap("save attachment", w.error()));
    saved.Images.push_back(path);
  }
  return saved;
}

base::Result<std::shared_ptr<agent::Session>> AgentService::compact(doc::Document& d,
                                                                    const AgentRequest& req) {
  if (req.SessionID.empty()) return base::Fail("/compact needs a conversation");
  auto s = agents_->Get(req.SessionID);
  if (!s) return base::Fail(agent::ErrNoSession);
  // The session's own backend decides, not the one in the request, which may differ.
  if (s->Info().backend != "claude") {
    return base::Fail(
        "/compact works with Claude Code conversations; start a new conversation (/clear) "
        "instead");
  }
  agent::RunRequest run;
  run.sessionID = req.SessionID;
  run.docID = d.ID();
  run.backend = "claude";
  run.prompt = "/compact";
  // The context is the bare command, without the document state that BuildPrompt would put around
  // it.
  run.context = "/compact";
  // RunAgent withholds the design skill while the session's recorded sum matches, but a compacted
  // conversation may no longer contain its text.
  run.forgetSkill = true;
  run.workDir = fsx::Dir(d.Path());
  run.mcp = AgentMCP();
  run.autoApprove = req.AutoApprove;
  return agents_->Run(std::move(run));
}

// The request is taken by value because the steps rewrite it: the lead slot, then the variants,
// then an existing session can each change the backend, model or session id, and later steps read
// the result. Checks that need no files come before the attachments are saved.
base::Result<std::shared_ptr<agent::Session>> AgentService::RunAgent(const base::Context& ctx,
                                                                     doc::Document& d,
                                                                     AgentRequest req) {
  // 1.
  if (!req.Command.empty()) {
    // Commands leave before the prompt checks, since they carry no prompt.
    if (req.Command == "compact") return compact(d, req);
    return base::Failf("unknown command {}", base::Quote(req.Command));
  }
  // 2.-3.
  req.Prompt = std::string(base::TrimSpace(req.Prompt));
  if (req.Prompt.empty() && req.Skills.empty()) return base::Fail("prompt is empty");
  if (req.Attachments.size() > maxAttachments) {
    return base::Failf("attach at most {} files", maxAttachments);
  }
  // Only a list can be too long; a plain number above the limit is lowered by clampAgents instead.
  if (req.Agents.Slots && req.Agents.Slots->size() > static_cast<size_t>(maxAgents)) {
    return base::Failf("give at most {} agents", maxAgents);
  }
  if (!req.Style.empty() && !styles::Exists(req.Style)) {
    return base::Failf("unknown style {}", base::Quote(req.Style));
  }
  // 4. The first slot describes the lead agent.
  if (req.Agents.Slots && !req.Agents.Slots->empty()) {
    const agent::Slot lead = req.Agents.Slots->front();
    // Changing the backend also replaces the model, even with an empty one, and drops the effort,
    // because both were chosen for the old backend. A lead slot on the same backend changes only
    // the model and keeps the effort.
    if (!lead.backend.empty() && lead.backend != req.Backend) {
      req.Backend = lead.backend;
      req.Model = lead.model;
      req.Effort.clear();
    } else if (!lead.model.empty()) {
      req.Model = lead.model;
    }
  }
  // 5. Variants always start new sessions.
  auto [copies, helpers] = req.parallel();
  // Must precede step 6: with no session id the variants count as first turns, and the design
  // skill is included for them.
  if (copies > 1) req.SessionID.clear();
  // 6.
  bool firstTurn = true;
  std::string heldSkill;
  if (!req.SessionID.empty()) {
    auto s = agents_->Get(req.SessionID);
    if (!s) return base::Fail(agent::ErrNoSession);
    // A session can exist without a thread; its next prompt is still a first turn.
    firstTurn = !s->HasThread();
    heldSkill = s->Skill();
    const agent::SessionInfo info = s->Info();
    // A conversation stays on the backend it began with, so the session overrides both the request
    // and the lead slot.
    if (info.backend != req.Backend) {
      req.Backend = info.backend;
      req.Model = info.model;
      req.Effort.clear();
    }
    // A session that has a parent gets no helpers of its own, which keeps spawning one level deep.
    if (!info.parentID.empty()) helpers = 0;
  }
  // 7.
  std::vector<agent::Slot> helperSlots;
  // Runs after the backend is settled, because slot() fills empty backends from the request.
  // Starting at 1 skips the lead.
  for (int i = 1; i <= helpers; ++i) helperSlots.push_back(req.slot(i));
  if (!helperSlots.empty()) {
    std::vector<std::string> ids;
    for (const agent::Slot& s : helperSlots) ids.push_back(s.backend);
    if (auto known = agents_->Known(ids); !known) {
      return base::Fail(base::Wrap("sub-agent", known.error()));
    }
  }
  // 8.
  std::string page = req.Page.empty() ? d.PageFor(req.SessionID) : req.Page;
  // An existing session's page is recorded before the state is read; a new session has no id yet
  // and is recorded in step 17.
  if (!req.SessionID.empty()) d.SetActorPage(req.SessionID, page);
  // 9.
  auto overview = eng_.AppStateOn(ctx, d, page);
  if (!overview) return base::Fail(base::Wrap("read document state", overview.error()));
  // 10. An unchanged skill is not sent again to a conversation that has it.
  std::string skillText = eng_.Skills().Get(kDesignSkill).value_or("");
  std::string skillSum = skillText.empty() ? "" : agent::SkillSum(skillText);
  // The text and its sum are cleared together, so run.skill is set only when the prompt really
  // carries the skill.
  if (skillText.empty() || (!firstTurn && heldSkill == skillSum)) {
    skillText.clear();
    skillSum.clear();
  }
  // 11.-12.
  std::vector<agent::InvokedSkill> invoked = TRY(invokedSkills(req.Skills));
  // Comes after the skills are resolved, so an unknown skill fails before files are written.
  SavedAttachments saved = TRY(saveAttachments(d.ID(), req.Attachments));
  // 13.
  auto tree = d.Tree();
  if (!tree) return base::Fail(base::Wrap("read document", tree.error()));
  // 14.
  const std::string here = overview->Get("page").AsString();
  agent::PromptContext pc;
  pc.docPath = d.Path();
  pc.docName = d.Info().Name;
  pc.frames = framesOf(*overview, req.Visible);
  pc.components = componentsOn(*tree, *overview);
  pc.pages = promptPages(*overview);
  // The prompt prefers Selected and falls back to Selection, while run.selection below always
  // takes Selection.
  pc.selection = req.Selected ? req.Selected : req.Selection;
  pc.skill = skillText;
  pc.prompt = req.Prompt.empty() ? std::string(kAppliedSkill) : req.Prompt;
  pc.style = req.Style;
  pc.invoked = invoked;
  pc.firstTurn = firstTurn;
  if (!helperSlots.empty()) {
    pc.spawn = helpers;
    pc.helpers = helperSlots;
  }
  // Uses the page the overview reported, so comments and frames describe the same page.
  auto [comments, open] = eng_.Comments().promptComments(d, *tree, here);
  pc.comments = std::move(comments);
  pc.openComments = open;
  pc.documents = saved.Documents;
  // 15.
  agent::RunRequest run;
  run.sessionID = req.SessionID;
  run.docID = d.ID();
  run.backend = req.Backend;
  run.model = req.Model;
  run.effort = req.Effort;
  run.autoApprove = req.AutoApprove;
  run.prompt = withInvoked(req.Prompt, invoked);
  run.skill = skillSum;
  run.selection = req.Selection;
  run.workDir = fsx::Dir(d.Path());
  run.images = saved.Images;
  // Only the names go on the run; the texts reach the agent through pc.documents.
  for (const agent::Document& doc : saved.Documents) run.files.push_back(doc.name);
  // Built-in skills live inside the program and have no folder to read.
  for (const agent::InvokedSkill& s : invoked) {
    if (!s.dir.empty()) run.readDirs.push_back(s.dir);
  }
  run.mcp = AgentMCP();
  run.stream = streamFeeder();
  // The callback holds this service by pointer, so the service must outlive every use of it.
  run.tools = [this](std::string_view sessionID) { return agentToolbox(sessionID); };
  if (!helperSlots.empty()) {
    run.spawn = helpers;
    run.helpers = helperSlots;
  }
  // 16.
  base::Result<std::shared_ptr<agent::Session>> session;
  if (copies > 1) {
    // Variants receive the unbuilt prompt context and a run whose context is still empty; a single
    // run has its prompt built here.
    session = runVariants(ctx, d, copies, req, std::move(pc), run);
  } else {
    run.context = agent::BuildPrompt(pc);
    session = agents_->Run(std::move(run));
  }
  // 17.
  if (session && *session) d.SetActorPage((*session)->Info().id, page);
  return session;
}

}  // namespace vantle::engine
