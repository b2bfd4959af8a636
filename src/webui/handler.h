// Serves the web client from the file tree compiled into the daemon: the index page with the
// daemon's connection object written into it, the build's files with long-lived caching for
// the content-hashed ones, and the client's own routes sent back to the index page.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <httplib.h>

#include "platform/embed/embed.h"

namespace vantle::webui {

// Returns the daemon's current access token ("" when it runs without one).
using TokenFunc = std::function<std::string()>;

// The web client's build output compiled into this program; empty until the client is built.
const embed::Tree& Dist();

// Answers GET and HEAD requests outside the API. The request guard has already run; it asks for
// the token on the index page, which is why the page may carry it.
class Handler {
 public:
  // tree must outlive the handler.
  Handler(const embed::Tree& tree, TokenFunc token);

  // path is the request's percent-decoded URL path; the raw query is taken from req.target.
  void Serve(const httplib::Request& req, std::string_view path, httplib::Response& res) const;

 private:
  void serveIndex(httplib::Response& res) const;

  const embed::Tree* tree_;
  TokenFunc token_;
};

// Where a client route asked as a plain path is sent: "/#/" + route, with the raw query after
// "?" when there is one. A "token" in the query moves in front of the fragment ("/?token=<t>#/"
// + route + "?" + the rest), so that the index page request still carries it.
std::string RouteLocation(std::string_view route, std::string_view query);

// The script element that hands the connection object to the page: {"token": token} as JSON
// with "<", ">" and "&" escaped so that nothing inside can end the element.
std::string ConnectionScript(std::string_view token);

}  // namespace vantle::webui
