#include "doc/actor_pages.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "doc/document.h"
#include "doc/serial.h"
#include "schema/node.h"

namespace vantle::doc {

void Document::SetViewedPage(std::string_view page) {
  std::lock_guard lock(mu_);
  viewedPage_ = page;
}

void Document::SetActorPage(std::string_view actor, std::string_view page) {
  std::lock_guard lock(mu_);
  if (page.empty()) {
    if (auto it = actorPages_.find(actor); it != actorPages_.end()) actorPages_.erase(it);
    return;
  }
  actorPages_.insert_or_assign(std::string(actor), std::string(page));
  actorSetAt_.insert_or_assign(std::string(actor), ++actorMark_);
}

uint64_t Document::ActorMark() const {
  std::lock_guard lock(mu_);
  return actorMark_;
}

std::string Document::PageFor(std::string_view actor) const {
  std::lock_guard lock(mu_);
  if (auto it = actorPages_.find(actor); it != actorPages_.end() && !it->second.empty()) {
    return it->second;
  }
  return viewedPage_;
}

std::vector<std::string> Document::ActorScreens(std::string_view actor) const {
  std::lock_guard lock(mu_);
  if (auto it = actorScreens_.find(actor); it != actorScreens_.end()) return it->second;
  return {};
}

void Document::SetActorScreens(std::string_view actor, const std::vector<std::string>& ids) {
  // A run that touched no screen says nothing about the ones the actor is building.
  if (ids.empty()) return;
  std::lock_guard lock(mu_);
  actorScreens_.insert_or_assign(std::string(actor), ids);
  actorSetAt_.insert_or_assign(std::string(actor), ++actorMark_);
}

void Document::KeepActorPages(const std::vector<std::string>& running, uint64_t mark) {
  std::vector<std::string> screens;
  {
    std::lock_guard lock(mu_);
    auto gone = [&](const std::string& actor) {
      if (std::find(running.begin(), running.end(), actor) != running.end()) return false;
      auto at = actorSetAt_.find(actor);
      return at == actorSetAt_.end() || at->second <= mark;
    };
    std::erase_if(actorPages_, [&](const auto& e) { return gone(e.first); });
    for (auto it = actorScreens_.begin(); it != actorScreens_.end();) {
      if (!gone(it->first)) {
        ++it;
        continue;
      }
      screens.insert(screens.end(), it->second.begin(), it->second.end());
      it = actorScreens_.erase(it);
    }
    std::erase_if(actorSetAt_, [&](const auto& e) {
      return !actorPages_.contains(e.first) && !actorScreens_.contains(e.first);
    });
  }
  if (screens.empty()) return;
  // The state lock is given up before waiting for a running script or live edit to end.
  WriterGuard writer(wmu_);
  std::lock_guard lock(mu_);
  clearPlaceholdersLocked(screens);
}

void Document::clearPlaceholdersLocked(const std::vector<std::string>& ids) {
  auto copy = doc_.Clone();
  if (!copy) return;
  bool changed = false;
  for (const std::string& id : ids) {
    schema::Found found = copy->Find(id);
    if (!found.ok) continue;  // deleted meanwhile
    // Only the boolean true marks a placeholder.
    const json::Value* flag = found.node.Find("placeholder");
    if (flag && flag->IsBool() && flag->AsBool()) {
      found.node.Erase("placeholder");
      changed = true;
    }
  }
  if (!changed) return;

  // Not an undo step: the flags are bookkeeping of a finished run, not a design change. The
  // newest undo and redo steps follow the tree's bytes, so they are made to follow the new
  // ones. When that or the file cannot take it, the flags simply stay until a later run clears
  // them.
  auto before = rootJSON();
  auto after = CompactJSON(copy->Root);
  if (!before || !after) return;
  std::optional<Snapshot> undoTop;
  std::optional<Snapshot> redoTop;
  if (!undoStack_.empty()) {
    auto moved = stepFollowing(undoStack_.back(), **before, *after);
    if (!moved) return;
    undoTop = std::move(*moved);
  }
  if (!redoStack_.empty()) {
    auto moved = stepFollowing(redoStack_.back(), **before, *after);
    if (!moved) return;
    redoTop = std::move(*moved);
  }

  schema::Document prev = doc_;
  CachedJSON prevRaw = raw_;
  dropSpareLocked();
  doc_ = std::move(*copy);
  raw_ = CachedJSON{doc_.Root, std::make_shared<const std::string>(std::move(*after))};
  ++revision_;
  if (autosave_ && !saveLocked()) {
    doc_ = std::move(prev);
    raw_ = std::move(prevRaw);
    --revision_;
    return;
  }
  if (undoTop) undoStack_.back() = std::move(*undoTop);
  if (redoTop) redoStack_.back() = std::move(*redoTop);
  broadcastChange(prev, doc_, ids, "");
  reclaim(std::make_shared<schema::Document>(std::move(prev)),
          std::make_shared<CachedJSON>(std::move(prevRaw)));
}

std::vector<std::string> changedPages(const json::Value& before, const json::Value& after) {
  auto pagesOf = [](const json::Value& root) {
    std::vector<json::Value> pages;
    const json::Value top = root.Get("children");
    for (const json::Value& c : top.Items()) {
      if (c.IsObject() && schema::NodeType(c) == "page") pages.push_back(c);
    }
    return pages;
  };
  // A page that cannot be serialised compares as changed.
  auto form = [](const json::Value& page) {
    auto bytes = CompactJSON(page);
    return bytes ? std::optional<std::string>(std::move(*bytes)) : std::nullopt;
  };
  std::unordered_map<std::string, std::optional<std::string>> old;
  for (const json::Value& p : pagesOf(before)) old.insert_or_assign(schema::NodeID(p), form(p));
  std::vector<std::string> out;
  for (const json::Value& p : pagesOf(after)) {
    std::string id = schema::NodeID(p);
    auto it = old.find(id);
    if (it == old.end() || !it->second) {
      out.push_back(std::move(id));
      continue;
    }
    if (auto now = form(p); !now || *now != *it->second) out.push_back(std::move(id));
  }
  return out;
}

}  // namespace vantle::doc
