/*
 * Builds a child's variable list by replaying recorded changes over a base list. Keep, Set and
 * Unset just record what was asked; Build filters the base, applies the changes in order and
 * returns the survivors. The overload without arguments first puts the search path into a copy of
 * the current environment, then hands it to the other one.
 */
#include "proc/env.h"

#include <algorithm>
#include <unordered_map>

#include "proc/lookpath.h"

extern char** environ;

namespace vantle::proc {

namespace {

// Cuts at the first "=", so "A=b=c" gives "A". Both "NOEQUALS" and "=x" give an empty name, which
// Build skips.
std::string_view NameOf(std::string_view entry) {
  const size_t eq = entry.find('=');
  return eq == std::string_view::npos ? std::string_view() : entry.substr(0, eq);
}

}  // namespace

bool IsSecretName(std::string_view name) {
  return std::find(kSecretNames.begin(), kSecretNames.end(), name) != kSecretNames.end();
}

void Env::Keep(std::string_view name) {
  if (std::find(kept_.begin(), kept_.end(), name) == kept_.end()) kept_.emplace_back(name);
}

void Env::Set(std::string_view name, std::string_view value) {
  // Appended and not merged, because the order of Set and Unset decides the result.
  changes_.push_back(Change{std::string(name), std::string(value), false});
}

void Env::Unset(std::string_view name) { changes_.push_back(Change{std::string(name), {}, true}); }

std::vector<std::string> Env::Build(std::span<const std::string> base) const {
  // Entries in first-seen order, each name's latest value in place.
  std::vector<std::string> out;
  std::unordered_map<std::string, size_t> index;
  std::vector<bool> removed;
  auto put = [&](std::string_view name, std::string entry) {
    // A new name is given the slot about to be filled. A repeated one finds its old slot, so a
    // second PATH overwrites the first where it stands.
    auto [it, fresh] = index.try_emplace(std::string(name), out.size());
    if (fresh) {
      out.push_back(std::move(entry));
      removed.push_back(false);
    } else {
      out[it->second] = std::move(entry);
      removed[it->second] = false;
    }
  };
  if (inherit_) {
    for (const std::string& entry : base) {
      std::string_view name = NameOf(entry);
      if (name.empty()) continue;
      if (IsSecretName(name) && std::find(kept_.begin(), kept_.end(), name) == kept_.end()) {
        continue;
      }
      put(name, entry);
    }
  }
  for (const Change& c : changes_) {
    if (c.unset) {
      // Marked and not erased, so the positions held in index stay valid and a later Set revives
      // the same slot. An unknown name changes nothing.
      if (auto it = index.find(c.name); it != index.end()) removed[it->second] = true;
      continue;
    }
    // Changes bypass the secret check above, so an explicit Set gets through.
    put(c.name, c.name + "=" + c.value);
  }
  std::vector<std::string> result;
  result.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    if (!removed[i]) result.push_back(std::move(out[i]));
  }
  return result;
}

std::vector<std::string> Env::Build() const {
  std::vector<std::string> base = CurrentEnviron();
  // The daemon's search path, which may have been widened without touching the environment.
  const std::string path = SearchPath();
  bool found = false;
  for (std::string& entry : base) {
    if (NameOf(entry) == "PATH") {
      entry = "PATH=" + path;
      found = true;
    }
  }
  // An empty search path adds no PATH. With Inherit(false) the PATH placed here is dropped with
  // the rest of base.
  if (!found && !path.empty()) base.push_back("PATH=" + path);
  return Build(base);
}

std::vector<std::string> CurrentEnviron() {
  std::vector<std::string> out;
  // environ can be null, for example after clearenv.
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

}  // namespace vantle::proc
