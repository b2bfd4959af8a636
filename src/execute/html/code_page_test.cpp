/*
 * Checks the text that assembleHTML builds around exported bodies by comparing it with expected
 * strings, first inside a whole document for both formats and then without the scaffold, where
 * links and format leave no trace. The last test changes the script address shared by later calls
 * and puts the default back, because the first test expects the default address in its output.
 */
#include "execute/html/code_page.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantle::execute {
namespace {

constexpr std::string_view sheet =
    "<style>*{box-sizing:border-box}body{margin:0}body>*{margin:0 auto}body>*+*{margin-top:40px}</style>\n";

TEST(AssembleHTML, ScaffoldsOfBothFormats) {
  const std::vector<std::string> bodies = {"<div>a</div>\n", "<div>b</div>\n"};
  // The links end without a line break, and the expected text continues on the same line with the
  // next tag.
  const std::string links = "<link rel=\"preconnect\" href=\"x\">\n<link rel=\"stylesheet\" href=\"y\">";
  const std::string head =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // Each body keeps its own line break and one more is put between bodies, so a blank line
  // separates the two, but none follows the last.
  const std::string body = "</head>\n<body>\n<div>a</div>\n\n<div>b</div>\n</body>\n</html>\n";

  EXPECT_EQ(assembleHTML("html-css", bodies, true, links), head + links + std::string(sheet) + body);
  EXPECT_EQ(assembleHTML("html-tailwind", bodies, true, links),
            head + links +
                "<script src=\"https://cdn.jsdelivr.net/npm/@tailwindcss/browser@4\"></script>\n" +
                std::string(sheet) + body);
  // Without links the sheet follows the meta line.
  EXPECT_EQ(assembleHTML("html-css", {"<p></p>\n"}, true, ""),
            head + std::string(sheet) + "</head>\n<body>\n<p></p>\n</body>\n</html>\n");
  // A node that is not drawn gives an empty body.
  EXPECT_EQ(assembleHTML("html-css", {}, true, ""), head + std::string(sheet) + "</head>\n<body>\n</body>\n</html>\n");
}

TEST(AssembleHTML, WithoutScaffoldOnlyTheBodies) {
  // The empty body in the middle still gets its separator, which gives three line breaks between
  // the two elements.
  const std::vector<std::string> bodies = {"<div>a</div>\n", "", "<div>b</div>\n"};
  for (std::string_view format : {"html-css", "html-tailwind"}) {
    EXPECT_EQ(assembleHTML(format, bodies, false, "<link rel=\"stylesheet\" href=\"y\">"),
              "<div>a</div>\n\n\n<div>b</div>\n")
        << format;
  }
  EXPECT_EQ(assembleHTML("html-css", {}, false, ""), "");
}

TEST(AssembleHTML, ScriptAddressIsTheSetting) {
  // The address holds "&" and quotes to show that it is escaped when written into the src
  // attribute.
  SetTailwindScriptURL("http://127.0.0.1:4/tw.js?a=1&b=\"2\"");
  std::string out = assembleHTML("html-tailwind", {}, true, "");
  EXPECT_NE(out.find("<script src=\"http://127.0.0.1:4/tw.js?a=1&amp;b=&quot;2&quot;\"></script>\n<style>"),
            std::string::npos)
      << out;
  // An empty address brings back the default.
  SetTailwindScriptURL("");
  EXPECT_EQ(TailwindScriptURL(), defaultTailwindScriptURL);
}

}  // namespace
}  // namespace vantle::execute
