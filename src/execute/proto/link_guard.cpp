/*
 * Collects the places in a document tree that carry prototype settings, reactions, flow starts,
 * overflow or scroll positions, and checks those a run added or changed. A siteVisitor gathers
 * them as linkSite records in one tree walk, snapshotLinks turns the records into comparable
 * texts, and linkGuard holds the working tree against that snapshot. Sites not in it go through
 * linkChecker, which refuses or warns; known ones are only searched for links whose screen has
 * gone. The snapshot has to be taken before the tree changes, or the changes would look known.
 */
#include "execute/proto/link_guard.h"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "json/write.h"
#include "schema/components.h"
#include "schema/node.h"
#include "schema/pages.h"
#include "schema/reactions.h"
#include "schema/tree_walk.h"

namespace vantle::execute {
namespace {

// A copy of the list's handles: safe to walk even when the list is a temporary.
std::vector<json::Value> items(const json::Value& list) { return list.Items(); }

std::string nameOrID(const json::Value& node) {
  std::string name = schema::NodeName(node);
  return name.empty() ? schema::NodeID(node) : name;
}

bool reusable(const json::Value& node) {
  const json::Value* r = node.Find("reusable");
  return r != nullptr && r->IsBool() && r->AsBool();
}

// One page among the top-level nodes puts the whole document in paged mode. The screen table and
// the site walk both ask here, so they agree on what is top level.
bool hasPages(const schema::Document& tree) {
  for (const json::Value& c : items(tree.Children())) {
    if (c.IsObject() && schema::NodeType(c) == "page") return true;
  }
  return false;
}

// A path that leads nowhere gives a null value, which callers notice with IsObject.
json::Value resolved(const schema::Document& tree, std::string_view path) {
  auto r = schema::ResolvePath(tree, path);
  return r ? r->node : json::Value();
}

// A "width" or "height" that sizes the layer by its content.
bool hugs(const json::Value* v) {
  // An absent size counts as hugging, just like "hug", "fit_content" with anything after it, and a
  // number of 0 or less.
  if (v == nullptr || v->IsNull()) return true;
  if (v->IsString()) return v->AsString() == "hug" || v->AsString().starts_with("fit_content");
  if (v->IsNumber()) return v->AsNumber() <= 0;
  return false;
}

std::string q(std::string_view s) { return base::Quote(s); }

// The members of a node the site walk reads, found in one pass over its members: most nodes
// have none of the prototype properties, and looking each key up in turn costs more than the
// pass.
struct readMembers {
  // Pointers to the node's own values, in the order of siteKeys; they are good only while the
  // node's members stay in place.
  std::array<const json::Value*, siteKeys.size()> sites{};
  const json::Value* descendants = nullptr;
  const json::Value* reusable = nullptr;
};

void take(const json::Value*& slot, const json::Value& value) {
  if (slot == nullptr) slot = &value;  // the first of equal keys, as a lookup finds it
}

readMembers membersOf(const json::Value& node) {
  readMembers m;
  for (const auto& [key, value] : node.Members()) {
    // Comparing lengths first spares most members a text comparison. The case numbers are key
    // lengths and the indexes are positions in siteKeys, so a change to that list has to be
    // matched here.
    switch (key.size()) {
      case 8:
        if (key == "reusable") take(m.reusable, value);
        else if (key == siteKeys[2]) take(m.sites[2], value);
        break;
      case 9:
        if (key == siteKeys[0]) take(m.sites[0], value);
        else if (key == siteKeys[1]) take(m.sites[1], value);
        else if (key == siteKeys[4]) take(m.sites[4], value);
        break;
      case 11:
        if (key == "descendants") take(m.descendants, value);
        break;
      case 14:
        if (key == siteKeys[3]) take(m.sites[3], value);
        break;
      default:
        break;
    }
  }
  return m;
}

// Identifies a value at its place. The scroll context is included so that a changed surrounding
// makes the site count as new and be checked again.
std::string siteText(const linkSite& s) {
  return s.id + " " + s.key + rawJSON(s.value) + " " + scrollContext(s);
}

// Leaves out the id and the context, so the same value is recognised after it has moved or been
// copied to another node.
std::string valueText(const linkSite& s) { return s.key + rawJSON(s.value); }

// One run of the checks over the sites of the working tree.
class linkChecker {
 public:
  linkChecker(const guardView& run, const screenTable& after) : run_(run), after_(after) {}

