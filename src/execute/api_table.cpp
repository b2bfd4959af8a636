// The design API, in the order every run defines it on its interpreter after the globals
// document and currentPage. Each group of functions adds its entries here.
#include "execute/bake_api.h"
#include "execute/canvas_api.h"
#include "execute/export_api.h"
#include "execute/generate_api.h"
#include "execute/get_api.h"
#include "execute/import_api.h"
#include "execute/import_image_api.h"
#include "execute/insert_api.h"
#include "execute/pages_api.h"
#include "execute/runtime.h"
#include "execute/svg_api.h"
#include "execute/update_api.h"
#include "execute/variables_api.h"

namespace vantle::execute {

const std::vector<apiFunction>& designAPI() {
  static const std::vector<apiFunction> table = [] {
    std::vector<apiFunction> all;
    auto add = [&all](std::vector<apiFunction> group) {
      for (apiFunction& fn : group) all.push_back(std::move(fn));
    };
    add(pagesAPI());
    add(insertAPI());
    add(updateAPI());
    add(readingAPI());
    add(variablesAPI());
    add(canvasAPI());
    add(generateAPI());
    add(svgAPI());
    add(bakeAPI());
    add(imageImportAPI());
    add(htmlImportAPI());
    add(exportAPI());
    return all;
  }();
  return table;
}

}  // namespace vantle::execute
