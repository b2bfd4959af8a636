/*
 * Works on path text alone and never touches the file system, so a ".." after a symbolic link is
 * resolved by name only. Clean does the real work; Join and Dir cut or glue text and pass it
 * through Clean.
 */
#include "fsx/path.h"

namespace vantle::fsx {

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const size_t n = path.size();
  std::string out;
  out.reserve(n);
  size_t r = 0;
  size_t dotdot = 0;  // out[:dotdot] may not be backtracked over by ".."
  if (rooted) {
    out.push_back('/');
    // The leading slash is already in out, and setting dotdot to 1 keeps ".." from removing it.
    r = dotdot = 1;
  }
  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
      // Reading path[r + 1] in the test above stays in range: a "." at the very end was taken by
      // the branch before.
      r += 2;
      if (out.size() > dotdot) {
        // Cuts the last element with its slash: "a/b" becomes "a", and a further ".." leaves it
        // empty.
        size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('/');
        out.append("..");
        // A kept ".." must not be cancelled by the next one. For "../../a/..", dotdot ends at 5,
        // so only "a" is removed and "../.." remains.
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back('/');
      for (; r < n && path[r] != '/'; ++r) out.push_back(path[r]);
    }
  }
  if (out.empty()) return ".";
  return out;
}

std::string Join(std::initializer_list<std::string_view> elems) {
  std::string joined;
  bool any = false;
  for (std::string_view e : elems) {
    if (e.empty()) continue;
    if (any) joined.push_back('/');
    joined.append(e);
    any = true;
  }
  // Without the flag, all-empty input would come back from Clean as ".".
  return any ? Clean(joined) : std::string();
}

std::string Dir(std::string_view path) {
  const size_t slash = path.rfind('/');
  // The slash is kept in the cut, so "/a" gives "/" and not an empty string, which would clean to
  // ".".
  return Clean(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  // Only slashes were given, so nothing is left after trimming.
  if (path.empty()) return "/";
  return std::string(path);
}

}  // namespace vantle::fsx
