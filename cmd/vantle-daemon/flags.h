// Command-line flags: one or two leading dashes, "-name=value" or "-name value" for text flags, a
// boolean flag alone meaning true. Parsing stops at the first argument that is not a flag, and
// the rest is left alone, so a stray word never changes what a flag means.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantle::cmd {

// Returned by Parse for "-h" or "-help" when no such flag is defined: the caller prints the
// listing and exits successfully.
extern const base::Error ErrHelp;

class FlagSet {
 public:
  explicit FlagSet(std::string name) : name_(std::move(name)) {}

  // Defines a flag; the pointed-to value holds the default and receives the parsed value.
  void String(std::string name, std::string* value, std::string usage);
  void Bool(std::string name, bool* value, std::string usage);

  // Parses args (the words after the command). A bad flag gives the error to print.
  base::Status Parse(const std::vector<std::string>& args);

  // The arguments left after the flags.
  const std::vector<std::string>& Args() const { return rest_; }

  // "Usage of <name>:" and one entry per flag, sorted by name, with its help text and default.
  std::string Usage() const;

 private:
  struct flag {
    std::string* text = nullptr;
    bool* boolean = nullptr;
    std::string usage;
    std::string defaultText;
  };
  base::Status set(const std::string& name, flag& f, std::string_view value);

  std::string name_;
  std::map<std::string, flag, std::less<>> flags_;
  std::vector<std::string> rest_;
};

}  // namespace vantle::cmd
