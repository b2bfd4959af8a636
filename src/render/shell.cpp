/*
 * Finds a headless browser program in a cache folder or, when none is there, fetches one.
 * HeadlessShell looks in the cache, reads the version list, downloads the archive into a hidden
 * working folder beside the versions, unpacks it there and renames the result into place. The
 * rename comes last, so this code gives a folder its version name only once its contents are
 * complete. Both network steps check the address before the request and again on the address that
 * answered, and both return errStop from the body callback to end a transfer early, which is then
 * not treated as a failure in itself.
 */
#include "render/shell.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "base/strings.h"
#include "fsx/dirs.h"
#include "fsx/oserror.h"
#include "fsx/path.h"
#include "fsx/rename.h"
#include "json/parse.h"
#include "netguard/addr.h"
#include "render/http_status.h"
#include "render/shell_source.h"

namespace vantle::render {

namespace {

constexpr std::string_view kProduct = "chrome-headless-shell";

// Stops a transfer from inside its body callback; never reaches a caller.
const base::Error errStop{"transfer stopped"};

// The mode of a path (following links), or none when it cannot be examined.
std::optional<mode_t> modeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mode;
}

// Go's strconv.Atoi: an optional sign and decimal digits within 64 bits, nothing else.
std::optional<int64_t> atoi64(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    // The bound leaves room for the largest digit, so v * 10 + 9 cannot wrap. What it turns away
    // would be at least 18446744073709551610 after the step, far beyond the signed range checked
    // below.
    if (v > (UINT64_MAX - 9) / 10) return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (neg) {
    // The magnitude of INT64_MIN is one more than INT64_MAX. The negation is done unsigned, so
    // "-9223372036854775808" converts without signed overflow.
    if (v > uint64_t{INT64_MAX} + 1) return std::nullopt;
    return static_cast<int64_t>(0 - v);
  }
  if (v > uint64_t{INT64_MAX}) return std::nullopt;
  return static_cast<int64_t>(v);
}

// Removes the working folder of one download with everything in it, whatever the outcome.
struct removeAll {
  std::string path;
  ~removeAll() {
    std::error_code ec;
    // The error_code form reports through ec instead of throwing a filesystem_error, which would
    // end the program if it left a destructor.
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// What a body callback saw of the answer. The callbacks stop a transfer as soon as the answer
// is not 200, so that an error page is never read whole.
struct fetched {
  int status = 0;
  std::string url;  // the address that answered, after redirects
};

}  // namespace

int64_t compareVersions(std::string_view a, std::string_view b) {
  const std::vector<std::string_view> fa = base::Split(a, ".");
  const std::vector<std::string_view> fb = base::Split(b, ".");
  const size_t n = std::max(fa.size(), fb.size());
  for (size_t i = 0; i < n; ++i) {
    const int64_t x = i < fa.size() ? atoi64(fa[i]).value_or(0) : 0;
    const int64_t y = i < fb.size() ? atoi64(fb[i]).value_or(0) : 0;
    if (x == y) continue;
    int64_t d = 0;
    // The difference of two int64 values can leave the range, as INT64_MAX minus -1 does. Clamping
    // keeps the sign right, and the sign is what the sort in cachedShell uses.
    if (__builtin_sub_overflow(x, y, &d)) return x < y ? INT64_MIN : INT64_MAX;
    return d;
  }
  // Reached when the fields tie as numbers, as for "10.0" and "10.0.0", where the shorter text is
  // a prefix and sorts first. Without this step different names could compare as equal, and their
  // order after std::sort would be open.
  return a.compare(b);
}

std::string shellBinary(std::string_view versionDir, std::string_view platform) {
  std::string program(kProduct);
  if (platform.starts_with("win")) program += ".exe";
  return fsx::Join({versionDir, fmt::format("{}-{}", kProduct, platform), program});
}

std::string cachedShell(const std::string& cacheDir, std::string_view platform) {
  DIR* d = ::opendir(cacheDir.c_str());
  // A folder that cannot be opened counts as empty, which covers the first run, before
  // HeadlessShell has created it.
  if (d == nullptr) return "";
  std::vector<std::string> versions;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.empty() || name[0] == '.') continue;  // also ".", ".." and working folders
    bool dir = e->d_type == DT_DIR;
    // Some file systems leave d_type unset. The entry is then examined without following links, so
    // a symbolic link to a folder is no version here, just as DT_LNK is none above.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      dir = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode);
    }
    if (dir) versions.emplace_back(name);
  }
  ::closedir(d);
  std::sort(versions.begin(), versions.end(), [](const std::string& x, const std::string& y) {
    return compareVersions(x, y) < 0;
  });
  // Walks from the newest version down, so a folder that lacks its program is passed over for the
  // next older one.
  for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
    std::string program = shellBinary(fsx::Join({cacheDir, *it}), platform);
    if (auto mode = modeOf(program); mode && !S_ISDIR(*mode)) return program;
  }
  return "";
}

