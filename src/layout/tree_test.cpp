// The layout pass reads the document through its own view of the expanded canvas; these tests
// hold that view to Expand and its instances to schema::ExpandRef, on hand-made edge cases and
// on generated documents that mix every member the layout reads.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "json/write.h"
#include "layout/instances.h"
#include "layout/layout.h"
#include "layout/layout_testing.h"
#include "schema/components.h"
#include "schema/node.h"

namespace vantle::layout {
namespace {

using json::Value;
using fixture::JSON;

// A value that cannot be written turns into a fixed text, so a comparison fails on visible text
// instead of reading an empty result.
std::string TreeJSON(const Value& v) { return json::Write(v).value_or("<unwritable>"); }

// Lays out what Expand shows, as a plain document: nothing left to expand or resolve.
Boxes LayoutOfExpanded(const schema::Document& doc) {
  // The result is changed in place below: copying a Value gives another handle to the same object,
  // so erasing through a copy reaches the layers passed on at the end. The new document holds
  // "children" alone, with no variables or text styles, so a member that Expand left unresolved
  // would show up as a different box.
  Value layers = Expand(doc);
  // Expand keeps what is shown; an instance of a hidden component keeps its "visible" false.
  std::function<void(const Value&)> show = [&](const Value& list) {
    for (const Value& node : list.Items()) {
      Value n = node;
      n.Erase("enabled");
      n.Erase("visible");
      show(n.Get("children"));
    }
  };
  show(layers);
  return ComputeWith(schema::Document(Value::Object({{"children", layers}})));
}

// Equal sizes together with every wanted key being found mean the two hold the same keys, so an
// extra box in got fails the size check even though its key is not named. A missing box is
// reported and the loop goes on, so one run lists all the differences.
void ExpectSameBoxes(const Boxes& got, const Boxes& want) {
  EXPECT_EQ(got.size(), want.size());
  for (const auto& [id, box] : want) {
    auto it = got.find(id);
    if (it == got.end()) {
      ADD_FAILURE() << "no box for " << id;
      continue;
    }
    EXPECT_EQ(it->second, box) << id;
  }
}

// Every instance in the tree, components' own included, expands as schema::ExpandRef has it.
void ExpectExpansionsMatch(const schema::Document& doc) {
  // One Instances object serves the whole walk, so whatever it keeps between lookups is tested
  // along with the lookups themselves.
  detail::Instances instances(doc);
  auto visited = doc.Visit([&](Value node, Value, int, int) -> base::Status {
    // Nodes that are not instances return Ok to keep the walk going; the last check below fails if
    // the walk stopped with an error.
    if (!schema::RefNode(node)) return base::Ok();
    auto want = schema::ExpandRef(doc, node, "path/of/it");
    EXPECT_TRUE(want.has_value());
    if (want) {
      // Both sides get the same path argument, and they are compared as written JSON, so a
      // difference anywhere in the expanded subtree counts.
      EXPECT_EQ(TreeJSON(instances.Expand(node, "path/of/it")), TreeJSON(*want));
    }
    return base::Ok();
  });
  EXPECT_TRUE(visited.has_value());
}

// Two components share the id "c", one of them inside a hidden frame, and "v1" sits in a component
// set. The remaining refs are the awkward ones: "document", an empty string, an id that no node
// has, and an instance that names itself.
TEST(Instances, FindComponentsWhereFindDoes) {
  const schema::Document doc = fixture::Doc(R"([
      {"id":"i1","type":"ref","ref":"c","properties":{"Label":"Buy"}},
      {"id":"hidden","type":"frame","visible":false,"children":[
        {"id":"c","type":"frame","children":[{"id":"t","type":"text","content":"first","bind":{"content":"Label"}}]}]},
      {"id":"set","type":"frame","componentSet":true,
       "properties":{"Label":{"type":"text","default":"Set default"}},"children":[
        {"id":"v1","type":"frame","children":[{"id":"t1","type":"text","bind":{"content":"Label"}}]}]},
      {"id":"c","type":"frame","children":[{"id":"t2","type":"text","content":"second"}]},
      {"id":"i2","type":"ref","ref":"v1"},
      {"id":"i3","type":"ref","ref":"document"},
      {"id":"i4","type":"ref","ref":""},
      {"id":"i5","type":"ref","ref":"nowhere"},
      {"id":"i6","type":"ref","ref":"i6"}])");
  ExpectExpansionsMatch(doc);
  // The first "c" in the tree's order is the hidden one, and instances show it all the same.
  const Boxes boxes = ComputeWith(doc);
  EXPECT_TRUE(boxes.contains("i1/t"));
  EXPECT_FALSE(boxes.contains("i1/t2"));
  // The component's own text stays hidden with its frame, so "t" has a box only under the
  // instance's key, "i1/t".
  EXPECT_FALSE(boxes.contains("t"));
  // The variant takes its set's defaults: "Set default" is 11 characters of 9.6 px.
  EXPECT_DOUBLE_EQ(boxes.at("i2/t1").W, 11 * 0.6 * 16);
  ExpectSameBoxes(boxes, LayoutOfExpanded(doc));
}

// Here the parent that supplies the property defaults is the document root itself, so the lookup
// has to consider the root as a set and not just the nodes below it.
TEST(Instances, ComponentUnderARootThatIsASet) {
  json::Value root = JSON(R"({"componentSet":true,
      "properties":{"Label":{"type":"text","default":"Root"}},
      "children":[{"id":"c","type":"frame","children":[{"id":"t","type":"text","bind":{"content":"Label"}}]},
                  {"id":"i","type":"ref","ref":"c"}]})");
  const schema::Document doc(root);
  ExpectExpansionsMatch(doc);
  ExpectSameBoxes(ComputeWith(doc), LayoutOfExpanded(doc));
}

