// Broken links and after-delay loops.
#include "execute/lint/lint_links.h"

#include <algorithm>
#include <optional>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/gofmt.h"
#include "execute/lint/overlap.h"
#include "execute/paint/node_facts.h"
#include "execute/proto/prototype_data.h"
#include "layout/expand.h"
#include "schema/node.h"
#include "schema/reactions.h"

namespace vantle::execute {

expandedLayers::expandedLayers(const json::Value& expanded) {
  for (const json::Value& layer : expanded.Items()) {
    if (layer.IsObject()) byID_.insert_or_assign(schema::NodeID(layer), layer);
  }
}

expandedLayers::expandedLayers(const json::Value& expanded, const schema::Document& tree)
    : expandedLayers(expanded) {
  tree_ = &tree;
}

const json::Value* expandedLayers::find(std::string_view id) {
  const std::string key(id);
  if (auto it = byID_.find(key); it != byID_.end()) return &it->second;
  if (tree_ == nullptr) return nullptr;
  auto [asked, fresh] = asked_.try_emplace(key, false);
  if (!fresh) return nullptr;  // found ones are in byID_
  if (tops_.empty()) {
    // The top-level layers the whole expansion covers: the pages' layers and every other
    // entry of the root.
    auto add = [&](const json::Value& layer) {
      if (layer.IsObject()) tops_[schema::NodeID(layer)].push_back(layer);
    };
    const json::Value entries = tree_->Root.Get("children");
    for (const json::Value& entry : entries.Items()) {
      if (entry.IsObject() && schema::IsPage(entry)) {
        const json::Value kids = schema::NodeChildren(entry);
        for (const json::Value& layer : kids.Items()) add(layer);
      } else {
        add(entry);
      }
    }
  }
  auto named = tops_.find(key);
  if (named == tops_.end()) return nullptr;
  const json::Value expanded = layout::ExpandLayers(*tree_, named->second);
  const json::Value* found = nullptr;
  for (const json::Value& layer : expanded.Items()) {
    if (layer.IsObject() && schema::NodeID(layer) == key) found = &layer;
  }
  if (found == nullptr) return nullptr;  // hidden
  asked->second = true;
  return &byID_.insert_or_assign(key, *found).first->second;
}

std::vector<lintFinding> brokenLinks(const schema::Document& tree,
                                     const std::set<std::string, std::less<>>& linkWarned,
                                     const json::Value& screen, const screenTable& table) {
  // The screen's page is only needed for a link to a screen, so it is looked up then.
  std::optional<std::string> page;
  std::vector<std::string> gone;
  std::vector<std::string> away;
  visitTree(screen, [&](const json::Value& node) {
    const json::Value* value = node.Find("reactions");
    if (value == nullptr) return;
    auto reactions = schema::ParseReactions(*value);
    if (!reactions) return;  // the link guard refuses such a list when a run writes it
    for (const schema::Reaction& r : *reactions) {
      if (!r.Opens() || linkWarned.contains(r.Destination)) continue;
      auto target = table.find(r.Destination);
      if (target == table.end()) {
        gone.push_back(base::Quote(layerLabel(node)));
        continue;
      }
      if (!page) page = tree.PageOf(schema::NodeID(screen));
      if (target->second.page != *page) {
        away.push_back(fmt::format("{} (to {})", base::Quote(layerLabel(node)),
                                   base::Quote(target->second.name)));
      }
    }
  });
  std::vector<lintFinding> out;
  const std::string label = base::Quote(layerLabel(screen));
  if (!gone.empty()) {
    out.push_back(
        {lintBrokenLink,
         fmt::format("in {}, {} {} to a screen that no longer exists, so a click does nothing; "
                     "point it at a top-level frame's id, or remove the link",
                     label, listOf(gone, ", "), gone.size() == 1 ? "links" : "link")});
  }
  if (!away.empty()) {
    out.push_back(
        {lintBrokenLink,
         fmt::format("in {}, {} {} to another page, which this screen's prototype cannot open; "
                     "link to a frame on its own page",
                     label, listOf(away, ", "), away.size() == 1 ? "links" : "link")});
  }
  return out;
}

std::vector<lintFinding> afterDelayLoops(const std::vector<json::Value>& screens,
                                         expandedLayers& tops, const screenTable& table) {
  // Each screen's successor is worked out once per call.
  std::unordered_map<std::string, std::optional<std::string>> next;
  auto successor = [&](const std::string& id) -> std::optional<std::string> {
    auto [it, fresh] = next.try_emplace(id);
    if (fresh) {
      if (const json::Value* layer = tops.find(id)) {
        auto target = table.find(id);
        const std::string page = target == table.end() ? "" : target->second.page;
        for (const schema::Reaction& r : playable(*layer, "after-delay", table, page, id)) {
          if (r.Opens()) {
            it->second = r.Destination;
            break;
          }
        }
      }
    }
    return it->second;
  };
  auto nameOf = [&](const std::string& id) {
    auto target = table.find(id);
    return target == table.end() ? id : target->second.name;
  };

  // What earlier walks of this call learnt of each screen they passed: the key of the loop it
  // lies on (the loop's smallest id), or none. A walk that reaches such a screen from an
  // unwalked one can stop there: had the start been on a loop, the earlier walk would have
  // gone round that loop and passed the start as well.
  std::unordered_map<std::string, std::optional<std::string>> loopOf;
  std::set<std::string> reported;
  std::vector<lintFinding> out;
  auto report = [&](const std::string& start, const std::string& key) {
    if (!reported.insert(key).second) return;
    std::vector<std::string> names;
    std::string at = start;
    do {
      names.push_back(base::Quote(nameOf(at)));
      at = *successor(at);
    } while (at != start);
    names.push_back(names.front());
    out.push_back({lintLoop,
                   fmt::format("{} move on by themselves after a delay and never stop; unless "
                               "that is a loop on purpose, end it with a click instead of an "
                               "after-delay",
                               fmt::join(names, " \u2192 "))});
  };

  for (const json::Value& screen : screens) {
    const std::string start = schema::NodeID(screen);
    if (start.empty()) continue;
    if (auto known = loopOf.find(start); known != loopOf.end()) {
      if (known->second) report(start, *known->second);
      continue;
    }
    std::vector<std::string> path;
    std::unordered_map<std::string, size_t> position;
    std::optional<size_t> loopFrom;
    for (std::optional<std::string> at = start; at;) {
      if (auto seen = position.find(*at); seen != position.end()) {
        loopFrom = seen->second;
        break;
      }
      if (loopOf.contains(*at)) break;
      position.emplace(*at, path.size());
      path.push_back(*at);
      at = successor(path.back());
    }
    std::optional<std::string> key;
    if (loopFrom) key = *std::min_element(path.begin() + *loopFrom, path.end());
    for (size_t i = 0; i < path.size(); i++) {
      loopOf[path[i]] = loopFrom && i >= *loopFrom ? key : std::nullopt;
    }
    // Only a loop through the start is its own; a chain that runs into a loop further on is
    // reported from a lint screen on that loop, if any.
    if (loopFrom == 0) report(start, *key);
  }
  return out;
}

}  // namespace vantle::execute