  base::Status check(const linkSite& s, bool carried, std::vector<std::string>& warnings) {
    // Only the reactions check takes carried into account; the other keys are judged in full
    // wherever a value turns up.
    if (s.key == "prototype") return checkPrototype(s);
    if (s.key == "scrollPosition") return checkScrollPosition(s);
    if (s.key == "overflow") return checkOverflow(s, warnings);
    if (s.key == "flowStart") return checkFlowStart(s);
    return checkReactions(s, carried, warnings);
  }

 private:
  static base::Status refuse(const linkSite& s, std::string_view message) {
    return base::Fail(fmt::format("{}: {}", q(s.owner), message));
  }

  base::Status checkPrototype(const linkSite& s) {
    auto parsed = schema::ParsePrototype(s.value);
    if (!parsed) return refuse(s, parsed.error().Text());
    // Depth -1 is the mark addPageSite gives to a page or the document. The same key found on a
    // layer comes from visit with depth 0 or more and is refused.
    if (s.depth == -1) return base::Ok();
    return refuse(s,
                  "prototype settings go on a page, like Update(pageId, {prototype: {device: "
                  "\"none\"}}), or on the document when it has no pages");
  }

  base::Status checkFlowStart(const linkSite& s) {
    auto parsed = schema::ParseFlowStart(s.value);
    if (!parsed) return refuse(s, parsed.error().Text());
    // The table holds just the top-level nodes a link can open, so being in it proves the right
    // place. An override is refused first, as its site has no node of its own.
    if (!s.isOverride() && after_.contains(schema::NodeID(s.node))) return base::Ok();
    return refuse(s, "flowStart goes on a top-level frame, where a flow can start");
  }

  base::Status checkReactions(const linkSite& s, bool carried, std::vector<std::string>& warnings) {
    auto parsed = schema::ParseReactions(s.value);
    if (!parsed) {
      // A value that was already in the document and only moved is let through even when it cannot
      // be read, so an old mistake does not block an unrelated run.
      if (carried) return base::Ok();
      return refuse(s, parsed.error().Text());
    }
    bool afterDelay = false;
    for (size_t i = 0; i < parsed->size(); ++i) {
      const schema::Reaction& r = (*parsed)[i];
      if (r.Trigger == "after-delay") {
        if (s.isOverride() || !after_.contains(schema::NodeID(s.node))) {
          return refuse(s, fmt::format("reactions[{}]: after-delay goes on the screen itself (a "
                                       "top-level frame), not on a layer in it",
                                       i));
        }
        // Counts within this one list; a second after-delay entry is refused whatever it does.
        if (afterDelay) {
          return refuse(s, fmt::format("reactions[{}]: a screen has one after-delay; this is a second", i));
        }
        afterDelay = true;
      }
      if (!r.Opens()) continue;
      // An overlay over its own screen is refused. Layers inside a component are spared this and
      // the warning about other pages below.
      if (r.Action == "overlay" && r.Destination == s.screen && !s.inComponent) {
        std::string name = screenName(s.screen);
        return refuse(s, fmt::format("reactions[{}]: an overlay opens another frame over {}, not {} itself",
                                     i, q(name), q(name)));
      }
      auto target = after_.find(r.Destination);
      if (target != after_.end()) {
        // A target on another page is allowed with a warning, whereas a target that is no screen
        // at all is refused below unless the value was carried over.
        if (target->second.page != s.page && !s.inComponent) {
          warnings.push_back(fmt::format(
              "{} links to {} on another page; a prototype only opens frames on its own page",
              q(s.owner), q(target->second.name)));
          run_.linkWarned.insert(r.Destination);
        }
      } else if (!carried) {
        return refuse(s, fmt::format("reactions[{}]: {}", i, badDestination(run_.tree, r.Destination)));
      }
    }
    return base::Ok();
  }