TEST(Instances, ManyComponentsSwitchToAnIndex) {
  // More components than the scans made before an index is built.
  Value kids = Value::Array();
  // Each component differs in padding and in the width of its rectangle, so an instance that
  // resolves to the wrong one gets a wrong box.
  for (int i = 0; i < 40; i++) {
    kids.Push(JSON(fmt::format(R"({{"id":"c{}","type":"frame","padding":{},"children":[
        {{"id":"r","type":"rectangle","width":{},"height":5}}]}})",
                               i, i, i + 1)));
  }
  // Instances name the components in reverse order, so the first lookup is for the last component
  // made.
  for (int i = 0; i < 40; i++) {
    kids.Push(JSON(fmt::format(R"({{"id":"i{}","type":"ref","ref":"c{}"}})", i, 39 - i)));
  }
  const schema::Document doc(Value::Object({{"children", kids}}));
  ExpectExpansionsMatch(doc);
  const Boxes boxes = ComputeWith(doc);
  // "i0" refers to "c39", whose rectangle is 39 + 1 = 40 wide; "i39" refers to "c0", whose
  // rectangle is 0 + 1 = 1 wide.
  EXPECT_EQ(boxes.at("i0/r").W, 40);
  EXPECT_EQ(boxes.at("i39/r").W, 1);
  ExpectSameBoxes(boxes, LayoutOfExpanded(doc));
}

