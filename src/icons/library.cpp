/*
 * Finds, unpacks and keeps the icon sets compiled into the program. A library name is resolved to
 * a row of a fixed table, and the row's data file is unpacked, read by a strict JSON reader into a
 * record and indexed for searching. Decoded records stay for the life of the process: a mutex
 * guards the decoding, and atomic slots let later readers pass without the lock. A malformed icon
 * does not fail its file; the reason is kept and reported when that icon is decoded.
 */
#include "icons/library.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "base/gofmt.h"
#include "base/strings.h"
#include "base/utf8.h"
#include "icons/names.h"
#include "platform/embed/embed.h"

namespace vantle::icons {

namespace embedded {
// The data files and their licences, compiled in by the build under "data/".
const embed::Tree& Files();
}  // namespace embedded

namespace {

// Aliases are compared with the kebab form of the wanted name, so they must be written in that
// form themselves.
constexpr std::string_view kMaterialAliases[] = {"material", "material-symbols", "material-icons"};
constexpr std::string_view kTablerAliases[] = {"tabler-icons"};
constexpr std::string_view kHeroAliases[] = {"hero"};
constexpr std::string_view kSimpleAliases[] = {"simple", "brands", "brand"};

// The order counts: the first row answers a blank name, the first match wins, and the error for an
// unknown name lists the keys in this order. The three Material rows share one data file and
// differ in their default variant.
constexpr libraryDef kLibraries[] = {
    {"lucide", "lucide", "default", {}},
    {"feather", "feather", "default", {}},
    {"phosphor", "phosphor", "regular", {}},
    {"Material Symbols Outlined", "material", "outlined", kMaterialAliases},
    {"Material Symbols Rounded", "material", "rounded", {}},
    {"Material Symbols Sharp", "material", "sharp", {}},
    {"tabler", "tabler", "outline", kTablerAliases},
    {"heroicons", "heroicons", "outline", kHeroAliases},
    {"simple-icons", "simple-icons", "default", kSimpleAliases},
};

// kebab of each key, worked out once: resolving runs on every lookup.
const std::array<std::string, std::size(kLibraries)>& kebabKeys() {
  // A local static is initialised once even when several threads arrive together, so no lock is
  // needed here.
  static const auto keys = [] {
    std::array<std::string, std::size(kLibraries)> out;
    for (size_t i = 0; i < std::size(kLibraries); ++i) out[i] = kebab(kLibraries[i].key);
    return out;
  }();
  return keys;
}

// Whole gzip streams (members one after another, as gzip readers accept them).
base::Result<std::string> gunzip(std::string_view file, std::string_view gz) {
  // The smallest gzip member has a header of 10 bytes and a trailer of 8. The test then asks for
  // the two magic bytes and method 8, deflate.
  auto isGzip = [](std::string_view m) {
    return m.size() >= 18 && static_cast<unsigned char>(m[0]) == 0x1f &&
           static_cast<unsigned char>(m[1]) == 0x8b && m[2] == 8;
  };
  // Must come before the trailer is read below: it ensures that the last four bytes exist.
  if (!isGzip(gz)) return base::Failf("read icon library {}: gzip: invalid header", file);
  std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> d(
      libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
  if (!d) return base::Failf("read icon library {}: gzip: out of memory", file);
  // The trailer holds the size of the last member: right for one member, a start for several.
  size_t room = static_cast<unsigned char>(gz[gz.size() - 4]) |
                static_cast<unsigned char>(gz[gz.size() - 3]) << 8 |
                static_cast<unsigned char>(gz[gz.size() - 2]) << 16 |
                static_cast<size_t>(static_cast<unsigned char>(gz[gz.size() - 1])) << 24;
  // Deflate shrinks data at most 1032 times: no answer can need more room than that.
  const size_t most = gz.size() * 1032;
  // The size in the trailer may be damaged, so it is held within bounds: a file of 1000 bytes that
  // claims 4 GB gets 1032000 at first. The lower bound keeps room above 0, so doubling can work.
  // The bounds cannot cross, as the input has at least 18 bytes.
  room = std::clamp<size_t>(room, 64, most);
  std::string out;
  // One round for each member; the outputs are joined in out.
  while (!gz.empty()) {
    if (!isGzip(gz)) return base::Failf("decode icon library {}: gzip: invalid header", file);
    for (;;) {
      // Where this member's output starts. Earlier members lie before it and must survive a failed
      // try.
      const size_t at = out.size();
      out.resize(at + room);
      size_t in = 0, got = 0;
      const libdeflate_result rc = libdeflate_gzip_decompress_ex(d.get(), gz.data(), gz.size(), out.data() + at,
                                                                 room, &in, &got);
      // On success, in is the number of input bytes used and got the number written. The output is
      // cut to what was written, and the input moves on to the next member, if there is one.
      if (rc == LIBDEFLATE_SUCCESS) {
        out.resize(at + got);
        gz.remove_prefix(in);
        break;
      }
      // Drops the space of the failed try; the member is then decoded again from its start.
      out.resize(at);
      // Only a lack of space is worth another try, and not once the room has reached the upper
      // limit. Damaged data fails at once.
      if (rc != LIBDEFLATE_INSUFFICIENT_SPACE || room >= most) {
        return base::Failf("decode icon library {}: {}", file,
                           rc == LIBDEFLATE_INSUFFICIENT_SPACE ? "gzip: too large" : "gzip: invalid or cut data");
      }
      // With a last member of 100 bytes and a first one of 1000, the tries use 100, 200, 400, 800
      // and 1600 bytes. The larger room is kept for the members that follow.
      room *= 2;
    }
  }
  return out;
}

// A strict JSON reader that decodes a data file straight into the library record, without a
// generic tree in between: the largest file is 11 MB of JSON, and a tree of it would double
// what decoding holds at its peak.
class reader {
 public:
  // Keeps a view, so the text must outlive the reader.
  explicit reader(std::string_view text) : t_(text) {}

  // The first error met, if any.
  const std::optional<std::string>& error() const { return err_; }

  // Keeps the first message, as later ones are mostly results of it. The false lets a caller
  // report and give up in one return statement.
  bool fail(std::string msg) {
    if (!err_) err_ = std::move(msg);
    return false;
  }
  // Describes the byte at the cursor, so callers must leave i_ on the offending character. At the
  // end of the text the context is dropped for a message of its own.
  bool syntax(std::string_view context) {
    if (i_ >= t_.size()) return fail("unexpected end of JSON input");
    const char c = t_[i_];
    std::string shown = c == '\'' ? "'\\''" : c == '"' ? "'\"'" : std::string("'") + c + "'";
    // Control bytes and bytes outside ASCII are shown in hex, so a raw line feed appears as '\x0a'
    // and the message stays printable.
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
      shown = fmt::format("'\\x{:02x}'", static_cast<unsigned char>(c));
    }
    return fail(fmt::format("invalid character {} {}", shown, context));
  }

  void ws() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
  }
  // The next character after white space, or 0 at the end.
  char peek() {
    // Moves the cursor as well: afterwards i_ stands on the returned character, and callers take
    // it with one increment.
    ws();
    return i_ < t_.size() ? t_[i_] : '\0';
  }
  // False means that an error has been recorded, not just that text is left.
  bool atEnd() {
    ws();
    return i_ >= t_.size() || syntax("after top-level value");
  }

