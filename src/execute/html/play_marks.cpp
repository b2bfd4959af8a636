// The play-mode marks of the HTML writer: which written frames scroll and which layers of a
// screen stay put, and the style sheet that makes them do so in the prototype player.
#include <string>

#include <fmt/format.h>

#include "execute/html/html_writer.h"
#include "execute/paint/markup.h"
#include "execute/paint/node_facts.h"
#include "execute/proto/scroll.h"
#include "schema/node.h"

namespace vantle::execute {
namespace {

// The rules that turn the preview's marks into scrolling and pinning. They apply only while
// the page's html element carries the class "play", which the prototype player sets; the plain
// canvas preview shows the same page without it.
constexpr std::string_view playSheet =
    "html.play{overflow-x:hidden;overflow-y:auto}"
    "html.play body{overflow:visible}"
    "html.play [data-scroll=x]{overflow-x:auto!important;overflow-y:hidden!important}"
    "html.play [data-scroll=y]{overflow-x:hidden!important;overflow-y:auto!important}"
    "html.play [data-scroll=both]{overflow:auto!important}"
    "html.play [data-fixed]{position:var(--fixed-pos)!important;z-index:1}"
    "html.play [data-fixed=top]{top:var(--fixed-top)!important;bottom:auto!important}"
    "html.play [data-fixed=bottom]{top:auto!important;bottom:var(--fixed-bottom)!important}";
static_assert(playSheet.size() == 524);

layout::Box boxOf(const layout::Boxes& boxes, const json::Value& node) {
  auto it = boxes.find(schema::NodeID(node));
  return it == boxes.end() ? layout::Box{} : it->second;
}

}  // namespace

htmlWriter::marks htmlWriter::scrollMarks(const json::Value& node,
                                           const json::Value& parent) const {
  // A frame that scrolls is never pinned as well: it moves with its own content instead.
  if (auto it = scrolls.find(schema::NodeID(node)); it != scrolls.end()) {
    const axes& a = it->second;
    return {fmt::format(" data-scroll=\"{}\"", a.x && a.y ? "both" : a.x ? "x" : "y"), {}};
  }
  // Only a direct child of the screen being written can stay put while the screen scrolls.
  if (!parent.IsObject() || schema::NodeID(parent) != schema::NodeID(root) ||
      schema::NodeType(root) != "frame" ||
      schema::StringMember(node, "scrollPosition") != "fixed") {
    return {};
  }
  const layout::Box box = boxOf(boxes, node);
  const layout::Box screen = boxOf(boxes, root);
  // In a row or column the layer keeps its place in the flow and sticks once it reaches its
  // edge; taken out of the flow (or in a screen without auto layout) it is pinned outright.
  const bool sticky =
      isFlexNode(parent) && schema::StringMember(node, "layoutPosition") != "absolute";
  const std::string_view side = fixedSide(node, box, screen);
  decl offset = side == "top"
                    ? decl{"--fixed-top", px(box.Y - screen.Y)}
                    : decl{"--fixed-bottom", px(screen.Y + screen.H - box.Y - box.H)};
  return {fmt::format(" data-fixed=\"{}\"", side),
          {{"--fixed-pos", sticky ? "sticky" : "fixed"}, std::move(offset)}};
}

std::string htmlWriter::playStyle() const {
  std::string sheet(playSheet);
  const json::Value* clip = root.Find("clip");
  if (clip != nullptr && clip->IsBool() && clip->AsBool() && !rootID.empty()) {
    sheet += "html.play #" + rootID + "{overflow:clip!important}";
  }
  return sheet;
}

}  // namespace vantle::execute