// Random documents over the members the layout reads, with variables, text styles, pages,
// hidden layers, components with properties and overrides, nested and self-containing.
class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  schema::Document Document() {
    Value root = Value::Object();
    // About a third of the documents define no variables or text styles, while their nodes still
    // use "$w", "h1" and the like, so unresolved references are covered too.
    const bool resolve = Pick(3) != 0;
    if (resolve) {
      root.Set("variables", JSON(R"({
          "w":{"type":"number","value":120},"p":{"type":"number","value":[
            {"value":6,"theme":{"mode":"light"}},{"value":30,"theme":{"mode":"dark"}}]},
          "gap":{"type":"number","value":7},"fs":{"type":"number","value":22},
          "x":{"type":"number","value":15},"label":{"type":"string","value":"From a variable"},
          "kind":{"type":"string","value":"vertical"},"id":{"type":"string","value":"renamed"}})"));
      root.Set("textStyles", JSON(R"({"h1":{"fontSize":28,"lineHeight":1.25,"fontWeight":700},
          "sm":{"fontSize":"$fs","lineHeight":18}})"));
    }
    Value top = Value::Array();
    const bool pages = Pick(2) == 0;
    // A document has either two pages of four layers each or four layers directly under the root.
    for (int p = 0; p < (pages ? 2 : 1); p++) {
      Value layers = Value::Array();
      for (int i = 0; i < 4; i++) layers.Push(Node(0));
      if (pages) {
        top.Push(Value::Object({{"id", Id()}, {"type", "page"}, {"children", layers}}));
      } else {
        top = layers;
      }
    }
    if (pages && Pick(2) == 0) top.Push(Node(0));  // a stray layer beside the pages
    // The tree is attached before the instances are added. That works because containers_ holds
    // handles to the same nodes, so a push into a parent's children shows up in root.
    root.Set("children", top);
    // Instances of the frames made so far, dropped into random containers.
    for (int i = 0; i < 6 && !frames_.empty(); i++) {
      Value ref = Instance();
      if (containers_.empty()) continue;
      Value parent = containers_[Pick(containers_.size())];
      Value kids = parent.Get("children");
      if (kids.IsArray()) kids.Push(ref);
    }
    return schema::Document(root);
  }

 private:
  // The modulo needs n above zero, so callers that pass a container's size check first that it is
  // not empty. Results run from 0 to n - 1, and the sequence follows from the seed, so a failing
  // seed can be run again.
  size_t Pick(size_t n) { return static_cast<size_t>(rng_() % n); }
  std::string Id() { return "n" + std::to_string(next_++); }

  // Of nine draws, three give keywords, one a variable, one a negative number and two a number
  // from 10 to 209. The last two give null, which Maybe turns into an absent member.
  Value Size() {
    switch (Pick(9)) {
      case 0:
        return "fill";
      case 1:
        return "fill_container";
      case 2:
        return "hug";
      case 3:
        return "$w";
      case 4:
        return -5;
      case 5:
      case 6:
        return static_cast<double>(10 + Pick(200));
      default:
        return Value();
    }
  }

  // Taking n by value still changes the caller's node, since the copy refers to the same object.
  void Maybe(Value n, const char* key, Value v) {
    if (!v.IsNull()) n.Set(key, v);
  }

  // Members shared by every generated node, instances included, so a ref can carry its own size,
  // position or hidden state.
  Value Common(const char* type) {
    Value n = Value::Object({{"id", Id()}, {"type", type}});
    Maybe(n, "width", Size());
    Maybe(n, "height", Size());
    if (Pick(2) == 0)
      n.Set("x", Pick(5) == 0 ? Value("$x") : Value(static_cast<double>(Pick(300))));
    if (Pick(2) == 0) n.Set("y", static_cast<double>(Pick(300)));
    if (Pick(8) == 0) n.Set("layoutPosition", "absolute");
    // Three of the fourteen draws set a visibility member, one of them with a string where a
    // boolean is expected; the other eleven leave the node as it is.
    switch (Pick(14)) {
      case 0:
        n.Set("visible", false);
        break;
      case 1:
        n.Set("enabled", false);
        break;
      case 2:
        n.Set("enabled", "no");
        break;
      default:
        break;
    }
    return n;
  }

  // Makes a text node. Inside the class this name hides the free function that writes a value as
  // JSON.
  Value TreeJSON() {
    static const char* kTexts[] = {"",
                                   "Hi",
                                   "Hello world",
                                   "A longer line of text to wrap",
                                   "two\nparagraphs",
                                   "$label",
                                   "今日のおすすめ"};
    Value n = Common("text");
    n.Set("content", kTexts[Pick(7)]);
    if (Pick(2) == 0)
      n.Set("fontSize", Pick(4) == 0 ? Value("$fs") : Value(static_cast<double>(8 + Pick(20))));
    if (Pick(3) == 0) n.Set("lineHeight", Pick(2) == 0 ? 1.5 : 20.0);
    if (Pick(3) == 0) n.Set("textStyle", Pick(2) == 0 ? "h1" : "sm");
    // This comes last so that the null replaces a font size set above, leaving the member present
    // but null.
    if (Pick(6) == 0) n.Set("fontSize", Value());  // null: the style's size applies
    return n;
  }

  Value Leaf() {
    switch (Pick(6)) {
      case 0:
      case 1:
        return TreeJSON();
      case 2: {
        Value n = Common("icon");
        if (Pick(2) == 0) n.Set("size", static_cast<double>(Pick(40)));
        return n;
      }
      case 3:
        return Common("browser");
      case 4:
        return Common("note");
      default:
        return Common(Pick(2) == 0 ? "rectangle" : "ellipse");
    }
  }

  Value Node(int depth) {
    // The depth limit ends the recursion: containers occur at depths 0 to 3, and anything at depth
    // 4 is a leaf. A third of the shallower nodes are leaves as well.
    if (depth >= 4 || Pick(3) == 0) return Leaf();
    Value n = Common(Pick(4) == 0 ? "group" : "frame");
    static const char* kLayouts[] = {"horizontal", "vertical", "none", "", "$kind"};
    if (Pick(3) != 0) n.Set("layout", kLayouts[Pick(5)]);
    switch (Pick(6)) {
      case 0:
        n.Set("padding", static_cast<double>(Pick(20)));
        break;
      case 1:
        n.Set("padding", Value::Array({4, 8}));
        break;
      case 2:
        n.Set("padding", Value::Array({"$p", 2, 3}));
        break;
      case 3:
        n.Set("padding", "$p");
        break;
      case 4:
        // Five entries, like the three above, are a length that does not match the usual one, two
        // or four sides, so both readers must treat odd lengths alike.
        n.Set("padding", Value::Array({1, 2, 3, 4, 5}));
        break;
      default:
        break;
    }
    if (Pick(2) == 0)
      n.Set("gap", Pick(3) == 0 ? Value("$gap") : Value(static_cast<double>(Pick(16))));
    static const char* kJustify[] = {
        "start", "end", "center", "space-between", "space_around", "space-around", "space_between"};
    static const char* kAlign[] = {"start", "end", "center", "stretch"};
    if (Pick(2) == 0) n.Set("justifyContent", kJustify[Pick(7)]);
    if (Pick(2) == 0) n.Set("alignItems", kAlign[Pick(4)]);
    // Several containers can end up with this same id, both as stored and once resolved, so keys
    // may collide. The tests that lay layers out alone count the uses of a key for that reason.
    if (Pick(10) == 0) n.Set("id", "$id");
    Value kids = Value::Array();
    const size_t count = Pick(5);
    for (size_t i = 0; i < count; i++) kids.Push(Node(depth + 1));
    if (Pick(10) == 0) kids.Push(7);  // not a node
    n.Set("children", kids);
    // Children were generated first, so they stand before their parent in this list.
    containers_.push_back(n);
    if (NodeTypeOf(n) == "frame") {
      frames_.push_back(n);
      if (Pick(3) == 0) {
        // Setting this after the frame was stored in frames_ still reaches the stored entry, which
        // is the same object.
        n.Set("properties", JSON(R"({"Show":{"type":"boolean","default":true},
                                     "Label":{"type":"text","default":"Default"}})"));
        for (const Value& kid : kids.Items()) {
          Value k = kid;
          if (k.Get("type").AsString() == "text") k.Set("bind", JSON(R"({"content":"Label"})"));
          // A second bind replaces the first, so a text kid drawn here follows "Show" and no
          // longer takes its content from "Label".
          if (Pick(3) == 0) k.Set("bind", JSON(R"({"visible":"Show"})"));
        }
      }
    }
    return n;
  }

  static std::string NodeTypeOf(const Value& n) { return n.Get("type").AsString(); }

  Value Instance() {
    const Value component = frames_[Pick(frames_.size())];
    Value ref = Common("ref");
    // One instance in ten refers to an id that is never generated, since Id gives only "n"
    // followed by a number.
    ref.Set("ref", Pick(10) == 0 ? Value("missing") : component.Get("id"));
    // The overrides do not depend on what the component declares: they may name properties it
    // lacks, and the second form gives the text property "Label" a number.
    if (Pick(2) == 0)
      ref.Set("properties",
              Pick(2) == 0 ? JSON(R"({"Label":"Override","Show":false})") : JSON(R"({"Label":5})"));
    const Value kids = component.Get("children");
    // The size check keeps Pick from being called with zero.
    if (kids.Size() > 0 && Pick(2) == 0) {
      const Value target = kids.At(Pick(kids.Size()));
      // A kid can be the bare number that Node sometimes adds, which has no id to key an override
      // by.
      if (target.IsObject()) {
        Value descendants = Value::Object();
        // One override changes members only, the other also gives a new type, so a text or frame
        // kid can become a rectangle.
        descendants.Set(target.Get("id").AsString(),
                        Pick(2) == 0 ? JSON(R"({"width":33,"padding":3})")
                                     : JSON(R"({"type":"rectangle","width":44,"height":11})"));
        ref.Set("descendants", descendants);
      }
    }
    return ref;
  }

  std::mt19937_64 rng_;
  int next_ = 0;
  std::vector<Value> frames_;
  std::vector<Value> containers_;
};

