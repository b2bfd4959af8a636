#include "desktop/external/allow_list.h"

namespace vantle::desktop::external {
namespace {

constexpr std::string_view kMailto = "mailto:";
constexpr std::string_view kHttps = "https://";

// An empty parameter fails the prefix test, so an empty query and one ending in "&" are refused.
bool allowedQuery(std::string_view query) {
  while (true) {
    size_t amp = query.find('&');
    std::string_view param = query.substr(0, amp);
    if (!param.starts_with("subject=") && !param.starts_with("body=")) return false;
    if (amp == std::string_view::npos) return true;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace

const AllowList& BuiltInAllowList() {
  static const AllowList list{
      VANTLE_FEEDBACK_ADDRESS,
      {VANTLE_DONATION_HOST, VANTLE_UNSPLASH_HOST, VANTLE_OPENROUTER_HOST, VANTLE_RECRAFT_HOST,
       VANTLE_AISTUDIO_HOST, VANTLE_OPENAI_PLATFORM_HOST, VANTLE_CLAUDE_PLATFORM_HOST,
       VANTLE_PRODUCT_HOST},
  };
  return list;
}

bool Allowed(std::string_view link, const AllowList& list) {
  // An empty address would be a prefix of every mail link, so it turns the mail form off.
  if (!list.feedback_address.empty() && link.starts_with(kMailto) &&
      link.substr(kMailto.size()).starts_with(list.feedback_address)) {
    std::string_view rest = link.substr(kMailto.size() + list.feedback_address.size());
    if (rest.empty()) return true;
    if (rest.front() != '?') return false;
    return allowedQuery(rest.substr(1));
  }
  if (!link.starts_with(kHttps)) return false;
  std::string_view after = link.substr(kHttps.size());
  std::string_view host = after.substr(0, after.find_first_of("/?#"));
  for (const auto& h : list.hosts) {
    if (!h.empty() && host == h) return true;
  }
  return false;
}

}  // namespace vantle::desktop::external