  // False has two meanings: the value is not null, or it is a broken null and the error is set.
  // Callers may go on to their type check in both cases, since a second failure does not replace
  // the first message.
  bool null() {
    if (peek() != 'n') return false;
    if (t_.substr(i_, 4) != "null") return syntax("in literal null (expecting 'u')");
    i_ += 4;
    return true;
  }

  // Reads a string into out, which gets no more room than it needs: the library keeps tens of
  // thousands of these.
  bool string(std::string& out) {
    if (!rawString()) return false;
    out.assign(scratch_);
    return true;
  }

 private:
  // Decodes the string at the cursor into scratch_, which holds it until the next string is read.
  // Callers that keep the text copy it out, while skip just drops it.
  bool rawString() {
    std::string& out = scratch_;
    out.clear();
    if (peek() != '"') return syntax("looking for beginning of value");
    ++i_;
    for (;;) {
      // Plain characters are copied in whole runs; a run ends at a quote, a backslash or a control
      // byte.
      size_t run = i_;
      while (run < t_.size()) {
        const auto c = static_cast<unsigned char>(t_[run]);
        if (c == '"' || c == '\\' || c < 0x20) break;
        ++run;
      }
      // The text has ended, or a control byte stands unescaped, which JSON forbids. The cursor
      // moves there so that the message shows that byte.
      if (run >= t_.size() || static_cast<unsigned char>(t_[run]) < 0x20) {
        i_ = run;
        return syntax("in string literal");
      }
      out.append(t_.substr(i_, run - i_));
      i_ = run + 1;
      if (t_[run] == '"') return true;
      if (i_ >= t_.size()) return syntax("in string escape code");
      const char e = t_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t r = 0;
          if (!hex4(r)) return false;
          if (r >= 0xD800 && r < 0xDC00 && t_.substr(i_, 2) == "\\u") {
            const size_t at = i_;
            i_ += 2;
            char32_t low = 0;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low < 0xE000) {
              r = 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00);
            } else {
              i_ = at;  // not a pair: the first half alone is invalid
              r = 0xFFFD;
            }
          } else if (r >= 0xD800 && r < 0xE000) {
            // A second half without a first, or a first half with no escape after it, becomes the
            // replacement character instead of failing the file.
            r = 0xFFFD;
          }
          base::utf8::Append(out, r);
          break;
        }
        default:
          // Steps back onto the character after the backslash, so that the message shows it.
          --i_;
          return syntax("in string escape code");
      }
    }
  }

 public:
  // Any value, read and dropped.
  bool skip(int depth = 0) {
    // Each level of nesting is a recursive call, so the limit keeps deep input from using up the
    // stack.
    if (depth > 512) return fail("exceeded max depth");
    const char c = peek();
    // Even a dropped string is decoded, so a bad escape in it is still an error.
    if (c == '"') return rawString();
    if (c == '{') {
      return object([&](const std::string&) { return skip(depth + 1); });
    }
    if (c == '[') {
      ++i_;
      // The empty array is handled apart because the loop expects a value first. That is also why
      // a comma before the closing bracket is refused.
      if (peek() == ']') {
        ++i_;
        return true;
      }
      for (;;) {
        if (!skip(depth + 1)) return false;
        const char d = peek();
        ++i_;
        if (d == ']') return true;
        if (d != ',') {
          // Back onto the character that is neither a comma nor a bracket, for the message.
          --i_;
          return syntax("after array element");
        }
      }
    }
    for (std::string_view lit : {"null", "true", "false"}) {
      // Only the literal's own letters are compared. For nullx the x stays unread, and the caller
      // refuses it where a comma or an end belongs.
      if (t_.substr(i_, lit.size()) == lit) {
        i_ += lit.size();
        return true;
      }
    }
    // A number: -? int frac? exp?
    const size_t start = i_;
    if (i_ < t_.size() && t_[i_] == '-') ++i_;
    auto digits = [&] {
      const size_t from = i_;
      while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
      return i_ > from;
    };
    // JSON allows no further digits after a leading zero: of 01 only the 0 is taken, and the
    // caller then meets the 1 as an error.
    if (i_ < t_.size() && t_[i_] == '0') {
      ++i_;
    } else if (!digits()) {
      // If a minus sign was taken, the fault lies inside a number; otherwise no value starts here
      // at all.
      return syntax(i_ > start ? "in numeric literal" : "looking for beginning of value");
    }
    if (i_ < t_.size() && t_[i_] == '.') {
      ++i_;
      if (!digits()) return syntax("after decimal point in numeric literal");
    }
    if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
      ++i_;
      if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
      if (!digits()) return syntax("in exponent of numeric literal");
    }
    return true;
  }

  // Calls member(key) with the reader before each member's value; member reads the value.
  template <class F>
  bool object(F&& member) {
    // The member callback must consume exactly one value, since the loop looks for a comma or the
    // closing brace right after it.
    if (peek() != '{') return syntax("looking for beginning of value");
    ++i_;
    if (peek() == '}') {
      ++i_;
      return true;
    }
    // A copy of its own, as scratch_ is overwritten when the member's value is read. The string is
    // reused, so a callback that keeps the key must copy it.
    std::string key;
    for (;;) {
      // Also refuses a comma before the closing brace, because a key has to follow each comma.
      if (peek() != '"') return syntax("looking for beginning of object key string");
      if (!string(key)) return false;
      if (peek() != ':') return syntax("after object key");
      ++i_;
      if (!member(key)) return false;
      const char d = peek();
      if (d == '}') {
        ++i_;
        return true;
      }
      if (d != ',') return syntax("after object key:value pair");
      ++i_;
    }
  }

 private:
  // Reads exactly four digits and leaves the cursor after them, or on the first character that is
  // not a hex digit.
  bool hex4(char32_t& r) {
    r = 0;
    for (int k = 0; k < 4; ++k, ++i_) {
      if (i_ >= t_.size()) return syntax("in \\u hexadecimal character escape");
      const char c = t_[i_];
      const int v = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (v < 0) return syntax("in \\u hexadecimal character escape");
      r = r * 16 + static_cast<char32_t>(v);
    }
    return true;
  }

  std::string_view t_;
  // The offset of the next unread byte.
  size_t i_ = 0;
  std::optional<std::string> err_;
  // Its capacity stays from one string to the next, which saves an allocation for each of them.
  std::string scratch_;
};