TEST(GeneratedDocuments, LayoutMatchesTheExpandedCanvas) {
  for (uint64_t seed = 1; seed <= 300; seed++) {
    SCOPED_TRACE(seed);
    schema::Document doc = Generator(seed).Document();
    ExpectExpansionsMatch(doc);
    const Boxes boxes = ComputeWith(doc);
    ExpectSameBoxes(boxes, LayoutOfExpanded(doc));
    // Stops at the first failing document and prints it whole; the trace above adds its seed to
    // each message.
    if (HasFailure()) {
      ADD_FAILURE() << TreeJSON(doc.Root);
      break;
    }
  }
}

// A top-level layer laid out on its own gets the box the whole layout gives it, unless another
// node is laid out under the same key; a hidden one gets none.
TEST(GeneratedDocuments, TopLevelLayersAloneMatchTheWholeLayout) {
  for (uint64_t seed = 1; seed <= 300; seed++) {
    SCOPED_TRACE(seed);
    schema::Document doc = Generator(seed).Document();
    std::map<std::string, int> uses;  // every stored id, "$" ones as they are
    (void)doc.Visit([&](Value node, Value, int, int) -> base::Status {
      uses[schema::NodeID(node)]++;
      return base::Ok();
    });
    std::vector<Value> tops;
    const Value top = doc.Children();
    // Pages are replaced by their layers, and a stray layer keeps its place, so tops lists the
    // top-level layers in document order.
    for (const Value& entry : top.Items()) {
      if (!schema::IsPage(entry)) {
        tops.push_back(entry);
        continue;
      }
      const Value layers = schema::NodeChildren(entry);
      tops.insert(tops.end(), layers.Items().begin(), layers.Items().end());
    }
    const Boxes whole = ComputeWith(doc);
    const Boxes alone = TopBoxesWith(doc, tops);
    size_t compared = 0;
    for (const Value& layer : tops) {
      const std::string id = schema::NodeID(layer);
      // Only ids that are their own key and belong to one node can be compared: a "$" id is stored
      // under its resolved name, and a repeated id leaves open which node's box the whole layout
      // kept.
      if (id.empty() || id.starts_with('$') || uses[id] != 1) continue;
      compared++;
      auto w = whole.find(id);
      auto a = alone.find(id);
      // Both layouts must agree on whether the layer has a box at all. Once they do, finding it in
      // alone is enough to read w as well.
      ASSERT_EQ(a != alone.end(), w != whole.end()) << id;
      if (a != alone.end()) {
        EXPECT_EQ(a->second, w->second) << id;
      }
    }
    // Guards against a document in which every layer was skipped, which would pass without
    // comparing anything.
    EXPECT_GT(compared, 0u);
    if (HasFailure()) {
      ADD_FAILURE() << TreeJSON(doc.Root);
      break;
    }
  }
}

