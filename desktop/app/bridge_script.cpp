#include "desktop/app/bridge_script.h"

#include "json/value.h"
#include "json/write.h"

namespace vantle::desktop::app {

const std::string& BridgeScript() {
  // fetch and the globals it needs are taken before any page script runs, so a page that
  // replaces them later cannot see or change what the channel sends.
  static const std::string script = R"JS((() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__VANTLE_DESKTOP__")) return;
  const fetchFn = window.fetch.bind(window);
  const parse = JSON.parse, stringify = JSON.stringify, encode = encodeURIComponent;
  const base = "vantle-ipc://localhost/";
  const listeners = new Map();

  async function send(name, init) {
    let res;
    try {
      res = await fetchFn(base + encode(String(name)), init);
    } catch (e) {
      throw String((e && e.message) || e);
    }
    const text = await res.text();
    let value = null;
    if (text !== "") {
      try { value = parse(text); } catch { value = text; }
    }
    if (res.ok) return value;
    throw typeof value === "string" ? value : text;
  }
  function invoke(name, args) {
    return send(name, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: stringify(args === undefined ? {} : args),
    });
  }
  function invokeRaw(name, bytes, headers) {
    const h = Object.assign({}, headers || {});
    h["Content-Type"] = "application/octet-stream";
    return send(name, { method: "POST", headers: h, body: bytes });
  }
  function listen(event, handler) {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = (payload) => handler(payload);
    set.add(entry);
    return () => { set.delete(entry); };
  }
  function emit(event, payload) {
    for (const h of Array.from(listeners.get(event) || [])) {
      try { h(payload); } catch (e) { console.error(e); }
    }
  }
  Object.defineProperty(window, "__VANTLE_DESKTOP__", {
    value: Object.freeze({ desktop: true, invoke, invokeRaw, listen }),
  });
  Object.defineProperty(window, "__VANTLE_DESKTOP_EMIT__", { value: emit });
})();
)JS";
  return script;
}

std::string EmitScript(std::string_view event, std::string_view payload_json) {
  std::string name = json::Write(json::Value(event)).value_or("\"\"");
  return "window.__VANTLE_DESKTOP_EMIT__ && window.__VANTLE_DESKTOP_EMIT__(" + name + ", " +
         std::string(payload_json) + ");";
}

}  // namespace vantle::desktop::app