  base::Status checkOverflow(const linkSite& s, std::vector<std::string>& warnings) {
    auto axes = schema::ParseOverflow(s.value);
    if (!axes) return refuse(s, axes.error().Text());
    const std::string type = schema::NodeType(s.layer);
    if (type != "frame") return refuse(s, fmt::format("overflow goes on a frame, not a {}", type));
    // Depth 0 is the screen itself, which may not have the setting; a reusable frame at the same
    // depth may.
    if (!s.isOverride() && s.depth == 0 && !reusable(s.node)) {
      return refuse(s,
                    "overflow goes on a frame inside a screen; a screen taller than its viewport "
                    "scrolls by itself");
    }
    std::vector<std::string_view> axisNames, sizes;
    // Hugging is only a warning, collected per axis. With both axes set and just the width
    // missing, the message names x and asks for a fixed or fill width.
    if (axes->x && hugs(s.layer.Find("width"))) {
      axisNames.push_back("x");
      sizes.push_back("width");
    }
    if (axes->y && hugs(s.layer.Find("height"))) {
      axisNames.push_back("y");
      sizes.push_back("height");
    }
    if (!axisNames.empty()) {
      warnings.push_back(fmt::format("{} hugs its content on {}, so it never scrolls; give it a fixed or fill {}",
                                     q(s.owner), fmt::join(axisNames, " and "), fmt::join(sizes, " and ")));
    }
    return base::Ok();
  }

  base::Status checkScrollPosition(const linkSite& s) {
    auto ok = schema::ParseScrollPosition(s.value);
    if (!ok) return refuse(s, ok.error().Text());
    if (s.isOverride()) {
      // The instance has to be a screen itself, and the path must name a layer directly in it. If
      // the component is a frame, that layer is a direct child of the screen.
      if (s.direct && s.depth == 0) {
        schema::Found comp = run_.tree.Find(schema::ComponentID(s.instance));
        if (comp.ok && schema::NodeType(comp.node) == "frame") return base::Ok();
      }
    } else if (s.depth == 1 && schema::NodeType(s.parent) == "frame") {
      // For a plain layer the same rule reads as depth 1 under a frame.
      return base::Ok();
    }
    return refuse(s,
                  "scrollPosition goes on a direct child of a screen (a top-level frame), which "
                  "stays put while the screen scrolls");
  }

  std::string screenName(const std::string& id) const {
    // Names come from the screen table first, then from any node with that id, and finally the id
    // stands for itself.
    auto it = after_.find(id);
    if (it != after_.end()) return it->second.name;
    schema::Found f = run_.tree.Find(id);
    return f.ok ? nameOrID(f.node) : id;
  }

