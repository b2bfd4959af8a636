/*
 * Runs HTTP exchanges over libcurl, each on an easy handle driven by a multi handle of its own. Do
 * checks the request headers, borrows a handle pair from the shared State, sets the options and
 * then alternates between performing and polling until the transfer finishes, the context ends or
 * libcurl fails. The callbacks run inside curl_multi_perform and leave the response, or the reason
 * for stopping, in a Transfer on Do's stack. Do then gives the pair back or destroys it, and turns
 * what was recorded into a response or an error. Copies of a Client share the State, whose mutex
 * guards the idle pairs.
 */
#include "netguard/client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>
#include <optional>

#include "base/gofmt.h"
#include "base/strings.h"

namespace vantle::netguard {

namespace {

// The detail of the error for an exchange that outlived the client's time limit.
struct TimeLimit {
  std::chrono::nanoseconds limit;
};

// Idle transfer handles kept per client, with the connections they hold open.
constexpr size_t kMaxIdle = 8;

void GlobalInit() {
  // When several threads build their first Client together, one runs the initialisation and the
  // others wait for it to finish before they can use a handle.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Go's wording of an operation: "Get", "Post", "Delete".
std::string OpName(std::string_view method) {
  // An empty method means GET, as it does in Do; the early return also keeps out[0] below from
  // reading an empty string. "DELETE" becomes "delete" and then "Delete".
  if (method.empty()) return "Get";
  std::string out = base::AsciiToLower(method);
  if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// The result is a view into s, so the bytes behind it must outlive it. Line ends are cut at the
// back because libcurl hands over header lines with their CRLF.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

bool EqualAsciiFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && base::AsciiToLower(a) == base::AsciiToLower(b);
}

// One exchange in flight: what the callbacks fill in.
struct Transfer {
  // Holds references and pointers, not copies: the request, the rule and the handle must outlive
  // the transfer.
  Transfer(const Request& r, const std::function<bool(const Addr&)>* b, CURL* e)
      : req(r), blocked(b), easy(e) {}

  const Request& req;
  const std::function<bool(const Addr&)>* blocked;  // nullptr: no vetting
  CURL* easy;
  Response resp;
  // Set once status and address are in resp: before the first chunk when streaming, otherwise by
  // Do after the transfer.
  bool head_filled = false;
  size_t received = 0;
  std::optional<base::Error> refused;    // the first refused connection
  std::optional<base::Error> write_err;  // why the body was cut off
  bool callers_error = false;            // write_err came from on_body
};

// libcurl owns the address string and may change it with the next request, so it is copied here
// while the handle still belongs to this transfer.
void FillHead(Transfer& t) {
  long code = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
  t.resp.status = static_cast<int>(code);
  char* url = nullptr;
  curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url);
  if (url != nullptr) t.resp.url = url;
  t.head_filled = true;
}

// Gets one header line per call, not NUL-terminated. Returning anything but n would abort the
// transfer, so a line without a colon is skipped and still reported as consumed.
size_t OnHeader(char* data, size_t size, size_t count, void* p) {
  auto& t = *static_cast<Transfer*>(p);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after a redirect or an interim 1xx): only the last one counts.
    t.resp.headers.clear();
    // "HTTP/1.1 404 Not Found": the reason phrase follows the code (HTTP/2 sends none).
    std::string_view rest = TrimBlanks(line);
    // In "HTTP/1.1 404 Not Found" the first space is at 8 and the second at 12, so the reason
    // starts at 13. "HTTP/2 200" has no second space and leaves the reason empty.
    const size_t code = rest.find(' ');
    const size_t phrase = code == std::string_view::npos ? code : rest.find(' ', code + 1);
    t.resp.reason = phrase == std::string_view::npos ? "" : std::string(TrimBlanks(rest.substr(phrase + 1)));
    return n;
  }
  std::string_view trimmed = TrimBlanks(line);
  if (trimmed.empty()) return n;
  // Looks at the untrimmed line, since trimming has removed the leading blank that marks a
  // continuation. The check for an empty line comes first, so line[0] exists.
  if ((line[0] == ' ' || line[0] == '\t') && !t.resp.headers.empty()) {
    t.resp.headers.back().value += " ";
    t.resp.headers.back().value += trimmed;  // an obsolete folded continuation line
    return n;
  }
  const size_t colon = trimmed.find(':');
  if (colon == std::string_view::npos) return n;
  t.resp.headers.push_back(Header{std::string(TrimBlanks(trimmed.substr(0, colon))),
                                  std::string(TrimBlanks(trimmed.substr(colon + 1)))});
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* p) {
  auto& t = *static_cast<Transfer*>(p);
  const size_t n = size * count;
  // Counted before the chunk is stored or passed on, so the chunk that crosses the limit reaches
  // neither the body nor the caller. A total equal to the limit is accepted.
  t.received += n;
  if (t.req.max_body > 0 && t.received > t.req.max_body) {
    t.write_err = base::Error::WithDetail(
        fmt::format("{} (limit {} bytes)", ErrBodyTooLarge.Text(), t.req.max_body), t.req.max_body,
        {ErrBodyTooLarge});
    // A count other than n makes libcurl stop with a write error; Do reports write_err in place of
    // that general code.
    return 0;
  }
  if (!t.req.on_body) {
    t.resp.body.append(data, n);
    return n;
  }
  if (!t.head_filled) FillHead(t);
  base::Status st = base::Ok();
  // An exception must not unwind through libcurl's C frames, so it is turned into an error here.
  try {
    st = t.req.on_body(t.resp, std::string_view(data, n));
  } catch (...) {
    st = base::Fail("the body callback threw an exception");
  }
  if (!st) {
    t.write_err = st.error();
    t.callers_error = true;
    return 0;
  }
  return n;
}

