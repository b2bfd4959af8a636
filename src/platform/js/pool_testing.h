// Helpers shared by the tests of this folder.
#pragma once

#include <string>

#include "json/parse.h"
#include "json/write.h"
#include "platform/js/pool.h"

namespace vantle::js::testing {

// A small pool shared by tests that need no pool of their own.
inline Pool& SharedPool() {
  static Pool pool({.threads = 2});
  return pool;
}

// Evaluates source in a fresh global.
inline base::Result<json::Value> Eval(const std::string& source, const Origin& origin = {}) {
  return SharedPool().Run([&](Realm& realm) { return realm.Evaluate(source, origin); });
}

// Compact JSON text of v, for readable comparisons.
inline std::string Text(const json::Value& v) {
  auto text = json::Write(v);
  return text ? *text : "<unwritable: " + text.error().Text() + ">";
}

// The result's JSON text, or "error: <text>".
inline std::string Outcome(const base::Result<json::Value>& r) {
  return r ? Text(*r) : "error: " + r.error().Text();
}

inline json::Value Parse(std::string_view text) {
  auto v = json::Parse(text);
  return v ? *v : json::Value("<bad test json>");
}

}  // namespace vantle::js::testing
