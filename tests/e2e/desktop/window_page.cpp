/*
 * Drives an app window for end-to-end tests over two channels: JavaScript evaluated in the page
 * through the session, and xdotool for native windows that page script cannot reach. Ready has to
 * succeed first, since it installs the window.__t helpers behind Click, Shows, Create, Edit and
 * Content and records the main window id used by ClickAt and Dialogs. Native dialogs are found by
 * difference: take a Dialogs snapshot, trigger the dialog, pass the snapshot to NewDialog, then
 * send input to the returned id and wait with DialogGone.
 */
#include "window_page.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "json/write.h"

namespace vantle::e2e {
namespace {

using namespace std::chrono_literals;

// The page is up and Home (or a project) has rendered.
const char* kRendered =
    "return document.readyState === 'complete' && !!window.__VANTLE_DESKTOP__ && "
    "!!document.querySelector('#root > *')";

// Page helpers, defined once per page load.
const char* kHelpers = R"(
  window.__t = {
    button(text, scope) {
      const root = scope ? document.querySelector(scope) : document;
      if (!root) return null;
      return [...root.querySelectorAll("button, [role=menuitem]")]
        .find(b => b.textContent.trim() === text || b.getAttribute("aria-label") === text) || null;
    },
    click(text, scope) {
      const b = window.__t.button(text, scope);
      if (!b) throw new Error("no button " + text);
      b.click();
      return true;
    },
    text() { return document.body.textContent; },
    async call(method, path, body) {
      const c = window.__VANTLE__;
      const r = await fetch(c.apiBase + path, {method,
        headers: {"Authorization": "Bearer " + c.token, "Content-Type": "application/json"},
        body: body === undefined ? undefined : JSON.stringify(body)});
      if (!r.ok) throw new Error(method + " " + path + ": " + r.status + " " + await r.text());
      return await r.json();
    },
  };
  return true;)";

}  // namespace

// If writing fails, the "?" is not a valid JavaScript expression, so a script built from it fails
// to parse instead of running with a wrong value.
std::string Json(const json::Value& v) { return json::Write(v).value_or("?"); }
// Turns text into a quoted, escaped literal that can be spliced into a script: a"b becomes "a\"b".
std::string Js(const std::string& s) { return Json(json::Value(s)); }

bool WindowPage::Ready(std::chrono::milliseconds limit) {
  if (!session_.EvalUntil(kRendered, limit)) return false;
  Eval(kHelpers);
  auto w = session_.Windows("Vantle");
  // With no match or several, main_ could not be told apart from other windows, so this fails at
  // once without retrying.
  if (w.size() != 1) return false;
  main_ = w[0];
  return true;
}

// A script error is recorded as a non-fatal test failure and execution continues, which is why
// callers check the shape of the result before reading it.
json::Value WindowPage::Eval(const std::string& body) {
  std::string err;
  json::Value v = session_.Eval(body, &err);
  EXPECT_EQ(err, "") << body;
  return v;
}

bool WindowPage::Until(const std::string& body, std::chrono::milliseconds limit) {
  return session_.EvalUntil(body, limit);
}

void WindowPage::Click(const std::string& text, const std::string& scope) {
  Eval("return window.__t.click(" + Js(text) + ", " + (scope.empty() ? "null" : Js(scope)) + ")");
}

bool WindowPage::Shows(const std::string& text, std::chrono::milliseconds limit) {
  return Until("return window.__t.text().includes(" + Js(text) + ")", limit);
}

json::Value WindowPage::Create(const std::string& name) {
  return Eval("return await window.__t.call('POST', '/api/documents', {name: " + Js(name) + "})");
}

// ops_json is spliced in unescaped, so it must already be JSON text, such as an array of
// operations. The result is empty when the answer carries no ids array.
std::vector<std::string> WindowPage::Edit(const std::string& id, const std::string& ops_json) {
  json::Value answer = Eval("return await window.__t.call('POST', '/api/documents/" + id +
                            "/edit', {ops: " + ops_json + "})");
  std::vector<std::string> ids;
  json::Value list = answer.IsObject() ? answer.Get("ids") : json::Value();
  for (size_t i = 0; list.IsArray() && i < list.Size(); ++i) ids.push_back(list.At(i).AsString());
  return ids;
}

