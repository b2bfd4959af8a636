/*
 * Checks the link rules against a table of accepted and refused links, then checks that the list
 * built into the program agrees with the web client's source. Each link in the table is judged
 * twice, by Allowed directly and through open_url with an opener that only records what it gets,
 * so no real program starts. The table runs on a list of its own, which keeps its results
 * independent of the build settings.
 */
#include "desktop/external/allow_list.h"

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "desktop/external/open_url.h"

namespace vantle::desktop::external {
namespace {

const AllowList kList{"feedback@vantle.example",
                      {"donate.vantle.example", "unsplash.com", "openrouter.ai", "www.recraft.ai",
                       "aistudio.google.com", "platform.openai.com", "console.anthropic.com",
                       "vantle.example"}};

TEST(AllowListTest, LinksAreJudgedByteByByte) {
  struct Case {
    std::string link;
    bool allowed;
  };
  // Several cases rest on nothing being decoded. "subject=a%26cc%3Dx%40y" stays one parameter
  // because "%26" is not an "&", and "%73ubject=x" is refused because it does not begin with
  // "subject=". A port, a user name or a capital letter makes the host text differ. A backslash
  // does not end the host part, so "vantle.example\@evil.example" is compared as one host.
  const Case cases[] = {
      // The feedback mail, alone or with the subject and body the client adds.
      {"mailto:feedback@vantle.example", true},
      {"mailto:feedback@vantle.example?subject=", true},
      {"mailto:feedback@vantle.example?subject=Vantle%20feedback%20(0.1.10)&body=%0A%0A--", true},
      {"mailto:feedback@vantle.example?body=x&subject=y", true},
      {"mailto:feedback@vantle.example?subject=a%26cc%3Dx%40y", true},
      {"mailto:feedback@vantle.example&subject=x", false},
      {"mailto:feedback@vantle.example.evil", false},
      {"mailto:feedback@vantle.examplex", false},
      {"mailto:feedback@vantle.example,other@x.example", false},
      {"mailto:Feedback@vantle.example", false},
      {"MAILTO:feedback@vantle.example", false},
      {"mailto:other@vantle.example", false},
      // Only subject and body may follow the "?": others make mail programs attach or copy.
      {"mailto:feedback@vantle.example?attach=/home/u/.ssh/id_rsa", false},
      {"mailto:feedback@vantle.example?subject=x&cc=a@b.example", false},
      {"mailto:feedback@vantle.example?subject=x&attachment=/etc/passwd", false},
      {"mailto:feedback@vantle.example?Subject=x", false},
      {"mailto:feedback@vantle.example?%73ubject=x", false},
      {"mailto:feedback@vantle.example?", false},
      {"mailto:feedback@vantle.example?subject=x&", false},
      {"mailto:feedback@vantle.example?subject=x&&body=y", false},
      // Web links: the host part alone decides.
      {"https://vantle.example", true},
      {"https://vantle.example/", true},
      {"https://vantle.example/docs?x=1#top", true},
      {"https://vantle.example?q", true},
      {"https://vantle.example#f", true},
      {"https://unsplash.com/oauth/applications", true},
      {"https://console.anthropic.com/settings/keys", true},
      {"https://donate.vantle.example/", true},
      {"https://www.recraft.ai/x/$(touch x)", true},
      {"HTTPS://vantle.example/", false},
      {"Https://vantle.example/", false},
      {"http://vantle.example/", false},
      {"https://VANTLE.example/", false},
      {"https://vantle.example:443/", false},
      {"https://user@vantle.example/", false},
      {"https://vantle.example@evil.example/", false},
      {"https://vantle.example.evil.example/", false},
      {"https://xvantle.example/", false},
      {"https://vantle.examplex", false},
      {"https://recraft.ai/", false},
      {"https://vantle.example\\@evil.example/", false},
      {"https://", false},
      {"https:/", false},
      {"", false},
      {"vantle.example", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Allowed(c.link, kList), c.allowed) << c.link;
    // Through the command: a refusal names the link and starts nothing.
    std::vector<std::string> started;
    // The lambda holds started by reference, and started is new for each case, so it shows what
    // this one link caused.
    auto st = open_url(c.link, kList, [&](const std::string& l) -> base::Status {
      started.push_back(l);
      return {};
    });
    if (c.allowed) {
      EXPECT_TRUE(st.has_value()) << c.link;
      // A single entry equal to the link means the opener ran once and got the text unchanged.
      EXPECT_EQ(started, std::vector<std::string>{c.link});
    } else {
      ASSERT_FALSE(st.has_value()) << c.link;
      EXPECT_EQ(st.error().Text(), "not an allowed link: " + c.link);
      EXPECT_TRUE(started.empty()) << c.link;
    }
  }
}

// The program's built-in list and the web client's table of links name the same address and
// hosts: every link the client holds opens, and every allowed entry is used.
TEST(AllowListTest, TheWebClientsLinksAgree) {
  // The client's source is read as plain text, so the address and the links are found only where
  // they are written as literals in double quotes.
  std::ifstream in(VANTLE_WEB_LINKS);
  ASSERT_TRUE(in) << VANTLE_WEB_LINKS;
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const AllowList& built = BuiltInAllowList();

  std::smatch m;
  // The pattern itself contains a parenthesis followed by a quote, which would end a raw string
  // without the "re" delimiter.
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"re(feedbackAddress = "([^"]*)")re")));
  EXPECT_EQ(m[1].str(), built.feedback_address);
  EXPECT_TRUE(Allowed("mailto:" + m[1].str() + "?subject=a&body=b", built));

  std::set<std::string> used;
  // A named variable, because the iterator below keeps a pointer to the regex and needs it alive
  // for the whole loop.
  std::regex literal(R"re("(https://[^"]*)")re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), literal);
       it != std::sregex_iterator(); ++it) {
    std::string link = (*it)[1].str();
    EXPECT_TRUE(Allowed(link, built)) << link;
    std::string host = link.substr(8, link.find_first_of("/?#", 8) - 8);
    used.insert(host);
  }
  // Both directions count: an allowed host that no client link uses fails here just as a missing
  // one does. Several links to one host add it once.
  EXPECT_EQ(used, std::set<std::string>(built.hosts.begin(), built.hosts.end()));
  EXPECT_EQ(built.hosts.size(), 8u);
}

TEST(AllowListTest, TheOpenersFailureIsTheCommands) {
  // The link is on the list, so the error can only come from the opener, whose status open_url
  // passes on as it is.
  auto failed = open_url("https://openrouter.ai/", kList,
                         [](const std::string&) -> base::Status { return base::Fail("boom"); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Text(), "boom");
}

}  // namespace
}  // namespace vantle::desktop::external