// Every connection passes here after name resolution and before it is made.
curl_socket_t OnOpenSocket(void* p, curlsocktype /*purpose*/, struct curl_sockaddr* a) {
  // Judges the very address that libcurl is about to connect to, so no later lookup can put
  // another in its place. It may run several times in one exchange: for further addresses of a
  // host and for redirects that need a new connection. A reused connection does not come here; it
  // passed the same rule when it was opened.
  auto& t = *static_cast<Transfer*>(p);
  if (t.blocked != nullptr) {
    sockaddr_storage ss{};
    // libcurl declares the field as a plain sockaddr although an IPv6 address is longer. The copy
    // gives it aligned room and is bounded by both sizes.
    std::memcpy(&ss, &a->addr, std::min<size_t>(a->addrlen, sizeof ss));
    std::optional<Addr> ip;
    unsigned port = 0;
    if (a->family == AF_INET && a->addrlen >= sizeof(sockaddr_in)) {
      const auto& sin = reinterpret_cast<const sockaddr_in&>(ss);
      std::array<uint8_t, 4> b;
      std::memcpy(b.data(), &sin.sin_addr, 4);
      ip = Addr::From4(b);
      port = ntohs(sin.sin_port);
    } else if (a->family == AF_INET6 && a->addrlen >= sizeof(sockaddr_in6)) {
      const auto& sin6 = reinterpret_cast<const sockaddr_in6&>(ss);
      std::array<uint8_t, 16> b;
      std::memcpy(b.data(), &sin6.sin6_addr, 16);
      ip = Addr::From16(b);
      port = ntohs(sin6.sin6_port);
    }
    // An address of another family, or one too short for its family, cannot be judged and is
    // therefore refused.
    if (!ip) {
      if (!t.refused) {
        t.refused = base::Wrap("dial", BlockedError(fmt::format("address family {}", a->family)));
      }
      return CURL_SOCKET_BAD;
    }
    bool refuse = true;
    try {
      refuse = (*t.blocked)(*ip);
    } catch (...) {
      refuse = true;  // a rule that fails refuses
    }
    if (refuse) {
      // Keeps the first refusal, because libcurl may go on to the host's other addresses after
      // this one fails.
      if (!t.refused) {
        const std::string host = ip->String();
        const std::string hostport =
            ip->Is6() ? fmt::format("[{}]:{}", host, port) : fmt::format("{}:{}", host, port);
        t.refused = base::Wrap("dial tcp " + hostport, BlockedError(host));
      }
      return CURL_SOCKET_BAD;
    }
  }
  // Close-on-exec, so that no child process inherits a connection.
  const int fd = ::socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
  return fd < 0 ? CURL_SOCKET_BAD : fd;
}

