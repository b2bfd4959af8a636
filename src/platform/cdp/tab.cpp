/*
 * Drives one browser tab by turning each method into a protocol command on the tab's session and
 * its JSON answer into a typed result. Commands go through Call to the connection shared with the
 * rest of the browser client, which matches answers and holds the session's state. Navigate and
 * GuardRequests also depend on events, so they register with the connection before sending the
 * command that causes them. The tab's own changing state is one atomic flag, set by whichever of
 * Close and the destructor comes first.
 */
#include "platform/cdp/tab.h"

#include "json/write.h"
#include "base/base64.h"
#include "platform/cdp/conn.h"
#include "platform/cdp/errors.h"

namespace vantle::cdp {

namespace {

// What an exception says about itself: the first line of its description ("TypeError: x is
// null"), else its value (a thrown string), else the browser's summary ("Uncaught").
std::string ExceptionText(const json::Value& details) {
  // For a thrown Error, "TypeError: x is null\n    at f" is cut at the newline to "TypeError: x is
  // null", which leaves the stack trace out of the message.
  const json::Value ex = details.Get("exception");
  std::string text = ex.Get("description").AsString();
  if (!text.empty()) {
    const size_t nl = text.find('\n');
    if (nl != std::string::npos) text.resize(nl);
    return text;
  }
  const json::Value value = ex.Get("value");
  if (value.IsString()) return value.AsString();
  // Other thrown values are shown as JSON, so `throw 42` gives "42". `throw null` falls through to
  // the summary.
  if (!value.IsNull()) {
    if (auto s = json::Write(value); s) return *s;
  }
  text = details.Get("text").AsString();
  return text.empty() ? "exception" : text;
}

// The bytes of the "data" member of an answer.
base::Result<std::string> DataOf(std::string_view method, const json::Value& answer) {
  auto bytes = base::DecodeBase64(answer.Get("data").AsString());
  if (!bytes) return base::Failf("{}: the answer holds no Base64 data", method);
  return std::move(*bytes);
}

}  // namespace

Tab::Tab(std::shared_ptr<detail::Conn> conn, std::string target, std::string session)
    : conn_(std::move(conn)), target_(std::move(target)), session_(std::move(session)) {}

// The exchange keeps a tab that Close has already handled from being closed twice. Forgetting the
// session happens in either case, because Close only drops it and leaves its entry in the
// connection.
Tab::~Tab() {
  if (!closed_.exchange(true) && !conn_->Dead()) {
    (void)conn_->CloseTarget(target_);
  }
  conn_->ForgetSession(session_);
}

bool Tab::Alive() const { return !closed_ && conn_->SessionErr(session_).has_value(); }

base::Status Tab::Err() const {
  // Checked before the connection, so a tab closed here keeps saying "closed" even if the browser
  // goes away later.
  if (closed_) return base::Fail(base::Errorw(ErrTabGone, "{}: closed", ErrTabGone));
  return conn_->SessionErr(session_);
}

base::Result<json::Value> Tab::Call(const base::Context& ctx, std::string_view method,
                                    json::Value params) {
  return conn_->Call(ctx, session_, method, std::move(params));
}

// One ctx bounds both waits, for the command's answer and for the load event. A refused navigation
// still comes as a successful answer, with "errorText" set, so both forms of failure are checked.
// Every way out after registration forgets the slot, or it would stay listed with the session.
base::Status Tab::Navigate(const base::Context& ctx, std::string_view url) {
  // Listen before asking: the load may be told before the navigation's own answer.
  auto load = TRY(conn_->ExpectLoad(session_));
  json::Value p = json::Value::Object();
  p.Set("url", url);
  auto nav = Call(ctx, "Page.navigate", p);
  if (!nav) {
    conn_->ForgetLoad(session_, load);
    return base::Fail(nav.error());
  }
  if (const std::string& err = nav->Get("errorText").AsString(); !err.empty()) {
    conn_->ForgetLoad(session_, load);
    return base::Failf("navigation failed: {}", err);
  }
  if (!nav->Has("loaderId")) {
    // A move within the same document: no new load follows.
    conn_->ForgetLoad(session_, load);
    return base::Ok();
  }
  auto loaded = load->Wait(ctx);
  conn_->ForgetLoad(session_, load);
  if (!loaded) return base::Fail(loaded.error());
  return base::Ok();
}

base::Status Tab::GuardRequests(const base::Context& ctx,
                                std::function<bool(std::string_view url)> allow) {
  // Installed before Fetch.enable, so the first paused request already finds a handler. It
  // captures a copy of the session id and not the tab, and so does not depend on the tab's
  // lifetime. It runs on the reader thread, where waiting for an answer would block the thread
  // that delivers it; hence Send, not Call. The background context is used because requests keep
  // coming after the caller's ctx has ended.
  conn_->OnRequestPaused(session_, [session = session_, allow = std::move(allow)](
                                       detail::Conn& conn, const json::Value& params) {
    json::Value answer = json::Value::Object();
    answer.Set("requestId", params.Get("requestId"));
    if (allow(params.Get("request").Get("url").AsString())) {
      (void)conn.Send(base::Background(), session, "Fetch.continueRequest", answer);
      return;
    }
    // A refused request needs an answer too: without one it would stay paused.
    answer.Set("errorReason", "BlockedByClient");
    (void)conn.Send(base::Background(), session, "Fetch.failRequest", answer);
  });
  json::Value pattern = json::Value::Object();
  pattern.Set("urlPattern", "*");
  pattern.Set("requestStage", "Request");
  json::Value patterns = json::Value::Array();
  patterns.Push(pattern);
  json::Value p = json::Value::Object();
  p.Set("patterns", patterns);
  TRY(Call(ctx, "Fetch.enable", p));
  return base::Ok();
}

base::Result<json::Value> Tab::Evaluate(const base::Context& ctx, std::string_view expression) {
  json::Value p = json::Value::Object();
  p.Set("expression", expression);
  p.Set("awaitPromise", true);
  // Asks for the result itself as JSON; otherwise an object would come back as a remote reference
  // without a "value".
  p.Set("returnByValue", true);
  json::Value r = TRY(Call(ctx, "Runtime.evaluate", p));
  // A script that throws still gets a successful protocol answer, so TRY above does not catch it.
  if (const json::Value* ex = r.Find("exceptionDetails"); ex != nullptr) {
    return base::Fail(base::Errorw(ErrScript, "{}: {}", ErrScript, ExceptionText(*ex)));
  }
  return r.Get("result").Get("value");
}

base::Status Tab::SetDeviceMetrics(const base::Context& ctx, const DeviceMetrics& m) {
  json::Value p = json::Value::Object();
  p.Set("width", m.width);
  p.Set("height", m.height);
  p.Set("deviceScaleFactor", m.deviceScaleFactor);
  p.Set("mobile", m.mobile);
  TRY(Call(ctx, "Emulation.setDeviceMetricsOverride", p));
  return base::Ok();
}

base::Status Tab::SetDefaultBackgroundColor(const base::Context& ctx, const RGBA& color) {
  json::Value c = json::Value::Object();
  c.Set("r", color.r);
  c.Set("g", color.g);
  c.Set("b", color.b);
  c.Set("a", color.a);
  json::Value p = json::Value::Object();
  p.Set("color", c);
  TRY(Call(ctx, "Emulation.setDefaultBackgroundColorOverride", p));
  return base::Ok();
}

base::Result<std::string> Tab::CaptureScreenshot(const base::Context& ctx,
                                                 const ScreenshotOptions& opts) {
  json::Value p = json::Value::Object();
  p.Set("format", opts.format);
  // Left out when unset, so the browser applies its own default.
  if (opts.quality) p.Set("quality", *opts.quality);
  if (opts.clip) {
    json::Value c = json::Value::Object();
    c.Set("x", opts.clip->x);
    c.Set("y", opts.clip->y);
    c.Set("width", opts.clip->width);
    c.Set("height", opts.clip->height);
    c.Set("scale", opts.clip->scale);
    p.Set("clip", c);
  }
  p.Set("fromSurface", opts.fromSurface);
  p.Set("captureBeyondViewport", opts.captureBeyondViewport);
  json::Value r = TRY(Call(ctx, "Page.captureScreenshot", p));
  return DataOf("Page.captureScreenshot", r);
}

base::Result<std::string> Tab::PrintToPDF(const base::Context& ctx, const PDFOptions& opts) {
  json::Value p = json::Value::Object();
  p.Set("printBackground", opts.printBackground);
  // An unset size is omitted, which differs from zero: marginTop = 0 is sent and removes the
  // margin, while an unset one keeps the browser's default.
  auto set = [&](std::string_view key, const std::optional<double>& v) {
    if (v) p.Set(key, *v);
  };
  set("paperWidth", opts.paperWidth);
  set("paperHeight", opts.paperHeight);
  set("marginTop", opts.marginTop);
  set("marginBottom", opts.marginBottom);
  set("marginLeft", opts.marginLeft);
  set("marginRight", opts.marginRight);
  if (!opts.pageRanges.empty()) p.Set("pageRanges", opts.pageRanges);
  json::Value r = TRY(Call(ctx, "Page.printToPDF", p));
  return DataOf("Page.printToPDF", r);
}

base::Status Tab::Close(const base::Context& ctx) {
  // Of several concurrent calls only the first does the work; the others return Ok at once,
  // without waiting for the browser's answer.
  if (closed_.exchange(true)) return base::Ok();
  // Calls still waiting on the tab end now, not when the browser gets round to closing it.
  conn_->DropSession(session_, base::Errorw(ErrTabGone, "{}: closed", ErrTabGone));
  if (conn_->Dead()) return base::Ok();  // the browser is gone, and the tab with it
  // Names the tab by its target id, not its session, so the session dropped above does not fail
  // this request.
  auto asked = conn_->CloseTarget(ctx, target_);
  // A browser that goes away during the wait takes the tab with it, so that counts as closed.
  if (asked || base::Is(asked.error(), ErrBrowserGone)) return base::Ok();
  // The caller gave up waiting: still ask, so the tab does not linger.
  (void)conn_->CloseTarget(target_);
  return base::Fail(asked.error());
}

}  // namespace vantle::cdp
