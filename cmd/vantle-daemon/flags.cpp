/*
 * Parses command-line flags straight into variables that the caller owns. String and Bool register
 * a pointer under a name, Parse walks the words and stores each value through set, and Args then
 * gives what is left. All definitions must come before Parse, and the variables must outlive it. A
 * failed Parse keeps the values stored before the bad word and leaves Args empty.
 */
#include "flags.h"

#include <fmt/format.h>

#include "base/gofmt.h"

namespace vantle::cmd {

const base::Error ErrHelp{"flag: help requested"};

void FlagSet::String(std::string name, std::string* value, std::string usage) {
  // One of the two pointers is set and the other is null, which is how the flag's kind is told
  // later. The default is copied as text now, because Parse overwrites the variable and Usage must
  // still show it.
  flags_[std::move(name)] = flag{value, nullptr, std::move(usage), *value};
}

void FlagSet::Bool(std::string name, bool* value, std::string usage) {
  flags_[std::move(name)] = flag{nullptr, value, std::move(usage), *value ? "true" : "false"};
}

namespace {

// The boolean spellings a flag value may take.
bool parseBool(std::string_view v, bool& out) {
  static const char* yes[] = {"1", "t", "T", "true", "TRUE", "True"};
  static const char* no[] = {"0", "f", "F", "false", "FALSE", "False"};
  for (const char* s : yes) {
    // The comma stores the result first and then returns true for a recognized spelling.
    if (v == s) return out = true, true;
  }
  for (const char* s : no) {
    if (v == s) return out = false, true;
  }
  return false;
}

}  // namespace

base::Status FlagSet::set(const std::string& name, flag& f, std::string_view value) {
  if (f.boolean != nullptr) {
    bool b = false;
    if (!parseBool(value, b)) {
      return base::Failf("invalid boolean value {} for -{}: parse error", base::Quote(value), name);
    }
    *f.boolean = b;
  } else {
    *f.text = std::string(value);
  }
  return base::Ok();
}

base::Status FlagSet::Parse(const std::vector<std::string>& args) {
  rest_.clear();
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is too short to be a flag, so it also ends them and stays in the rest.
    if (a.size() < 2 || a[0] != '-') break;  // not a flag: the flags end here
    size_t dashes = a[1] == '-' ? 2 : 1;
    if (dashes == 2 && a.size() == 2) {  // "--" ends the flags and is consumed
      ++i;
      break;
    }
    std::string body = a.substr(dashes);
    // For "---addr=x" two dashes are removed and "-addr=x" remains, which is refused here.
    if (body.empty() || body[0] == '-' || body[0] == '=') {
      return base::Failf("bad flag syntax: {}", a);
    }
    std::string name = body;
    std::string value;
    bool hasValue = false;
    // Only the first "=" splits, so "-open=a=b" gives the value "a=b". With "-open=" the value is
    // empty but still counts as given.
    if (auto eq = body.find('='); eq != std::string::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      hasValue = true;
    }
    auto it = flags_.find(name);
    if (it == flags_.end()) {
      if (name == "help" || name == "h") return base::Fail(ErrHelp);
      return base::Failf("flag provided but not defined: -{}", name);
    }
    flag& f = it->second;
    if (f.boolean != nullptr) {
      // A boolean does not take the next word: "-fallback-port false" sets true, and "false" then
      // ends the flags.
      TRY(set(name, f, hasValue ? std::string_view(value) : std::string_view("true")));
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return base::Failf("flag needs an argument: -{}", name);
      // The next word is taken even when it starts with a dash, so "-addr -open" sets addr to
      // "-open".
      value = args[++i];
    }
    TRY(set(name, f, value));
  }
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return base::Ok();
}

std::string FlagSet::Usage() const {
  std::string out = fmt::format("Usage of {}:\n", name_);
  for (const auto& [name, f] : flags_) {
    out += "  -" + name;
    if (f.text != nullptr) out += " string";
    out += "\n    \t" + f.usage;
    if (f.text != nullptr && !f.defaultText.empty()) {
      out += " (default " + base::Quote(f.defaultText) + ")";
    }
    out += "\n";
  }
  return out;
}

}  // namespace vantle::cmd
