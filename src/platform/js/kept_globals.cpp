#include "platform/js/kept_globals.h"

#include <utility>
#include <vector>

#include "platform/js/convert.h"
#include "platform/js/errors.h"

namespace vantle::js {

base::Result<json::Value> CaptureGlobals(Realm& realm, const json::Value& kept,
                                         const NameSet& skip) {
  // A new object sharing the member values: the caller's object stays as it was.
  json::Value out = kept.IsObject() ? json::Value::Object(kept.Members()) : json::Value::Object();
  std::vector<GlobalProperty> properties = TRY(realm.GlobalProperties());
  JSContext* cx = realm.Context();
  JS::RootedValue value(cx);
  for (const GlobalProperty& property : properties) {
    if (!property.enumerable || skip.contains(property.name)) continue;
    base::Result<json::Value> plain = [&]() -> base::Result<json::Value> {
      TRY(realm.GetGlobalRaw(property.name, &value));
      JSAutoRealm enter(cx, realm.Global());
      return ToPlainJson(cx, value);
    }();
    if (plain) {
      out.Set(property.name, std::move(*plain));
    } else if (base::Is(plain.error(), ErrInterrupted) || realm.Interrupted()) {
      return std::unexpected(std::move(plain.error()));
    }
    // Any other failure (no JSON form, a throwing getter or toJSON) keeps the earlier value.
  }
  return out;
}

base::Status RestoreGlobals(Realm& realm, const json::Value& kept) {
  if (!kept.IsObject()) return base::Ok();
  for (const json::Member& member : kept.Members()) {
    if (auto defined = realm.DefineGlobal(member.first, member.second); !defined) {
      return base::Fail(base::Wrapf(defined.error(), "restore global {}", member.first));
    }
  }
  return base::Ok();
}

}  // namespace vantle::js
