/*
 * Settles the page first and its colour second, so a layer on a page that isn't active gets its
 * own page's background.
 */
#include "execute/paint/canvas_color.h"

namespace vantle::execute {

std::string canvasColor(const schema::Document& tree, std::string_view page, std::string_view id) {
  std::string shown = tree.ActivePage(page);
  if (id != "document") {
    if (std::string holder = tree.PageOf(id); !holder.empty()) shown = std::move(holder);
  }
  if (std::string bg = tree.PageBackground(shown); !bg.empty()) return bg;
  return std::string(defaultCanvasColor);
}

}  // namespace vantle::execute