// The two stay together because the open connections live in the multi handle. Both null means
// that none could be made.
struct Handles {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
};

}  // namespace

// The options and the rule are written while a Client is constructed and only read afterwards, so
// they need no lock. Because the rule never changes, an idle connection always passed the one
// still in force.
struct Client::State {
  ClientOptions opts;
  std::function<bool(const Addr&)> blocked;

  std::mutex mu;
  std::vector<Handles> idle;

  ~State() {
    for (Handles& h : idle) {
      curl_easy_cleanup(h.easy);
      curl_multi_cleanup(h.multi);
    }
  }

  // Takes the pair returned last, whose connections are the most likely to be still open. New
  // handles are made outside the lock, and if one of the two fails the other is released.
  Handles Take() {
    {
      std::lock_guard lock(mu);
      if (!idle.empty()) {
        Handles h = idle.back();
        idle.pop_back();
        return h;
      }
    }
    Handles h{curl_multi_init(), curl_easy_init()};
    if (h.multi == nullptr || h.easy == nullptr) {
      if (h.easy != nullptr) curl_easy_cleanup(h.easy);
      if (h.multi != nullptr) curl_multi_cleanup(h.multi);
      return Handles{};
    }
    return h;
  }

  // The limit applies to idle pairs, not to running requests: ten exchanges at once use ten pairs,
  // of which eight are kept and two destroyed.
  void Give(Handles h) {
    {
      std::lock_guard lock(mu);
      if (idle.size() < kMaxIdle) {
        idle.push_back(h);
        return;
      }
    }
    curl_easy_cleanup(h.easy);
    curl_multi_cleanup(h.multi);
  }
};

// Goes by the code in the error's detail, not by its text. A refusal by the rule carries no
// TransferError, so it gives false.
bool ConnectFailed(const base::Error& err) {
  const TransferError* t = base::As<TransferError>(err);
  return t != nullptr &&
         (t->code == CURLE_COULDNT_CONNECT || t->code == CURLE_COULDNT_RESOLVE_HOST);
}

// A missing header and one with an empty value both give "".
std::string HeaderValue(const Headers& headers, std::string_view name) {
  for (const Header& h : headers) {
    if (EqualAsciiFold(h.name, name)) return h.value;
  }
  return "";
}

Client::Client() : Client(ClientOptions{}) {}

namespace {
ClientOptions OptionsOf(std::chrono::nanoseconds timeout, bool allow_private) {
  ClientOptions o;
  o.timeout = timeout;
  o.allow_private = allow_private;
  return o;
}
}  // namespace

Client::Client(std::chrono::nanoseconds timeout, bool allow_private)
    : Client(OptionsOf(timeout, allow_private)) {}

Client::Client(ClientOptions options) : st_(std::make_shared<State>()) {
  GlobalInit();
  // The rule is picked before the next line moves options away.
  st_->blocked = options.blocked ? options.blocked : [](const Addr& a) { return Blocked(a); };
  st_->opts = std::move(options);
}

std::chrono::nanoseconds Client::Timeout() const { return st_->opts.timeout; }

bool Client::AllowPrivate() const { return st_->opts.allow_private; }

base::Result<Response> Client::Get(const base::Context& ctx, std::string_view url) const {
  Request req;
  req.url = std::string(url);
  return Do(ctx, req);
}

