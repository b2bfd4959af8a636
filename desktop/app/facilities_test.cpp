/*
 * Checks how a call from the page finds its facility by name, and how JSON arguments become typed
 * values or an exact refusal text. A small helper builds calls from a name and a JSON literal. One
 * test sends such calls through a registry that holds a single handler, while the others hand them
 * straight to the argument readers. Refusals are compared as whole strings, so a change of wording
 * in the readers or in the shared argument code beneath them fails here.
 */
#include "desktop/app/facilities.h"

#include <gtest/gtest.h>

#include "desktop/app/facility_args.h"
#include "json/parse.h"
#include "json/write.h"

namespace vantle::desktop::app {
namespace {

commands::Call call(std::string name, std::string args) {
  return commands::Call{std::move(name), json::Parse(args).value()};
}

TEST(FacilitiesTest, NamesMatchExactlyAndOthersAreRefusedLikeCommands) {
  Facilities f;
  int ran = 0;
  f.Add("window:minimize", [&](const commands::Call&, commands::Answer a) {
    ++ran;
    a(json::Value());
  });
  // Only the first name equals the registered one; the rest differ by case, by a trailing space,
  // by stopping after the prefix or by naming something not added here.
  for (std::string name : {"window:minimize", "Window:minimize", "window:minimize ", "window:",
                           "updater:check", "plugin:window|minimize"}) {
    std::optional<commands::Outcome> got;
    // The answer has to arrive before Dispatch returns: got is read on the next line and is gone
    // after this turn of the loop.
    f.Dispatch({name, call(name, "{}")}, [&](commands::Outcome o) { got = std::move(o); });
    ASSERT_TRUE(got.has_value()) << name;
    if (name == "window:minimize") {
      EXPECT_TRUE(got->has_value());
    } else {
      ASSERT_FALSE(got->has_value()) << name;
      EXPECT_EQ(got->error(), "Command " + name + " not found");
    }
  }
  // One run for six names shows that no refused name reached the handler.
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(f.Has("window:minimize"));
  EXPECT_FALSE(f.Has("window:close"));
}

TEST(FacilitiesTest, DialogArguments) {
  struct Case {
    std::string name, args;
    // Rows that expect an error stop after this field, since the loop compares nothing else for
    // them.
    std::string error;  // empty: read as below
    std::string title, message, ok, cancel;
    // Rows that expect success and leave this out expect kInfo.
    DialogKind kind = DialogKind::kInfo;
  };
  const Case cases[] = {
      {"dialog:ask",
       R"({"title":"Delete page","message":"Delete it?","kind":"warning","okLabel":"Delete",)"
       R"("cancelLabel":"Keep"})",
       "", "Delete page", "Delete it?", "Delete", "Keep", DialogKind::kWarning},
      {"dialog:message", R"({"title":"Could not open the file","message":"gone","kind":"error"})",
       "", "Could not open the file", "gone", "OK", "Cancel", DialogKind::kError},
      {"dialog:message", R"({"message":"m","title":null,"kind":null,"okLabel":null})", "",
       "Vantle", "m", "OK", "Cancel", DialogKind::kInfo},
      // A cancel label means nothing to a message box and is not read.
      {"dialog:message", R"({"message":"m","cancelLabel":7})", "", "Vantle", "m", "OK", "Cancel"},
      {"dialog:ask", R"({"message":"m","kind":"info"})", "", "Vantle", "m", "OK", "Cancel"},
      {"dialog:ask", R"({"title":"t"})",
       "invalid args `message` for command `dialog:ask`: command dialog:ask missing required key "
       "message"},
      {"dialog:message", R"({"message":5})",
       "invalid args `message` for command `dialog:message`: invalid type: number `5`, expected "
       "a string"},
      {"dialog:ask", R"({"message":"m","okLabel":true})",
       "invalid args `okLabel` for command `dialog:ask`: invalid type: boolean `true`, expected "
       "a string"},
      {"dialog:ask", R"({"message":"m","cancelLabel":[]})",
       "invalid args `cancelLabel` for command `dialog:ask`: invalid type: sequence, expected a "
       "string"},
      {"dialog:ask", R"({"message":"m","kind":"question"})",
       "invalid args `kind` for command `dialog:ask`: unknown variant `question`, expected one of "
       "`info`, `warning`, `error`"},
      {"dialog:ask", R"({"message":"m","kind":""})",
       "invalid args `kind` for command `dialog:ask`: unknown variant ``, expected one of "
       "`info`, `warning`, `error`"},
  };
  for (const auto& c : cases) {
    // The flag follows the name, so a cancelLabel of 7 passes for dialog:message while a
    // cancelLabel of [] is refused for dialog:ask.
    auto got = ReadDialogArgs(call(c.name, c.args), c.name == "dialog:ask");
    if (!c.error.empty()) {
      ASSERT_FALSE(got.has_value()) << c.args;
      EXPECT_EQ(got.error(), c.error);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.args << ": " << got.error();
    EXPECT_EQ(got->title, c.title) << c.args;
    EXPECT_EQ(got->message, c.message) << c.args;
    EXPECT_EQ(got->ok_label, c.ok) << c.args;
    EXPECT_EQ(got->cancel_label, c.cancel) << c.args;
    EXPECT_EQ(got->kind, c.kind) << c.args;
  }
  // A raw body is not named arguments.
  commands::Call raw{"dialog:message", commands::RawBody{"x", {}}};
  // The refusal names message because that key is read before the others.
  auto got = ReadDialogArgs(raw, false);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(),
            "invalid args `message` for command `dialog:message`: command dialog:message expected "
            "a value for key message but the IPC call used a bytes payload");
}

TEST(FacilitiesTest, FullscreenArgumentAndVersion) {
  // The whole result is compared with the bool, so a result holding an error does not pass for
  // false.
  EXPECT_EQ(ReadFullscreen(call("window:set_fullscreen", R"({"fullscreen":true})")), true);
  EXPECT_EQ(ReadFullscreen(call("window:set_fullscreen", R"({"fullscreen":false})")), false);
  EXPECT_EQ(ReadFullscreen(call("window:set_fullscreen", "{}")).error(),
            "invalid args `fullscreen` for command `window:set_fullscreen`: command "
            "window:set_fullscreen missing required key fullscreen");
  EXPECT_EQ(ReadFullscreen(call("window:set_fullscreen", R"({"fullscreen":"yes"})")).error(),
            "invalid args `fullscreen` for command `window:set_fullscreen`: invalid type: string "
            "\"yes\", expected a boolean");
  // The text comes from a build-time macro, so a new version number there needs the same change
  // here.
  EXPECT_EQ(AppVersion(), "0.1.10");
}

}  // namespace
}  // namespace vantle::desktop::app
