// Own properties of a global object, as Realm lists and defines them.
#pragma once

#include <string>

namespace vantle::js {

// One own property of the global object, named by a string.
struct GlobalProperty {
  std::string name;
  bool enumerable = false;
  // A fresh global already has a property of this name: a standard built-in ("Array", "Math",
  // "globalThis", "NaN", ...), whatever script has since done to it. False for what host
  // definitions, set-up scripts and snippets added.
  bool builtin = false;
};

// Attributes of a property defined from C++. The default is what an assignment to an
// undeclared name makes.
struct PropertyAttributes {
  bool enumerable = true;
  bool writable = true;
  bool configurable = true;
};

}  // namespace vantle::js