std::string WindowPage::Content(const std::string& id) {
  json::Value doc = Eval("return await window.__t.call('GET', '/api/documents/" + id + "')");
  return doc.IsObject() ? doc.Get("content").AsString() : "";
}

bool WindowPage::OpenProject(const std::string& id, const std::string& frame_id) {
  // Changing only the hash does not reload the page, so the helpers on window survive.
  Eval("location.hash = " + Js("#/project/" + id) + "; return true");
  return Until("const f = document.querySelector('iframe[data-frame-id=" + Js(frame_id) +
                   "]'); return !!f && f.getBoundingClientRect().width > 60",
               60s);
}

// Coordinates are relative to the page viewport: x 100 and width 301 give 250.5, rounded to 251.
// The {-1, -1} result means no usable answer came back.
std::pair<int, int> WindowPage::FrameCentre(const std::string& frame_id) {
  json::Value at = Eval("const r = document.querySelector('iframe[data-frame-id=" + Js(frame_id) +
                        "]').getBoundingClientRect(); return [Math.round(r.x + r.width / 2), "
                        "Math.round(r.y + r.height / 2)]");
  if (!at.IsArray() || at.Size() != 2) return {-1, -1};
  return {static_cast<int>(at.At(0).AsNumber()), static_cast<int>(at.At(1).AsNumber())};
}

void WindowPage::OpenSettings(const std::string& page) {
  Click("Settings", "nav[aria-label=Preferences]");
  // The page button may appear only after the first click takes effect. A failed assertion leaves
  // just this method, so the caller still continues.
  ASSERT_TRUE(Until("return !!window.__t.button(" + Js(page) +
                    ", 'nav[aria-label=\"Settings pages\"]')"));
  Click(page, "nav[aria-label=\"Settings pages\"]");
}

std::set<std::string> WindowPage::Dialogs() {
  std::stringstream ss(
      session_.X({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(app_)}));
  std::set<std::string> out;
  std::string id;
  while (ss >> id) {
    if (id != main_) out.insert(id);
  }
  return out;
}

// Returns an empty string on timeout. If several new windows appear together, the one whose id
// sorts first as a string is returned.
std::string WindowPage::NewDialog(const std::set<std::string>& known,
                                  std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    for (const auto& id : Dialogs()) {
      if (!known.contains(id)) {
        std::this_thread::sleep_for(700ms);  // mapped is not yet ready for keys
        return id;
      }
    }
    std::this_thread::sleep_for(100ms);
  }
  return "";
}

bool WindowPage::DialogGone(const std::string& id, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  // Presence is tested before the deadline, so a dialog that has already gone succeeds even with a
  // zero limit.
  while (Dialogs().contains(id)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

void WindowPage::Focus(const std::string& window) {
  session_.X({"xdotool", "windowactivate", "--sync", window});
  std::this_thread::sleep_for(300ms);
}

void WindowPage::Key(const std::string& window, const std::string& key) {
  Focus(window);
  session_.X({"xdotool", "key", "--clearmodifiers", key});
}

void WindowPage::ClickAt(int x, int y) {
  Focus(main_);
  session_.X({"xdotool", "mousemove", "--window", main_, std::to_string(x), std::to_string(y),
              "click", "1"});
}

void WindowPage::TypePath(const std::string& window, const std::string& path) {
  Focus(window);
  session_.X({"xdotool", "type", "--clearmodifiers", "/"});
  std::this_thread::sleep_for(500ms);
  // Selecting everything makes the path replace the slash typed above; otherwise /tmp/a would be
  // appended to it as //tmp/a.
  session_.X({"xdotool", "key", "--clearmodifiers", "ctrl+a"});
  session_.X({"xdotool", "type", "--clearmodifiers", "--delay", "30", path});
  std::this_thread::sleep_for(500ms);
  session_.X({"xdotool", "key", "--clearmodifiers", "Return"});
}

bool FileHolds(const std::string& path, const std::string& want, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  // The whole content must match, so a partly written file just leads to another read until the
  // limit passes.
  while (Session::ReadFile(path) != want) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

}  // namespace vantle::e2e