base::Result<StableShell> latestShell(const base::Context& ctx, const netguard::Client& client,
                                      std::string_view platform, std::string_view versionsURL) {
  constexpr std::string_view kWhat = "look up chrome-headless-shell";
  if (auto ok = checkShellSource(versionsURL); !ok) {
    return base::Fail(base::Wrap(kWhat, ok.error()));
  }
  std::string body;
  fetched head;
  netguard::Request req;
  req.url = std::string(versionsURL);
  req.on_body = [&](const netguard::Response& r, std::string_view chunk) -> base::Status {
    // Noted on each chunk, because a transfer ended by errStop comes back from Do as an error,
    // with no response to read the status and address from.
    head = {r.status, r.url};
    if (r.status != 200) return base::Fail(errStop);
    // body never grows past maxShellList, so the subtraction cannot wrap. With 10 bytes of room
    // and a chunk of 30, 10 are kept and the transfer stops; a chunk that fits exactly lets it go
    // on.
    const size_t room = maxShellList - body.size();
    body.append(chunk.substr(0, room));
    if (chunk.size() > room) return base::Fail(errStop);  // the rest is cut off
    return base::Ok();
  };
  auto resp = client.Do(ctx, req);
  if (resp) {
    head = {resp->status, resp->url};
  } else if (!resp.error().SameAs(errStop)) {
    return base::Fail(base::Wrap(kWhat, resp.error()));
  }
  if (head.status != 200) return base::Failf("{}: {}", kWhat, statusLine(head.status));
  // A redirect may lead from an accepted address to one that is not, so the list is parsed only if
  // the address that answered passes as well.
  if (auto ok = checkShellSource(head.url); !ok) return base::Fail(base::Wrap(kWhat, ok.error()));

  auto list = json::Parse(body);
  if (!list) return base::Fail(base::Wrap(kWhat, list.error()));
  if (!list->IsObject()) {
    return base::Failf("{}: json: cannot read the version list from a JSON {}", kWhat,
                       list->IsArray() ? "array" : "value that is not an object");
  }

  // From here on a list that lacks an expected part gives this one error, whichever part it is.
  // The earlier failures carry the look-up prefix instead.
  auto none = [&] { return base::Failf("no stable chrome-headless-shell for {}", platform); };
  const json::Value* channels = list->Find("channels");
  if (channels == nullptr || !channels->IsObject()) return none();
  const json::Value* stable = channels->Find("Stable");
  if (stable == nullptr || !stable->IsObject()) return none();
  const json::Value* version = stable->Find("version");
  const json::Value* downloads = stable->Find("downloads");
  if (version == nullptr || !version->IsString() || downloads == nullptr ||
      !downloads->IsObject()) {
    return none();
  }
  // A slash or backslash could lead out of the cache folder. A leading dot is refused too, because
  // cachedShell skips such names and would not find the version after the rename.
  const std::string& v = version->AsString();
  // The version becomes a folder name in the cache.
  if (v.empty() || v.find_first_of("/\\") != std::string::npos || v[0] == '.') return none();
  const json::Value* shells = downloads->Find(kProduct);
  if (shells == nullptr || !shells->IsArray()) return none();
  for (const json::Value& dl : shells->Items()) {
    if (!dl.IsObject()) continue;
    const json::Value* p = dl.Find("platform");
    const json::Value* url = dl.Find("url");
    if (p == nullptr || !p->IsString() || p->AsString() != platform) continue;
    // An entry for the right platform without a usable address is skipped rather than reported, so
    // a later one for the same platform can still match.
    if (url == nullptr || !url->IsString() || url->AsString().empty()) continue;
    return StableShell{v, url->AsString()};
  }
  return none();
}

