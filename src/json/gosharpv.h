// Go's "%#v" of a value decoded from JSON (an interface{} holding string, float64, bool, nil,
// map[string]interface{} or []interface{}). Messages that show a refused value print it in this
// literal form so that a string given where a number belongs shows its quotes.
#pragma once

#include <string>

#include "json/value.h"

namespace vantle::json {

// The text Go's fmt prints for %#v of the value:
//   string  "a\"b"                        (strconv.Quote)
//   number  16, 1.5, 1e+21, -0            (shortest form, as %g)
//   bool    true, false
//   null    <nil> at the top, interface {}(nil) inside a map or list
//   object  map[string]interface {}{"a":1, "b":"x"}   (keys sorted by bytes)
//   list    []interface {}{1, "a", true}
std::string GoSharpV(const json::Value& v);

}  // namespace vantle::json