// The handle pair belongs to this call from Take until Give or the cleanup near the end. There is
// no return in between once Take has succeeded; an added one would have to release the pair, the
// header list and the derived context.
base::Result<Response> Client::Do(const base::Context& ctx, const Request& req) const {
  const ClientOptions& opts = st_->opts;
  const std::string op = fmt::format("{} {}", OpName(req.method), base::Quote(req.url));

  bool has_type = false, has_encoding = false;
  for (const Header& h : req.headers) {
    // A line break in a name or value would start a header of its own in the request. Checking
    // before Take means these returns have nothing to release.
    if (h.name.empty() || h.name.find_first_of("\r\n:") != std::string::npos) {
      return base::Fail(base::Wrap(
          op, base::Errorf("net/http: invalid header field name {}", base::Quote(h.name))));
    }
    if (h.value.find_first_of("\r\n") != std::string::npos) {
      return base::Fail(base::Wrap(
          op, base::Errorf("net/http: invalid header field value for {}", base::Quote(h.name))));
    }
    has_type = has_type || EqualAsciiFold(h.name, "Content-Type");
    has_encoding = has_encoding || EqualAsciiFold(h.name, "Accept-Encoding");
  }

  Handles h = st_->Take();
  if (h.easy == nullptr) return base::Fail(base::Wrap(op, base::Error("cannot set up a transfer")));
  CURL* e = h.easy;
  // Drops the previous request's options, among them pointers to its Transfer, which is gone. Open
  // connections survive the reset.
  curl_easy_reset(e);

  Transfer t(req, opts.allow_private ? nullptr : &st_->blocked, e);
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps libcurl from using signals for timeouts, which does not work with several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  const char* protocols = opts.https_only ? "https" : "http,https";
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  if (!opts.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, opts.ca_file.c_str());
  // Whatever proxy the environment names, connect directly, where the vetting happens.
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, opts.follow_redirects ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(opts.max_redirects));
  curl_easy_setopt(
      e, CURLOPT_CONNECTTIMEOUT_MS,
      static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(opts.connect_timeout).count()));
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  // Ask for compressed bodies and decode them, unless the caller negotiates on its own.
  if (!has_encoding) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");

  const std::string method = req.method.empty() ? "GET" : req.method;
  const auto body_size = static_cast<curl_off_t>(req.body.size());
  if (method == "HEAD") {
    // Tells libcurl that no body follows. With only the verb changed, it would wait for the bytes
    // that Content-Length announces.
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (method == "POST") {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // The size is given because a body may contain NUL bytes. libcurl does not copy the data, so
    // req.body must stay unchanged until the transfer ends.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, body_size);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, req.body.data());
  } else {
    if (method == "GET") {
      curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (!req.body.empty()) {
      // Setting POSTFIELDS turns the request into a POST, so a GET with a body has to name its
      // verb explicitly.
      if (method == "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "GET");
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, body_size);
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, req.body.data());
    }
  }

  curl_slist* list = nullptr;
  for (const Header& hd : req.headers) {
    // libcurl reads "Name:" as an order to leave the header out; "Name;" sends it with an empty
    // value.
    const std::string line = hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value;
    list = curl_slist_append(list, line.c_str());
  }
  // libcurl would otherwise label a body as a form and hold larger ones for "100 Continue".
  if (!req.body.empty() && !has_type) list = curl_slist_append(list, "Content-Type:");
  list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

  auto [tctx, tcancel] = opts.timeout > std::chrono::nanoseconds(0)
                             ? base::WithTimeout(ctx, opts.timeout)
                             : base::WithCancel(ctx);
  // The end of the context wakes the transfer loop at once.
  struct Wake {
    // Held while waking and while clearing multi, so the handle cannot be freed or passed to
    // another request in the middle of a wake-up. The shared pointer keeps this struct alive for a
    // callback that runs late.
    std::mutex mu;
    CURLM* multi = nullptr;
  };
  auto wake = std::make_shared<Wake>();
  wake->multi = h.multi;
  auto stop = base::AfterFunc(tctx, [wake] {
    std::lock_guard lock(wake->mu);
    if (wake->multi != nullptr) curl_multi_wakeup(wake->multi);
  });

  CURLcode result = CURLE_OK;
  std::optional<std::string> multi_err;
  bool done = false;
  bool aborted = false;
  if (CURLMcode mc = curl_multi_add_handle(h.multi, e); mc != CURLM_OK) {
    multi_err = curl_multi_strerror(mc);
  } else {
    // Completion is tested before the context, so a transfer that finishes just as the time runs
    // out still counts as finished.
    for (;;) {
      int running = 0;
      CURLMcode mc2 = curl_multi_perform(h.multi, &running);
      if (mc2 != CURLM_OK) {
        multi_err = curl_multi_strerror(mc2);
        break;
      }
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(h.multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
          result = msg->data.result;
          done = true;
        }
      }
      if (done) break;
      if (tctx.Done()) {
        aborted = true;
        break;
      }
      // Returns on socket activity, on a libcurl timer, on a wake-up or after one second,
      // whichever comes first.
      mc2 = curl_multi_poll(h.multi, nullptr, 0, 1000, nullptr);
      if (mc2 != CURLM_OK) {
        multi_err = curl_multi_strerror(mc2);
        break;
      }
    }
    // Detaches the transfer before the header list is freed and t goes out of scope, since the
    // handle points at both.
    curl_multi_remove_handle(h.multi, e);
  }
  stop();
  {
    std::lock_guard lock(wake->mu);
    wake->multi = nullptr;
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
  curl_slist_free_all(list);
  // Asks the caller's context, not the derived one, to tell its end from the client's own time
  // limit.
  const bool parent_done = ctx.Done();
  base::Status parent_err = ctx.Err();
  tcancel();
  // Read everything needed from the handle before another request may take it.
  if (done && result == CURLE_OK && !t.head_filled) FillHead(t);
  if (!done && (aborted || multi_err)) {
    // The handle stopped mid-transfer; its connections are of no use to anyone.
    curl_easy_cleanup(h.easy);
    curl_multi_cleanup(h.multi);
  } else {
    st_->Give(h);
  }

  // The order below matters: reasons recorded by the callbacks come before libcurl's general
  // codes, which would hide them.
  if (multi_err) return base::Fail(base::Wrap(op, base::Error(*multi_err)));
  if (aborted) {
    if (parent_done && !parent_err) return base::Fail(base::Wrap(op, parent_err.error()));
    return base::Fail(
        base::Wrap(op, base::Error::WithDetail(
                           fmt::format("context deadline exceeded (Client.Timeout {} exceeded)",
                                       base::FormatDuration(opts.timeout)),
                           TimeLimit{opts.timeout}, {base::ErrDeadlineExceeded})));
  }
  if (result == CURLE_OK) return std::move(t.resp);
  if (t.write_err) {
    if (t.callers_error) return base::Fail(*t.write_err);
    return base::Fail(base::Wrap(op, *t.write_err));
  }
  // Applies only if no connection came about. A host with one refused and one accepted address can
  // still succeed, or fail later for a reason of its own that is reported instead.
  if (t.refused && result == CURLE_COULDNT_CONNECT) return base::Fail(base::Wrap(op, *t.refused));
  if (result == CURLE_TOO_MANY_REDIRECTS) {
    return base::Fail(base::Wrap(
        op, base::Error::WithDetail(fmt::format("stopped after {} redirects", opts.max_redirects),
                                    TransferError{result})));
  }
  // The buffer holds the specific message, if libcurl wrote one; otherwise the code's standard
  // text is used.
  const std::string text = errbuf[0] != '\0' ? std::string(errbuf) : curl_easy_strerror(result);
  return base::Fail(base::Wrap(op, base::Error::WithDetail(text, TransferError{result})));
}

}  // namespace vantle::netguard