base::Status download(const base::Context& ctx, const netguard::Client& client,
                      std::string_view url, const std::string& file) {
  constexpr std::string_view kWhat = "download chrome-headless-shell";
  if (auto ok = checkShellSource(url); !ok) return base::Fail(base::Wrap(kWhat, ok.error()));

  // Stays -1 until the first accepted chunk. Opening this late means that an error status or a
  // refused address leaves no file.
  int fd = -1;
  int64_t written = 0;
  bool tooLarge = false;
  fetched head;
  auto create = [&]() -> base::Status {
    if (fd >= 0) return base::Ok();
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return base::Fail(fsx::PathError("open", file, errno));
    return base::Ok();
  };
  // Writes the archive as it arrives: at most one byte over the limit, which tells a too large
  // archive from one of exactly the limit.
  netguard::Request req;
  req.url = std::string(url);
  req.on_body = [&](const netguard::Response& r, std::string_view chunk) -> base::Status {
    head = {r.status, r.url};
    if (r.status != 200) return base::Fail(errStop);
    // Tested before the file is opened or written, so nothing sent by a refused redirect target
    // reaches the disk.
    TRY(checkShellSource(r.url));
    TRY(create());
    // written never exceeds maxShellZip + 1, so the value is not negative before the cast. At
    // 419430400 bytes written, room is still 1, and one more byte sets tooLarge.
    const auto room = static_cast<size_t>(maxShellZip + 1 - written);
    std::string_view part = chunk.substr(0, room);
    while (!part.empty()) {
      const ssize_t n = ::write(fd, part.data(), part.size());
      if (n < 0) {
        // A signal came before any byte was taken, so the same bytes are offered again.
        if (errno == EINTR) continue;
        return base::Fail(fsx::PathError("write", file, errno));
      }
      written += n;
      // write may take fewer bytes than offered; the loop goes on with the rest.
      part.remove_prefix(static_cast<size_t>(n));
    }
    if (written > maxShellZip) {
      tooLarge = true;
      return base::Fail(errStop);
    }
    return base::Ok();
  };
  auto resp = client.Do(ctx, req);
  base::Status result = base::Ok();
  if (resp) {
    head = {resp->status, resp->url};
  } else if (!resp.error().SameAs(errStop)) {
    result = base::Fail(base::Wrap(kWhat, resp.error()));
  }
  // A transfer ended by errStop leaves result at Ok. The status test catches one stopped for its
  // status, while one stopped for its size has status 200 and is known only by tooLarge.
  if (result && !tooLarge) {
    if (head.status != 200) {
      result = base::Failf("{}: {}", kWhat, statusLine(head.status));
    } else if (auto ok = checkShellSource(head.url); !ok) {
      result = base::Fail(base::Wrap(kWhat, ok.error()));
    } else if (auto made = create(); !made) {  // an empty archive still makes its file
      result = base::Fail(base::Wrap(kWhat, made.error()));
    }
  }
  // close stands directly after the test of fd, so it runs for every opened file, whatever result
  // says. Its own failure is reported only when nothing went wrong before.
  if (fd >= 0 && ::close(fd) != 0 && result && !tooLarge) {
    result = base::Fail(base::Wrap(kWhat, fsx::PathError("close", file, errno)));
  }
  // The shift turns bytes into MiB: 419430400 >> 20 is 400.
  if (tooLarge) return base::Failf("{}: larger than {} MB", kWhat, maxShellZip >> 20);
  return result;
}

