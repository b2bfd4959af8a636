/*
 * Turns a laid-out box into a four-member JSON record.
 */
#include "layout/box.h"

namespace vantle::layout {

json::Value BoxJSON(const Box& b) {
  return json::Value::Record({{"X", b.X}, {"Y", b.Y}, {"W", b.W}, {"H", b.H}});
}

}  // namespace vantle::layout