  const guardView& run_;
  const screenTable& after_;
};

}  // namespace

bool linkTarget(const schema::Document& tree, const json::Value& node) {
  if (reusable(node)) return false;
  if (schema::NodeType(node) == "ref") {
    // An instance counts through its component: it is a target only when that component is found
    // and is a frame. The reusable original is ruled out above.
    std::string comp = schema::ComponentID(node);
    if (comp.empty()) return false;
    schema::Found f = tree.Find(comp);
    return f.ok && schema::NodeType(f.node) == "frame";
  }
  return schema::NodeType(node) == "frame";
}

screenTable screens(const schema::Document& tree) {
  screenTable out;
  auto take = [&](const json::Value& list, const std::string& page) {
    for (const json::Value& child : items(list)) {
      if (child.IsObject() && linkTarget(tree, child)) {
        out[schema::NodeID(child)] = screen{page, nameOrID(child)};
      }
    }
  };
  // In paged mode only the direct children of pages count, so a frame lying beside the pages is no
  // screen. Without pages the top-level nodes are used under the page id "document".
  if (hasPages(tree)) {
    for (const json::Value& page : items(tree.Children())) {
      if (page.IsObject() && schema::NodeType(page) == "page") {
        take(schema::NodeChildren(page), schema::NodeID(page));
      }
    }
  } else {
    take(tree.Children(), "document");
  }
  return out;
}

siteVisitor::siteVisitor(const schema::Document& tree) : tree_(tree), pages_(hasPages(tree)) {
  // Without pages the document root stands in for the page, so its site is added before the walk
  // begins.
  if (!pages_) addPageSite(tree_.Root, "document", "document");
}

void siteVisitor::Enter(const json::Value& node, const json::Value*, int depth) {
  if (!pages_) {
    visit(node, "document", depth);
    return;
  }
  // With pages, only the pages are walked: each gives its own site, then its layers.
  if (depth == 0) {
    // The flag holds for everything entered until the next node at depth 0, which relies on the
    // walk entering a parent before its children.
    skip_ = schema::NodeType(node) != "page";
    if (skip_) return;
    page_ = schema::NodeID(node);
    addPageSite(node, page_, nameOrID(node));
    return;
  }
  // Pages take up depth 0 of the walk, so one is subtracted; depth 0 then means a top-level layer
  // with or without pages.
  if (!skip_) visit(node, page_, depth - 1);
}

void siteVisitor::addPageSite(const json::Value& node, const std::string& id,
                              const std::string& owner) {
  const json::Value* proto = node.Find("prototype");
  if (proto == nullptr || proto->IsNull()) return;
  linkSite s;
  s.id = id;
  s.owner = owner;
  s.page = id;
  s.key = "prototype";
  s.value = *proto;
  s.node = node;
  s.layer = node;
  s.depth = -1;
  out_.push_back(std::move(s));
}

void siteVisitor::visit(const json::Value& node, const std::string& page, int depth) {
  const readMembers m = membersOf(node);
  // The mark is inherited, so each layer below a reusable node counts as inside a component.
  const bool inComponent = (depth > 0 && path_[depth - 1].inComponent) ||
                           (m.reusable != nullptr && m.reusable->IsBool() && m.reusable->AsBool());
  const json::Value* parent = depth > 0 ? path_[depth - 1].node : nullptr;
  // Cuts the path back to this node's ancestors before adding the node. Going from depth 3 to
  // depth 1 shrinks four levels to one, then adds the new one. The levels hold pointers, so a node
  // must stay alive while its descendants are visited.
  path_.resize(depth);
  path_.push_back(level{&node, inComponent});
  if (depth == 0) screen_ = schema::NodeID(node);
  // The id is read on first use, since many nodes have no site and never need it.
  std::optional<std::string> nodeID;
  auto id = [&]() -> const std::string& {
    if (!nodeID) nodeID = schema::NodeID(node);
    return *nodeID;
  };
  for (size_t k = 0; k < siteKeys.size(); ++k) {
    const json::Value* v = m.sites[k];
    if (v == nullptr || v->IsNull()) continue;
    linkSite s;
    s.id = id();
    s.owner = nameOrID(node);
    s.page = page;
    s.screen = screen_;
    s.inComponent = inComponent;
    s.key = std::string(siteKeys[k]);
    s.value = *v;
    s.node = node;
    if (parent != nullptr) s.parent = *parent;
    s.depth = depth;
    // An instance is judged by the layer it resolves to, because its own type is "ref" and says
    // nothing about being a frame.
    s.layer = schema::NodeType(node) == "ref" ? resolved(tree_, id()) : node;
    out_.push_back(std::move(s));
  }
  if (const json::Value* desc = m.descendants; desc != nullptr && desc->IsObject()) {
    for (const auto& [path, override] : desc->Members()) {
      if (!override.IsObject()) continue;
      std::optional<json::Value> layer;
      for (std::string_view key : siteKeys) {
        const json::Value* v = override.Find(key);
        if (v == nullptr || v->IsNull()) continue;
        // Resolved once for all keys of the same override, and not at all when the override has
        // none of them.
        if (!layer) layer = resolved(tree_, id() + "/" + path);
        linkSite s;
        s.id = id() + "/" + path;
        // Reads like "Card/Label"; when the layer cannot be found, the path takes the place of its
        // name.
        s.owner = nameOrID(node) + "/" + (layer->IsObject() ? nameOrID(*layer) : path);
        s.page = page;
        s.screen = screen_;
        s.inComponent = inComponent;
        s.key = std::string(key);
        s.value = *v;
        s.depth = depth;
        s.instance = node;
        s.layer = *layer;
        s.override = override;
        // A path without "/" names a layer directly in the instance; "a/b" reaches deeper and is
        // not direct.
        s.direct = path.find('/') == std::string::npos;
        out_.push_back(std::move(s));
      }
    }
  }
}

std::vector<linkSite> prototypeSites(const schema::Document& tree) {
  siteVisitor sites(tree);
  schema::WalkTree(tree, {&sites});
  return sites.Take();
}

linksBefore snapshotLinks(const schema::Document& tree) {
  return snapshotLinks(tree, prototypeSites(tree));
}

// Lets a caller that already has the sites avoid a second walk. They must come from the same tree,
// because the screens are read from it here.
linksBefore snapshotLinks(const schema::Document& tree, const std::vector<linkSite>& sites) {
  linksBefore out;
  out.screens = screens(tree);
  for (const linkSite& s : sites) {
    out.sites.insert(siteText(s));
    out.values.insert(valueText(s));
  }
  return out;
}

base::Status linkGuard(const guardView& run, const linksBefore& before, linksBefore* seen) {
  return linkGuard(run, before, prototypeSites(run.tree), seen);
}

base::Status linkGuard(const guardView& run, const linksBefore& before,
                       const std::vector<linkSite>& sites, linksBefore* seen) {
  screenTable after = screens(run.tree);
  linkChecker checker(run, after);
  std::vector<std::string> warnings;
  for (const linkSite& s : sites) {
    std::string site = siteText(s);
    std::string value = valueText(s);
    // Copying a reaction list from one node to another gives a new site text but a known value
    // text, so the copy is carried and not known. Both answers are needed before the texts are
    // moved into seen.
    const bool known = before.sites.contains(site);
    const bool carried = !known && before.values.contains(value);
    if (seen) {
      seen->sites.insert(std::move(site));
      seen->values.insert(std::move(value));
    }
    if (!known) {
      // The first refusal ends the run of checks. Warnings gathered so far are then not handed on,
      // and seen is complete only when the result is Ok.
      TRY(checker.check(s, carried, warnings));
      continue;
    }
    if (s.key != "reactions") continue;
    auto parsed = schema::ParseReactions(s.value);
    if (!parsed) continue;
    for (const schema::Reaction& r : *parsed) {
      auto was = before.screens.find(r.Destination);
      // Warns only when the target was a screen before and is none now; a link that already led
      // nowhere stays unmentioned.
      if (was == before.screens.end() || after.contains(r.Destination)) continue;
      warnings.push_back(fmt::format("{} links to {}, which this run removed; the link does nothing now",
                                     q(s.owner), q(was->second.name)));
      run.linkWarned.insert(r.Destination);
    }
  }
  for (std::string& w : warnings) {
    // Adding one at a time also drops repeats within this run, not just those already in the list.
    if (std::ranges::find(run.warnings, w) == run.warnings.end()) run.warnings.push_back(std::move(w));
  }
  if (seen) seen->screens = std::move(after);
  return base::Ok();
}

std::string badDestination(const schema::Document& tree, std::string_view id) {
  schema::Found f = tree.Find(id);
  // The reasons are tried from the most telling to the most general: component, page, nested
  // layer, then wrong type. An empty id and "document" skip them and go on to the search by name.
  if (f.ok && !id.empty() && id != "document") {
    const std::string name = nameOrID(f.node);
    if (reusable(f.node)) {
      return fmt::format("destination {} is a component; link to a frame that uses it", q(name));
    }
    if (schema::IsPage(f.node)) {
      return fmt::format("destination {} is a page; link to a top-level frame on it", q(name));
    }
    bool top = false;
    for (const json::Value& layer : items(tree.CanvasLayers())) {
      if (layer.SameAs(f.node)) top = true;
    }
    if (!top) {
      return fmt::format("destination {} is inside another layer; link to the top-level frame that holds it",
                         q(name));
    }
    return fmt::format("destination {} is a {}; a link opens a top-level frame", q(name),
                       schema::NodeType(f.node));
  }
  // Catches a name used in place of an id. If a screen named "Home" has the id "f1", the message
  // points to "f1".
  for (const json::Value& layer : items(tree.CanvasLayers())) {
    if (layer.IsObject() && schema::NodeName(layer) == id && linkTarget(tree, layer)) {
      return fmt::format("{} is a frame name; use its id {}", q(id), q(schema::NodeID(layer)));
    }
  }
  return fmt::format("destination {} is not a layer in the document; use the id of a top-level frame",
                     q(id));
}

std::string scrollContext(const linkSite& s) {
  if (s.key == "overflow") {
    // If a frame at depth 1 loses its fixed width, the text goes from "1|false|frame|false|false"
    // to "1|false|frame|true|false". The site then counts as new, and the hugging warning can
    // appear though the overflow value is the same.
    return fmt::format("{}|{}|{}|{}|{}", s.depth, s.isOverride(), schema::NodeType(s.layer),
                       hugs(s.layer.Find("width")), hugs(s.layer.Find("height")));
  }
  if (s.key == "scrollPosition") {
    return fmt::format("{}|{}|{}", s.depth, schema::NodeID(s.parent), s.direct);
  }
  return "";
}

std::string rawJSON(const json::Value& v) {
  // Sorted like the compact form, so a value reads the same whether it was built in a run
  // (records keep insertion order) or read back from the file.
  auto text = json::Write(v, {.sortRecords = true});
  // A value that cannot be written is compared as empty text.
  return text ? *text : std::string();
}

}  // namespace vantle::execute