namespace {

std::string zipErrorText(int code) {
  zip_error_t ze;
  zip_error_init_with_code(&ze, code);
  // The text belongs to ze, so it is copied into a string before zip_error_fini releases it.
  std::string text = zip_error_strerror(&ze);
  zip_error_fini(&ze);
  return text;
}

// Copies one regular entry to target, never more than its declared size.
base::Status writeEntry(zip_t* za, zip_uint64_t index, uint64_t size, const std::string& target,
                        mode_t perm) {
  zip_file_t* in = zip_fopen_index(za, index, 0);
  if (in == nullptr) return base::Failf("open entry {}: {}", target, zip_strerror(za));
  // O_TRUNC lets a later entry of the same name replace the contents of an earlier one. The
  // process umask still takes its bits from perm.
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, perm);
  if (out < 0) {
    // Saved first, because zip_fclose may change errno.
    const int err = errno;
    zip_fclose(in);
    return base::Fail(fsx::PathError("open", target, err));
  }
  base::Status copied = base::Ok();
  std::vector<char> buf(1 << 16);
  // Counts down from the size that unzip added up, so the bytes written over all entries stay
  // within the total it checked, even if the data unpacks to more.
  uint64_t left = size;
  while (left > 0 && copied) {
    const zip_int64_t n = zip_fread(in, buf.data(), std::min<uint64_t>(buf.size(), left));
    if (n < 0) {
      copied = base::Failf("read entry {}: {}", target, zip_file_strerror(in));
      break;
    }
    if (n == 0) break;
    left -= static_cast<uint64_t>(n);
    for (const char* p = buf.data(); p < buf.data() + n;) {
      const ssize_t w = ::write(out, p, static_cast<size_t>(buf.data() + n - p));
      if (w < 0) {
        if (errno == EINTR) continue;
        copied = base::Fail(fsx::PathError("write", target, errno));
        break;
      }
      p += w;
    }
  }
  const int inClosed = zip_fclose(in);
  const int outClosed = ::close(out);
  // Read straight after close, before another call can change it; it has a meaning only when
  // outClosed is not 0.
  const int outErr = errno;
  if (!copied) return copied;
  if (outClosed != 0) return base::Fail(fsx::PathError("close", target, outErr));
  if (inClosed != 0) return base::Failf("close entry {}: {}", target, zipErrorText(inClosed));
  return base::Ok();
}

}  // namespace

base::Status unzip(const std::string& archive, const std::string& dest) {
  int code = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_RDONLY, &code);
  if (za == nullptr) return base::Failf("open {}: {}", archive, zipErrorText(code));
  struct closer {
    zip_t* za;
    // zip_discard releases the archive without writing anything back. It runs on every return
    // below, which lets the loops return from the middle.
    ~closer() { zip_discard(za); }
  } closeArchive{za};

  const zip_int64_t count = zip_get_num_entries(za, 0);
  // A negative count would turn into a huge size_t. Clamped to 0 it gives an empty vector, and
  // neither loop runs.
  std::vector<uint64_t> sizes(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
      return base::Failf("{}: entry {}: {}", archive, i, zip_strerror(za));
    }
    // An entry that states no size counts as 0, and writeEntry then copies nothing for it.
    const uint64_t size = (st.valid & ZIP_STAT_SIZE) != 0 ? st.size : 0;
    sizes[static_cast<size_t>(i)] = size;
    // total is at most 1 GiB before each addition, so adding up to 2^62 stays well below 2^64.
    total += std::min<uint64_t>(size, uint64_t{1} << 62);  // no wrap-around over many entries
    if (total > static_cast<uint64_t>(maxShellUnpacked)) {
      return base::Failf("unpacks to more than {} MB", maxShellUnpacked >> 20);
    }
  }

  // Names are joined as text and cleaned before the prefix test, so that neither ".." parts nor
  // an absolute name can step outside.
  const std::string root = fsx::Clean(dest);
  // The closing slash matters: with root "/a/out", the name "../outer/x" becomes "/a/outer/x",
  // which begins with "/a/out" but not with "/a/out/".
  const std::string prefix = root == "/" ? root : root + "/";
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
    if (raw == nullptr) return base::Failf("{}: entry {}: {}", archive, i, zip_strerror(za));
    const std::string name = raw;
    const std::string target = fsx::Clean(root + "/" + name);
    if (!target.starts_with(prefix)) {
      return base::Failf("entry {} leaves the archive", base::Quote(name));
    }

    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attr) != 0) {
      return base::Failf("{}: entry {}: {}", archive, i, zip_strerror(za));
    }
    bool folder = name.ends_with("/");
    bool regular = true;
    mode_t perm = 0;
    if (opsys == ZIP_OPSYS_UNIX || opsys == ZIP_OPSYS_OS_X) {
      // Unix archivers keep st_mode in the upper 16 bits: for a program stored as 0100755, type is
      // S_IFREG and perm is 0755.
      const mode_t mode = attr >> 16;
      const mode_t type = mode & S_IFMT;
      folder = folder || type == S_IFDIR;
      // Type 0 means that no file type was recorded, and is taken as a regular file. The mask on
      // the next line drops the setuid, setgid and sticky bits.
      regular = type == 0 || type == S_IFREG;
      perm = mode & 0777;
    } else {
      // MS-DOS attributes: 0x10 a folder, 0x01 read-only.
      folder = folder || (attr & 0x10) != 0;
      perm = (attr & 0x01) != 0 ? 0444 : 0666;
    }
    if (folder) {
      // Folders get 0755 instead of their archived bits, so one stored as read-only cannot block
      // the entries that go inside it.
      TRY(fsx::MkdirAll(target, 0755));
      continue;
    }
    if (!regular) return base::Failf("entry {} is not a regular file", base::Quote(name));
    // An archive may hold a file without an entry for its folder, or list the folder later.
    TRY(fsx::MkdirAll(fsx::Dir(target), 0755));
    TRY(writeEntry(za, index, sizes[static_cast<size_t>(i)], target, perm | 0600));
  }
  return base::Ok();
}