// A map of texts; null stands for an empty one. what names the map, item one of its members.
template <class Map>
bool readStrings(reader& r, std::string_view what, std::string_view item, Map& out) {
  // A null adds nothing and removes nothing from out.
  if (r.null()) return true;
  if (r.peek() != '{') return r.fail(fmt::format("{} is not an object", what));
  std::string value;
  return r.object([&](const std::string& key) {
    if (r.peek() != '"') return r.fail(fmt::format("{} {} is not a string", item, base::Quote(key)));
    if (!r.string(value)) return false;
    // The last of duplicate keys wins. If the map itself occurs twice in a file, its members are
    // merged.
    out.insert_or_assign(key, value);
    return true;
  });
}

// An entry is a string of markup or {"a": attributes, "b": markup}. An entry of another shape
// is kept with the reason, and the file still decodes.
bool readEntry(reader& r, iconEntry& e) {
  // The common shape: own stays null, which tells decodeIcon to use the attributes of the variant.
  if (r.peek() == '"') return r.string(e.body);
  auto own = std::make_unique<iconEntry::rare>();
  if (r.peek() != '{') {
    own->bad = "an icon is markup or an object of \"a\" and \"b\"";
    e.own = std::move(own);
    // The odd value is still read to its end, so the next icon is found; only broken JSON makes
    // this return false.
    return r.skip();
  }
  const bool ok = r.object([&](const std::string& key) {
    // Once the entry is known to be bad, its remaining members are just read past.
    if (!own->bad.empty()) return r.skip();
    if (key == "a") {
      if (r.null()) return true;
      if (r.peek() != '{') {
        own->bad = "\"a\" is not an object";
        return r.skip();
      }
      return r.object([&](const std::string& name) {
        if (r.peek() != '"') {
          own->bad = fmt::format("attribute {} is not a string", base::Quote(name));
          return r.skip();
        }
        std::string value;
        if (!r.string(value)) return false;
        own->attrs.insert_or_assign(name, std::move(value));
        return true;
      });
    }
    if (key == "b") {
      if (r.null()) return true;
      if (r.peek() != '"') {
        own->bad = "\"b\" is not a string";
        return r.skip();
      }
      return r.string(e.body);
    }
    return r.skip();
  });
  // Set even when there was no "a": an entry in object form then has no attributes, rather than
  // those of the variant.
  e.own = std::move(own);
  return ok;
}