// Laying layers out whole: all of them in document order is the whole layout, and each one
// alone gives every node inside it the box the whole layout gives, unless another node is laid
// out under the same key. Their expansions are Expand's entries.
TEST(GeneratedDocuments, LayersLaidOutWholeMatchTheWholeLayout) {
  for (uint64_t seed = 1; seed <= 300; seed++) {
    SCOPED_TRACE(seed);
    schema::Document doc = Generator(seed).Document();
    std::vector<Value> tops;
    const Value top = doc.Children();
    for (const Value& entry : top.Items()) {
      if (!schema::IsPage(entry)) {
        tops.push_back(entry);
        continue;
      }
      const Value layers = schema::NodeChildren(entry);
      tops.insert(tops.end(), layers.Items().begin(), layers.Items().end());
    }
    const Boxes whole = ComputeWith(doc);
    ExpectSameBoxes(LayerBoxesWith(doc, tops), whole);
    EXPECT_EQ(TreeJSON(ExpandLayers(doc, tops)), TreeJSON(Expand(doc)));

    // Each layer alone: compared where its keys are used once by all the layers together.
    std::map<std::string, int> uses;
    std::vector<Boxes> alone;
    for (const Value& layer : tops) {
      alone.push_back(LayerBoxesWith(doc, {layer}));
      // A layer's boxes hold each key once, so a count above one means that several layers
      // produced the same key.
      for (const auto& entry : alone.back()) uses[entry.first]++;
    }
    const Value expanded = Expand(doc);
    size_t compared = 0;
    size_t shown = 0;
    // The index shown moves only past layers that expand to something. With three layers and the
    // second hidden, layers 0 and 2 are matched with expanded entries 0 and 1.
    for (size_t i = 0; i < tops.size(); i++) {
      for (const auto& [key, box] : alone[i]) {
        if (uses[key] != 1) continue;
        compared++;
        auto w = whole.find(key);
        ASSERT_NE(w, whole.end()) << key;
        EXPECT_EQ(box, w->second) << key;
      }
      const Value one = ExpandLayers(doc, {tops[i]});
      if (one.Size() == 0) continue;  // hidden
      // Keeps the read of expanded below in range if more layers expand alone than together.
      ASSERT_LT(shown, expanded.Size());
      EXPECT_EQ(TreeJSON(one.At(0)), TreeJSON(expanded.At(shown++)));
    }
    // Every entry must have been claimed by a layer, so an extra one in the full expansion fails
    // here.
    EXPECT_EQ(shown, expanded.Size());
    EXPECT_GT(compared, 0u);
    if (HasFailure()) {
      ADD_FAILURE() << TreeJSON(doc.Root);
      break;
    }
  }
}

}  // namespace
}  // namespace vantle::layout
