// Reading typed records of this component back from JSON (event logs, session records). The
// rules are those of the records' writers read in reverse: a member that is missing or null
// keeps its zero value, unknown members are ignored, and a member of the wrong kind fails the
// whole record.
#pragma once

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "base/gofmt.h"
#include "json/value.h"

namespace vantle::agent::detail {

// Reads the members of one JSON object into fields, keeping the first failure.
class Fields {
 public:
  Fields(const json::Value& v, std::string_view record) : v_(v), record_(record) {
    if (!v.IsObject() && !v.IsNull()) {
      fail(fmt::format("json: cannot decode {} as {}", json::KindName(v), record));
    }
  }

  void Str(std::string_view key, std::string& out) {
    if (const json::Value* m = member(key)) {
      if (m->IsString()) {
        out = m->AsString();
      } else {
        mismatch(key, *m, "string");
      }
    }
  }

  void Bool(std::string_view key, bool& out) {
    if (const json::Value* m = member(key)) {
      if (m->IsBool()) {
        out = m->AsBool();
      } else {
        mismatch(key, *m, "bool");
      }
    }
  }

  void Num(std::string_view key, double& out) {
    if (const json::Value* m = member(key)) {
      if (m->IsNumber()) {
        out = m->AsNumber();
      } else {
        mismatch(key, *m, "number");
      }
    }
  }

  template <class I>
  void Int(std::string_view key, I& out) {
    if (const json::Value* m = member(key)) {
      const double d = m->AsNumber();
      // The bounds as doubles: the lowest is exact, and max + 1 is the first double past the
      // range (a power of two).
      constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
      constexpr double past = static_cast<double>(std::numeric_limits<I>::max() / 2 + 1) * 2;
      if (!m->IsNumber() || std::trunc(d) != d || d < lo || d >= past) {
        mismatch(key, *m, "integer");
      } else {
        out = static_cast<I>(d);
      }
    }
  }

  void Time(std::string_view key, base::SysTime& out) {
    if (const json::Value* m = member(key)) {
      if (!m->IsString()) return mismatch(key, *m, "time");
      auto t = base::ParseRFC3339(m->AsString());
      if (!t) return fail(t.error().Text());
      out = *t;
    }
  }

  void Strings(std::string_view key, std::vector<std::string>& out) {
    if (const json::Value* m = member(key)) {
      if (!m->IsArray()) return mismatch(key, *m, "list of strings");
      std::vector<std::string> list;
      for (const json::Value& item : m->Items()) {
        if (!item.IsString() && !item.IsNull()) return mismatch(key, item, "string");
        list.push_back(item.AsString());
      }
      out = std::move(list);
    }
  }

  void StringMap(std::string_view key, std::map<std::string, std::string>& out) {
    if (const json::Value* m = member(key)) {
      if (!m->IsObject()) return mismatch(key, *m, "object of strings");
      std::map<std::string, std::string> map;
      for (const json::Member& kv : m->Members()) {
        if (!kv.second.IsString() && !kv.second.IsNull()) {
          return mismatch(key, kv.second, "string");
        }
        map[kv.first] = kv.second.AsString();
      }
      out = std::move(map);
    }
  }

  // Any JSON value, kept as it is (null when missing).
  void Raw(std::string_view key, json::Value& out) {
    if (const json::Value* m = member(key)) out = *m;
  }

  // A nested record read by T::FromJSON.
  template <class T>
  void Record(std::string_view key, std::optional<T>& out) {
    if (const json::Value* m = member(key)) {
      auto r = T::FromJSON(*m);
      if (!r) return fail(r.error().Text());
      out = std::move(*r);
    }
  }
  template <class T>
  void Record(std::string_view key, T& out) {
    if (const json::Value* m = member(key)) {
      auto r = T::FromJSON(*m);
      if (!r) return fail(r.error().Text());
      out = std::move(*r);
    }
  }

  // A list of records read by T::FromJSON.
  template <class T>
  void Records(std::string_view key, std::vector<T>& out) {
    if (const json::Value* m = member(key)) {
      if (!m->IsArray()) return mismatch(key, *m, "list");
      std::vector<T> list;
      for (const json::Value& item : m->Items()) {
        auto r = T::FromJSON(item);
        if (!r) return fail(r.error().Text());
        list.push_back(std::move(*r));
      }
      out = std::move(list);
    }
  }

  base::Status Done() const {
    if (err_) return base::Fail(*err_);
    return base::Ok();
  }

 private:
  // The member's value when it is there and not null, and no failure was seen yet.
  const json::Value* member(std::string_view key) const {
    if (err_) return nullptr;
    // Records have a handful of members: a walk comparing lengths first beats a search.
    for (const json::Member& kv : v_.Members()) {
      if (kv.first.size() == key.size() && kv.first == key) {
        return kv.second.IsNull() ? nullptr : &kv.second;
      }
    }
    return nullptr;
  }
  void mismatch(std::string_view key, const json::Value& got, std::string_view want) {
    fail(fmt::format("json: cannot decode {} as {}.{} of type {}", json::KindName(got), record_,
                     key, want));
  }
  void fail(std::string text) {
    if (!err_) err_ = base::Error(std::move(text));
  }

  const json::Value& v_;
  std::string_view record_;
  std::optional<base::Error> err_;
};

}  // namespace vantle::agent::detail