bool readVariant(reader& r, const std::string& name, variantData& vd) {
  // A wrong shape at this level fails the whole file, unlike a wrong single icon.
  if (r.peek() != '{') return r.fail(fmt::format("variant {} is not an object", base::Quote(name)));
  return r.object([&](const std::string& key) {
    if (key == "attrs") {
      return readStrings(r, fmt::format("attributes of variant {}", base::Quote(name)), "variant attribute",
                         vd.attrs);
    }
    if (key != "icons") return r.skip();
    if (r.null()) return true;
    if (r.peek() != '{') return r.fail(fmt::format("icons of variant {} are not an object", base::Quote(name)));
    return r.object([&](const std::string& icon) {
      // Made anew for each icon, so nothing of the entry before it is left over.
      iconEntry e;
      if (!readEntry(r, e)) return false;
      vd.icons.insert_or_assign(icon, std::move(e));
      return true;
    });
  });
}

// On failure lib may be partly filled, so the caller must discard it.
base::Status readLibrary(std::string_view text, libraryData& lib) {
  reader r(text);
  if (r.peek() != '{') {
    // The value is read through first, so that broken JSON is reported as such and only
    // well-formed text gets the message about its shape.
    if (r.skip() && r.atEnd()) r.fail("a library is a JSON object");
  } else {
    // Takes the value of "library", which has to be a string but is not kept.
    std::string scratch;
    const bool ok = r.object([&](const std::string& key) {
      if (key == "library" || key == "version" || key == "license") {
        if (r.null()) return true;
        if (r.peek() != '"') return r.fail(fmt::format("\"{}\" is not a string", key));
        return r.string(key == "version" ? lib.version : key == "license" ? lib.license : scratch);
      }
      if (key == "variants") {
        if (r.null()) return true;
        if (r.peek() != '{') return r.fail("\"variants\" is not an object");
        return r.object([&](const std::string& name) {
          variantData& vd = lib.variants[name];
          vd = variantData{};  // of duplicate keys the last wins
          return readVariant(r, name, vd);
        });
      }
      if (key == "aliases") return readStrings(r, "\"aliases\"", "alias", lib.aliases);
      if (key == "colors") return readStrings(r, "\"colors\"", "colour of", lib.colors);
      if (key == "titles") return readStrings(r, "\"titles\"", "title of", lib.titles);
      // Members with other names are read past, so extra data in a file does no harm.
      return r.skip();
    });
    // The result can be ignored, as text after the object records an error that the next check
    // sees.
    if (ok) r.atEnd();
  }
  if (r.error()) return base::Fail(*r.error());
  return base::Ok();
}