base::Result<std::string> HeadlessShell(const base::Context& ctx, const std::string& cacheDir,
                                        const netguard::Client& client,
                                        std::string_view versionsURL, const fsx::Ops& ops) {
  if (std::string cached = cachedShell(cacheDir, kShellPlatform); !cached.empty()) return cached;

  const StableShell stable = TRY(latestShell(ctx, client, kShellPlatform, versionsURL));

  // Comes after the look-up, so a failed look-up leaves no cache folder behind.
  TRY(fsx::MkdirAll(cacheDir, 0755, ops));
  // Lying inside cacheDir keeps the later rename within one folder tree, and the leading dot hides
  // the folder from cachedShell. mkdtemp replaces the X's in the string itself.
  std::string work = fsx::Join({cacheDir, ".download-XXXXXX"});
  if (::mkdtemp(work.data()) == nullptr) return base::Fail(fsx::PathError("mkdtemp", work, errno));
  // Runs on success too, when the unpacked folder has already been moved out and only the archive
  // is left to remove.
  removeAll cleanup{work};

  const std::string archive = fsx::Join({work, "shell.zip"});
  TRY(download(ctx, client, stable.url, archive));

  const std::string unpacked = fsx::Join({work, "unpacked"});
  if (auto ok = unzip(archive, unpacked); !ok) {
    return base::Fail(base::Wrap("unpack chrome-headless-shell", ok.error()));
  }
  // A folder at the program's path also has a mode and passes here; the cachedShell call after the
  // rename turns it down.
  if (!modeOf(shellBinary(unpacked, kShellPlatform))) {
    return base::Failf("chrome-headless-shell {}: binary missing from the download",
                       stable.version);
  }

  // Another process may have put the same version in place meanwhile; that is no failure.
  std::optional<base::Error> renameErr;
  if (auto moved = fsx::Rename(unpacked, fsx::Join({cacheDir, stable.version}), ops); !moved) {
    const int code = fsx::Errno(moved.error());
    // A rename onto a folder that has contents fails with either code, depending on the system.
    // Other errors are kept rather than returned, because the cache gets one more look first.
    if (code != EEXIST && code != ENOTEMPTY) renameErr = moved.error();
  }
  // Returns the newest usable version, which may be another than the one just unpacked if a
  // different process added it meanwhile.
  if (std::string cached = cachedShell(cacheDir, kShellPlatform); !cached.empty()) return cached;
  if (renameErr) return base::Fail(*renameErr);
  return base::Failf("chrome-headless-shell {}: not found after unpacking", stable.version);
}

}  // namespace vantle::render
