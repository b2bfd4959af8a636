/*
 * Turns HTML text, or a page fetched over http, into a frame of layers and appends it to a parent
 * in the snippet's tree. importHTML settles the parent first, then gets the text, through
 * fetchHTML when it starts with a lower-case scheme, and hands it to mapHTMLPage with an id source
 * and, for a fetched page, the address that answered. The tree is changed last, so a failed fetch
 * or parse leaves the parent as it was.
 */
#include "execute/import_api.h"
#include "execute/stream.h"

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "execute/engine.h"
#include "execute/html/html_map.h"
#include "execute/pages_api.h"
#include "netguard/blocked.h"
#include "netguard/client.h"
#include "schema/node.h"

namespace vantle::execute {

namespace {

// Ends a download once the page has reached the size that is read.
const base::Error errPageFull{"page read up to its limit"};

}  // namespace

base::Result<fetchedPage> fetchHTML(const runtimeState& st, std::string_view url) {
  netguard::Request req;
  req.url = std::string(url);
  std::string body;
  int status = 0;
  std::string answered;
  // Collected chunk by chunk so a long page is cut at the limit, not refused or read on.
  req.on_body = [&](const netguard::Response& head, std::string_view chunk) -> base::Status {
    // Kept from the head because a transfer ended at the limit gives no response to read them from
    // afterwards.
    status = head.status;
    answered = head.url;
    // With 10 bytes left, a 50-byte chunk adds its first 10, so the body ends exactly at the
    // limit.
    body.append(chunk.substr(0, maxImportedPage - body.size()));
    if (body.size() >= maxImportedPage) return std::unexpected(errPageFull);
    return base::Ok();
  };
  netguard::Client client = st.in.engine != nullptr ? st.in.engine->fetch() : netguard::Client();
  auto resp = client.Do(st.in.ctx, req);
  // errPageFull passes both branches as a success, with the status and address the callback saw.
  if (resp) {
    status = resp->status;
    answered = resp->url;
  } else if (!base::Is(resp.error(), errPageFull)) {
    if (base::Is(resp.error(), netguard::ErrBlocked)) {
      return std::unexpected(base::Errorw(
          resp.error(), "{} (set allow_private_fetch in ~/.vantle/config.json to import from localhost)",
          resp.error().Text()));
    }
    return std::unexpected(resp.error());
  }
  if (status >= 300) return std::unexpected(base::Errorf("status {}", status));
  return fetchedPage{std::move(body), answered.empty() ? std::string(url) : std::move(answered)};
}

base::Result<json::Value> importHTML(runtimeState& st, apiCall& call) {
  if (auto held = holdWhileStreaming(st)) return *held;
  const std::string source = call.argStr(0);
  if (source.empty()) return runtimeState::fail("Import requires a URL or HTML string");
  std::string parentPath = call.argStr(1);
  if (parentPath.empty()) parentPath = "document";
  auto parent = container(st, parentPath, json::Value());
  if (!parent) return runtimeState::fail(parent.error().Text());

  htmlMapping m{.newID = [&st] { return st.newID(); }};
  std::string html(base::TrimSpace(source));
  if (html.starts_with("http://") || html.starts_with("https://")) {
    auto page = fetchHTML(st, html);
    if (!page) return runtimeState::fail(fmt::format("fetch {}: {}", source, page.error().Text()));
    html = std::move(page->text);
    // Relative image addresses are resolved against this, hence the address after redirects and
    // not the one asked for.
    m.pageURL = std::move(page->url);
  }
  auto frame = mapHTMLPage(html, m);
  if (!frame) return runtimeState::fail(frame.error().Text());

  json::Value into = *parent;
  json::Value kids = schema::NodeChildren(into);
  kids.Push(*frame);
  schema::SetChildren(into, std::move(kids));
  collectNames(*frame, st.out.names);
  st.warn(std::string(importWarning));
  return json::Value(schema::NodeID(*frame));
}

std::vector<apiFunction> htmlImportAPI() {
  return {{.name = "Import", .fn = importHTML, .paths = {2}, .touched = touchResult, .nargs = 2}};
}

}  // namespace vantle::execute