// Turns separators into blanks, so that arrow-up_left becomes three words.
std::string blanked(std::string_view s) {
  std::string out(s);
  std::replace(out.begin(), out.end(), '-', ' ');
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

// byTitle and the search list, built once after decoding.
void index(libraryData& lib) {
  lib.byTitle.reserve(lib.titles.size());
  // Titles that are equal in compact form share one key, and the one walked last keeps it.
  for (const auto& [slug, title] : lib.titles) lib.byTitle.insert_or_assign(compact(title), slug);

  // Icon name to its position in lib.names, so an icon found in several variants gets one search
  // entry.
  stringMap<size_t> at;
  for (const auto& [name, vd] : lib.variants) {
    // The cast cannot lose bits, because decodeLibrary has refused files with more variants than
    // fit.
    const auto vi = static_cast<uint16_t>(lib.variantNames.size());
    lib.variantNames.push_back(name);
    for (const auto& [icon, entry] : vd.icons) {
      auto [it, fresh] = at.try_emplace(icon, lib.names.size());
      if (fresh) {
        // The search text is the name and then the title, in lower case and without separators. An
        // icon arrow-up that has no title gives "arrow up " with the blank at the end.
        std::string hay = icon + " ";
        if (auto t = lib.titles.find(icon); t != lib.titles.end()) hay += t->second;
        lib.names.push_back({.name = icon,
                             .hay = base::ToLower(blanked(hay)),
                             .plain = blanked(icon),
                             .variants = {}});
      }
      lib.names[it->second].variants.push_back(vi);  // variants are walked in ascending order
    }
  }
}

// Guards loaded and the filling of the slots in ready, and is held while a file decodes.
std::mutex loadMu;
// Data file name → decoded library, for the life of the process.
std::map<std::string, std::shared_ptr<const libraryData>, std::less<>> loaded;

// The same libraries for readers that must not wait while another file decodes: a slot per
// data file of the table, set once under loadMu.
constexpr std::string_view kFiles[] = {"lucide",  "feather",   "phosphor",    "material",
                                       "tabler", "heroicons", "simple-icons"};
// Null until the file is decoded. The slots do not own the libraries; the map above does.
std::array<std::atomic<const libraryData*>, std::size(kFiles)> ready{};

std::atomic<const libraryData*>* slotOf(std::string_view file) {
  for (size_t i = 0; i < std::size(kFiles); ++i) {
    if (kFiles[i] == file) return &ready[i];
  }
  // A file without a slot can still be loaded, but each call for it takes the lock.
  return nullptr;
}

}  // namespace

