// Text measurement in one persistent tab of the renderer's browser, with a cache in front and
// the layout estimator behind.
#include <charconv>

#include "base/strings.h"
#include "json/write.h"
#include "platform/cdp/tab.h"
#include "render/fonts.h"
#include "render/renderer_state.h"
#include "render/requests.h"
#include "render/text_css.h"

namespace vantle::render {

namespace {

// The page script of the measuring tab. __pendMeasure(specs) loads each spec's stylesheet once
// per tab and waits for its font (each wait at most 5 s, failures ignored), then lays every
// text out in a hidden host and answers [width, height] per spec. The texts are all appended
// before any box is read, so the browser lays them out once.
//
// The page is written into the new tab's blank document rather than navigated to: a
// navigation waits for a load and, on a busy machine, is most of what the first measurement
// costs. Written with its doctype, the page lays text out in standards mode like the pages
// that are captured (a blank document is in quirks mode).
constexpr std::string_view kPageScript = R"js((() => {
  if (!document.doctype) {
    document.open();
    document.write('<!DOCTYPE html><html><head><meta charset="utf-8"></head><body style="margin:0"></body></html>');
    document.close();
  }
  window.__pendLinks = new Set();
  const within = (p, ms) => Promise.race([p, new Promise((r) => setTimeout(r, ms))]);
  window.__pendMeasure = async (specs) => {
    for (const s of specs) {
      if (s.href && !window.__pendLinks.has(s.href)) {
        window.__pendLinks.add(s.href);
        const link = document.createElement("link");
        link.rel = "stylesheet";
        const loaded = new Promise((r) => { link.onload = r; link.onerror = r; });
        link.href = s.href;
        document.head.appendChild(link);
        await within(loaded, 5000);
      }
      if (s.font) {
        try { await within(document.fonts.load(s.font, s.content || "x"), 5000); } catch (e) {}
      }
    }
    let host = document.getElementById("m");
    if (!host) {
      host = document.createElement("div");
      host.id = "m";
      document.body.appendChild(host);
    }
    host.setAttribute("style", "position:absolute;left:0;top:0;visibility:hidden");
    const divs = specs.map((s) => {
      const d = document.createElement("div");
      d.setAttribute("style", s.css + (s.width > 0 ? ";width:" + s.width + "px" : ";display:inline-block"));
      d.textContent = s.content;
      host.appendChild(d);
      return d;
    });
    const out = divs.map((d) => {
      const r = d.getBoundingClientRect();
      return [r.width, r.height];
    });
    for (const d of divs) d.remove();
    return out;
  };
  return true;
})())js";

}  // namespace

std::string_view measurePageScript() { return kPageScript; }

std::string measureKey(std::string_view css, double width, bool webFonts,
                       std::string_view content) {
  std::string key;
  key.reserve(css.size() + content.size() + 32);
  key.append(css);
  key.push_back('\0');
  key.append(base::PlainNumber(width));
  key.push_back('\0');
  key.append(webFonts ? "true" : "false");
  key.push_back('\0');
  key.append(content);
  return key;
}

layout::Extent Renderer::MeasureText(const layout::TextStyle& style, double width) const {
  State& s = *s_;
  const std::string css = declString(TextDecls(style, width > 0));
  const bool webFonts = s.webFonts;
  const std::string key = measureKey(css, width, webFonts, style.Content);
  {
    std::lock_guard lock(s.cacheMu);
    if (auto it = s.cache.find(key); it != s.cache.end()) return it->second;
  }
  // Measuring runs inside script runs, which cannot wait for a first download of the browser.
  if (s.unresolved()) return s.estimate.MeasureText(style, width);

  json::Value spec = json::Value::Record();
  spec.Set("css", css);
  spec.Set("content", style.Content);
  spec.Set("width", width > 0 ? width : 0.0);
  if (webFonts && !IsSystemFamily(style.Family)) {
    FontSet one;
    one.Add(style);
    spec.Set("href", one.Href());
    spec.Set("font", FontShorthand(style));
  }
  auto measured = s.measure(spec);
  if (!measured) {
    if (!s.warned.exchange(true)) {
      s.log.Warn("text measurement falls back to estimates", {{"error", measured.error()}});
    }
    return s.estimate.MeasureText(style, width);
  }
  layout::Extent e = *measured;
  if (width > 0) e.W = width;
  std::lock_guard lock(s.cacheMu);
  if (s.cache.size() >= maxCacheSize) s.cache = {};
  s.cache[key] = e;
  return e;
}

base::Result<layout::Extent> Renderer::State::measure(const json::Value& spec) {
  TRY(err());
  std::lock_guard lock(measureMu);
  cdp::Tab* t = TRY(tab());
  json::Value list = json::Value::Array();
  list.Push(spec);
  const std::string specs = TRY(json::Write(list));
  auto [ctx, cancel] = base::WithTimeout(base::Background(), measureTimeout);
  auto answer = t->Evaluate(ctx, "window.__pendMeasure(" + specs + ")");
  cancel();
  if (!answer) {
    dropTab();  // the next measurement starts over in a new tab
    return base::Fail(base::Wrap("measure text", answer.error()));
  }
  const size_t n = answer->IsArray() ? answer->Size() : 0;
  if (n != 1) return base::Failf("measure text: got {} results", n);
  const json::Value pair = answer->At(0);
  if (!pair.IsArray() || pair.Size() != 2 || !pair.At(0).IsNumber() || !pair.At(1).IsNumber()) {
    return base::Fail("measure text: the answer is not a size");
  }
  return layout::Extent{pair.At(0).AsNumber(), pair.At(1).AsNumber()};
}

base::Result<cdp::Tab*> Renderer::State::tab() {
  if (measureTab && measureTab->Alive()) return measureTab.get();
  dropTab();
  // No caller context here: the launch and the opening are bounded on their own.
  std::shared_ptr<cdp::Browser> browser = TRY(browserCtx(base::Background()));
  auto [ctx, cancel] = base::WithTimeout(base::Background(), measureTimeout);
  auto opened = browser->NewTab(ctx);
  if (!opened) {
    cancel();
    return base::Fail(base::Wrap("open measure tab", opened.error()));
  }
  std::unique_ptr<cdp::Tab> t = std::move(*opened);
  // Text styles are document text: the measuring page may load web fonts and nothing else.
  base::Status ready = t->GuardRequests(
      ctx, [](std::string_view url) { return AllowedRequest(url, RequestPolicy{}); });
  if (ready) {
    auto setup = t->Evaluate(ctx, kPageScript);
    if (!setup) ready = base::Fail(setup.error());
  }
  cancel();
  if (!ready) {
    auto [closing, stop] = base::WithTimeout(base::Background(), std::chrono::seconds(5));
    (void)t->Close(closing);
    stop();
    return base::Fail(base::Wrap("open measure tab", ready.error()));
  }
  measureTab = std::move(t);
  return measureTab.get();
}

void Renderer::State::dropTab() {
  if (!measureTab) return;
  auto [ctx, cancel] = base::WithTimeout(base::Background(), std::chrono::seconds(5));
  (void)measureTab->Close(ctx);
  cancel();
  measureTab.reset();
}

}  // namespace vantle::render
