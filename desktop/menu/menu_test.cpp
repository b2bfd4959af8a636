/*
 * Runs set_editor_menus on an empty list and on lists of fake items whose callbacks record their
 * calls, to pin down the order of the calls and what a failure leaves behind.
 */
#include "desktop/menu/menu.h"

#include <map>

#include <gtest/gtest.h>

namespace vantle::desktop::menu {
namespace {

TEST(MenuTest, AnEmptyListSucceedsBothWays) {
  EditorItems none;
  EXPECT_TRUE(set_editor_menus(none, true).has_value());
  EXPECT_TRUE(set_editor_menus(none, false).has_value());
}

TEST(MenuTest, ItemsAreSetInOrderUntilOneFails) {
  std::map<std::string, bool> state = {{"save", false}, {"export", false}, {"close", false}};
  std::vector<std::string> order;
  auto item = [&](std::string id, bool fails) {
    // id and fails are copied because they are parameters of the outer lambda and gone by the time
    // the callback runs. The id is logged before the failure, so order shows the failing item too.
    return EditorItem{id, [&, id, fails](bool on) -> base::Status {
                        order.push_back(id);
                        if (fails) return base::Fail("menu item " + id + " is gone");
                        state[id] = on;
                        return {};
                      }};
  };
  EditorItems ok{{item("save", false), item("export", false), item("close", false)}};
  EXPECT_TRUE(set_editor_menus(ok, true).has_value());
  EXPECT_EQ(order, (std::vector<std::string>{"save", "export", "close"}));
  EXPECT_TRUE(state["save"] && state["export"] && state["close"]);

  // Only order is reset. state still holds true for all three items, which lets the last checks
  // tell an item that was switched off from one never reached.
  order.clear();
  EditorItems broken{{item("save", false), item("export", true), item("close", false)}};
  auto st = set_editor_menus(broken, false);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Text(), "menu item export is gone");
  EXPECT_EQ(order, (std::vector<std::string>{"save", "export"}));
  EXPECT_FALSE(state["save"]);
  EXPECT_TRUE(state["close"]);  // after the failure: unchanged
}

}  // namespace
}  // namespace vantle::desktop::menu
