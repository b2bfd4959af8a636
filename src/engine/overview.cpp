// The document overview: the compact description of one page that agents read before they
// change it. Read-only: it works on a copy of the tree.
#include <fmt/format.h>

#include "doc/actor.h"
#include "doc/pending.h"
#include "engine/engine.h"
#include "layout/layout.h"
#include "trace/find.h"
#include "schema/node.h"

namespace vantle::engine {
namespace {

// Builds one JSON description of a page from the document tree, the engine's clients and its
// renderer. AppState looks up the calling actor's page and passes it to AppStateOn, which computes
// the boxes, walks the page's layers once for both the child list and the type counts, and adds
// the rest through the helpers. Problems found by validation are reported inside the result; only
// a tree that cannot be read makes the call fail.
constexpr std::string_view kDocsHint = "Call read_skill with the vantle skill before using execute.";

// The box is left out when the layout holds no entry for the layer's id, so a reader has to allow
// for a record without one.
json::Value childRecord(const json::Value& layer, const layout::Boxes& boxes) {
  json::Value rec = json::Value::Record({
      {"id", schema::StringMember(layer, "id")},
      {"name", schema::StringMember(layer, "name")},
      {"type", schema::StringMember(layer, "type")},
  });
  if (auto box = boxes.find(schema::StringMember(layer, "id")); box != boxes.end()) {
    rec.Set("box", json::Value::Record({{"x", box->second.X},
                                        {"y", box->second.Y},
                                        {"width", box->second.W},
                                        {"height", box->second.H}}));
  }
  // Only a real boolean true sets the flag: a false or the string "true" leaves the member out.
  const json::Value* placeholder = layer.Find("placeholder");
  if (placeholder != nullptr && placeholder->IsBool() && placeholder->AsBool()) {
    rec.Set("placeholder", true);
  }
  return rec;
}

json::Value textList(const std::vector<std::string>& items) {
  json::Value list = json::Value::Array();
  for (const std::string& s : items) list.Push(s);
  return list;
}

}  // namespace

// Only top-level nodes of type page are listed. The frames number is the size of a page's children
// array whatever its entries are, so two frames, a text and a bare string give 4; a missing or
// non-array children gives 0.
json::Value pagesOf(const schema::Document& tree) {
  json::Value pages = json::Value::Array();
  const json::Value children = tree.Children();
  for (const json::Value& node : children.Items()) {
    if (!node.IsObject() || schema::StringMember(node, "type") != "page") continue;
    const json::Value* kids = node.Find("children");
    pages.Push(json::Value::Record({
        {"id", schema::StringMember(node, "id")},
        {"name", schema::StringMember(node, "name")},
        {"frames", kids != nullptr && kids->IsArray() ? kids->Size() : size_t{0}},
    }));
  }
  // A tree without page nodes is reported as a single page whose frames are the top-level
  // children, so the list is never empty.
  if (pages.Size() == 0) {
    pages.Push(json::Value::Record(
        {{"id", "document"}, {"name", "Page 1"}, {"frames", children.Size()}}));
  }
  return pages;
}

std::vector<std::string> skillNames(const std::vector<skills::Skill>& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const skills::Skill& s : list) out.push_back(fmt::format("{} ({})", s.name, s.source));
  return out;
}

// Each flag tells only that a key or path is set, not that the provider answers. The values
// themselves stay out of the result.
json::Value Engine::providerFlags() const {
  const providers::Clients c = generate_->Clients();
  return json::Value::Object({
      {"anthropic", !c.AnthropicKey.empty()},
      {"claude", !c.ClaudePath.empty()},
      {"codex", !c.CodexPath.empty()},
      {"gemini", !c.GeminiKey.empty()},
      {"openai", !c.OpenAIKey.empty()},
      {"openrouter", !c.OpenRouterKey.empty()},
      {"recraft", !c.RecraftKey.empty()},
      {"unsplash", !c.UnsplashKey.empty()},
  });
}

// An engine without a renderer object reports a fixed error; one whose renderer is unavailable
// reports that renderer's own error, if it has one.
json::Value Engine::rendererState() const {
  if (!render_) {
    return json::Value::Record({{"available", false}, {"error", render::ErrUnavailable.Text()}});
  }
  // Read once, so that the available member and the choice to add an error below rest on the same
  // answer.
  const bool available = render_->Available();
  json::Value state = json::Value::Record({{"available", available}});
  if (auto err = render_->Err(); !available && !err) state.Set("error", err.error().Text());
  return state;
}

base::Result<json::Value> Engine::AppState(const base::Context& ctx, doc::Document& d) {
  return AppStateOn(ctx, d, d.PageFor(doc::ActorFrom(ctx)));
}

base::Result<json::Value> Engine::AppStateOn(const base::Context&, doc::Document& d,
                                             std::string_view page) {
  const schema::Document tree = TRY(d.Tree());
  // The requested page may be unknown or empty; everything below uses the id resolved here.
  const std::string pageID = tree.ActivePage(page);

  // Boxes measured by the browser while it is available, else by the estimator.
  const layout::Measurer* measurer = nullptr;
  if (render_ && render_->Available()) measurer = render_.get();
  const layout::Boxes boxes = layout::ComputeWith(tree, measurer);

  json::Value children;  // null for a page without layers
  json::Value counts = json::Value::Object();
  const json::Value canvas = tree.Canvas(pageID);
  for (const json::Value& layer : canvas.Items()) {
    if (!layer.IsObject()) continue;
    const std::string& type = schema::StringMember(layer, "type");
    const json::Value* seen = counts.Find(type);
    // A type seen for the first time starts from 0, so the layers frame, text, frame end as frame
    // 2 and text 1.
    counts.Set(type, (seen != nullptr ? seen->AsNumber() : 0) + 1);
    // The array is made at the first object entry, so a page holding only other values stays null
    // as well.
    if (children.IsNull()) children = json::Value::Array();
    children.Push(childRecord(layer, boxes));
  }

  const doc::DocInfo info = d.Info();
  json::Value pendings = json::Value::Array();
  if (doc::PendingTable* table = doc::PendingsOf(d)) {
    for (const doc::Pending& p : table->Pendings()) pendings.Push(p.ToJSON());
  }

  const providers::Clients clients = generate_->Clients();
  std::string vectorizer = "none";
  // A Recraft key wins without any search for a tracing program; the search runs only when the key
  // is empty.
  if (!clients.RecraftKey.empty()) {
    vectorizer = "recraft";
  } else if (auto tracer = trace::Find()) {
    vectorizer = tracer->Name;
  }

  json::Value out = json::Value::Object({
      {"name", info.Name},
      {"path", d.Path()},
      {"revision", d.Revision()},
      {"children", children},
      {"pages", pagesOf(tree)},
      {"page", pageID},
      {"pendings", pendings},
      {"providers", providerFlags()},
      {"skills", textList(skillNames(skills_->List()))},
      {"docs", kDocsHint},
      {"vectorizer", vectorizer},
      {"renderer", rendererState()},
      {"counts", counts},
  });
  // The member exists only when validation found something, so readers can test for its presence.
  if (auto problems = tree.Validate(); !problems.empty()) out.Set("problems", textList(problems));
  return out;
}

}  // namespace vantle::engine
