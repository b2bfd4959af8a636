/*
 * Builds the JavaScript that connects pages to the program. The page side turns calls into POST
 * requests to the vantle-ipc scheme, with the command name in the URL; events travel the other
 * way, when the program evaluates an EmitScript string that calls the page's listeners. The first
 * script must have run in a page before the second has an effect there.
 */
#include "desktop/app/bridge_script.h"

#include "json/value.h"
#include "json/write.h"

namespace vantle::desktop::app {

// Returns one string built on first use, so the reference stays valid. In the script, a 20 MiB raw
// body becomes ceil(20 / 8) = 3 parts at offsets 0, 8 MiB and 16 MiB, the last of 4 MiB; exactly 8
// MiB still goes whole. The final call is sent only after all parts succeed. Failures are thrown
// as strings. emit walks a copy of the listener set, so a handler may stop itself, and one that
// throws is logged without holding up the rest.
const std::string& BridgeScript() {
  // fetch and the globals it needs are taken before any page script runs, so a page that
  // replaces them later cannot see or change what the channel sends.
  static const std::string script = R"JS((() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__VANTLE_DESKTOP__")) return;
  const fetchFn = window.fetch.bind(window);
  const parse = JSON.parse, stringify = JSON.stringify, encode = encodeURIComponent;
  const all = Promise.all.bind(Promise), ceil = Math.ceil, isView = ArrayBuffer.isView;
  const Bytes = Uint8Array, Buffer = ArrayBuffer;
  const randomBytes = crypto.getRandomValues.bind(crypto);
  // A body larger than this goes ahead in parts of this size, sent together: the web view hands
  // the program several smaller bodies at once several times faster than one large body.
  const partSize = 8 * 1024 * 1024;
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
  function uploadID() {
    let id = "";
    for (const b of randomBytes(new Bytes(16))) id += (b < 16 ? "0" : "") + b.toString(16);
    return id;
  }
  async function invokeRaw(name, bytes, headers) {
    const h = Object.assign({}, headers || {});
    h["Content-Type"] = "application/octet-stream";
    const view = bytes instanceof Buffer ? new Bytes(bytes)
      : isView(bytes) ? new Bytes(bytes.buffer, bytes.byteOffset, bytes.byteLength) : null;
    if (view === null || view.byteLength <= partSize) {
      return send(name, { method: "POST", headers: h, body: bytes });
    }
    // The parts first, then the call naming them, with an empty body of its own.
    const id = uploadID(), count = ceil(view.byteLength / partSize);
    const parts = [];
    for (let i = 0; i < count; i++) {
      parts.push(send("__part", {
        method: "POST",
        headers: {
          "Content-Type": "application/octet-stream", "X-Vantle-Upload": id,
          "X-Vantle-Size": String(view.byteLength), "X-Vantle-Offset": String(i * partSize),
        },
        body: view.subarray(i * partSize, (i + 1) * partSize),
      }));
    }
    await all(parts);
    h["X-Vantle-Upload"] = id;
    h["X-Vantle-Parts"] = String(count);
    return send(name, { method: "POST", headers: h, body: new Bytes(0) });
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
  // Written as JSON, so quotes or backslashes in the event name stay inside the string literal.
  std::string name = json::Write(json::Value(event)).value_or("\"\"");
  // The payload is inserted unchanged, so the caller must pass finished JSON; an empty one would
  // be a syntax error. The && makes the script do nothing in a page that lacks the channel.
  return "window.__VANTLE_DESKTOP_EMIT__ && window.__VANTLE_DESKTOP_EMIT__(" + name + ", " +
         std::string(payload_json) + ");";
}

}  // namespace vantle::desktop::app