std::span<const libraryDef> libraries() { return kLibraries; }

base::Result<const libraryDef*> resolveLibrary(std::string_view name) {
  if (base::TrimSpace(name).empty()) return &kLibraries[0];
  // The key and the aliases are both compared in kebab form, so differences that kebab removes do
  // not matter. The pointer returned leads into the static table and stays valid.
  const std::string want = kebab(name);
  const auto& keys = kebabKeys();
  for (size_t i = 0; i < std::size(kLibraries); ++i) {
    if (keys[i] == want) return &kLibraries[i];
    for (std::string_view alias : kLibraries[i].aliases) {
      if (alias == want) return &kLibraries[i];
    }
  }
  std::string all;
  for (const libraryDef& d : kLibraries) {
    if (!all.empty()) all += ", ";
    all += d.key;
  }
  return base::Failf("unknown icon library {}; available: {}", base::Quote(name), all);
}

bool sameFamily(const libraryDef& def, std::string_view variant) {
  if (def.file != "material") return true;
  // The filled form belongs to its base style: rounded-fill becomes rounded, which fits the row
  // whose default is rounded and not the one for outlined. The other sets have a row of their own,
  // so there each variant counts as family.
  if (variant.ends_with("-fill")) variant.remove_suffix(5);
  return variant == def.defaultVariant;
}

base::Result<std::shared_ptr<const libraryData>> decodeLibrary(std::string_view file,
                                                               std::string_view gz) {
  std::string text = TRY(gunzip(file, gz));
  auto lib = std::make_shared<libraryData>();
  if (auto st = readLibrary(text, *lib); !st) {
    return base::Fail(base::Wrapf(st.error(), "decode icon library {}", file));
  }
  std::string().swap(text);  // all copied out: give it back before indexing
  // The index numbers variants in 16 bits; a larger count would wrap and point at the wrong ones.
  if (lib->variants.size() > UINT16_MAX) {
    return base::Failf("decode icon library {}: too many variants", file);
  }
  index(*lib);
  return std::shared_ptr<const libraryData>(std::move(lib));
}

base::Result<const libraryData*> load(std::string_view file) {
  auto* slot = slotOf(file);
  if (slot != nullptr) {
    // Pairs with the release store below: whoever sees the pointer also sees the finished library
    // behind it.
    if (const libraryData* lib = slot->load(std::memory_order_acquire)) return lib;
  }
  std::lock_guard lock(loadMu);
  // Looks again under the lock, as another thread may have decoded the file while this one waited.
  if (auto it = loaded.find(file); it != loaded.end()) return it->second.get();
  const std::string path = "data/" + std::string(file) + ".json.gz";
  const auto gz = embedded::Files().Read(path);
  if (!gz) return base::Failf("open icon library {}: open {}: file does not exist", file, path);
  // A failure leaves nothing behind, so the next call tries again.
  auto lib = TRY(decodeLibrary(file, *gz));
  loaded.emplace(std::string(file), lib);
  // Published after the map has taken ownership, so the pointer in the slot does not dangle when
  // the local one goes.
  if (slot != nullptr) slot->store(lib.get(), std::memory_order_release);
  return lib.get();
}

base::Result<Icon> decodeIcon(const variantData& variant, std::string_view key) {
  const auto it = variant.icons.find(key);
  if (it == variant.icons.end()) return base::Failf("decode icon {}: no such icon", key);
  const iconEntry& e = it->second;
  // Fills just the attributes and the body; the library, name and variant are left empty here.
  if (!e.own) return Icon{.Attrs = variant.attrs, .Body = e.body};
  // The reason stored while reading the file comes out here, for the one icon it concerns.
  if (!e.own->bad.empty()) return base::Failf("decode icon {}: {}", key, e.own->bad);
  return Icon{.Attrs = e.own->attrs, .Body = e.body};
}

}  // namespace vantle::icons
