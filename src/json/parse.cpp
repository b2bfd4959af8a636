#include "json/parse.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/utf8.h"

namespace vantle::json {
namespace {

namespace utf8 = base::utf8;

// Bytes that stand for themselves inside a string: printable ASCII except '"' and '\'.
constexpr auto kPlain = [] {
  struct Table {
    bool at[256] = {};
  } t;
  for (int c = 0x20; c < 0x80; ++c) t.at[c] = c != '"' && c != '\\';
  return t;
}();

inline bool IsPlain(char c) { return kPlain.at[static_cast<unsigned char>(c)]; }
inline bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A byte as Go's encoding/json quotes it in error texts: Go's %q of the byte taken as a code
// point, between single quotes.
std::string QuoteChar(unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '\'':
      return R"('\'')";
    case '"':
      return R"('"')";
    case '\\':
      return R"('\\')";
    case '\a':
      return R"('\a')";
    case '\b':
      return R"('\b')";
    case '\f':
      return R"('\f')";
    case '\n':
      return R"('\n')";
    case '\r':
      return R"('\r')";
    case '\t':
      return R"('\t')";
    case '\v':
      return R"('\v')";
    default:
      break;
  }
  std::string out = "'";
  if (c < 0x20 || c == 0x7f) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
  } else if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0xa0 || c == 0xad) {  // not printable: C1 controls, no-break space, soft hyphen
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xf];
  } else {
    utf8::Append(out, c);
  }
  out += '\'';
  return out;
}

// Powers of ten that a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Work space kept per thread between parses, so that parsing a document does not regrow it
// (large allocations also make the allocator sweep its free lists).
struct Scratch {
  struct Frame {
    size_t start;  // first slot of this container's children in items or members
    bool object;
  };
  std::vector<Frame> frames;
  std::vector<Value> items;     // children of the open arrays, innermost last
  std::vector<Member> members;  // members of the open objects, innermost last

  void Clear() {
    frames.clear();
    items.clear();
    members.clear();
    // Do not hold on to the room an unusually large text needed.
    constexpr size_t kKeep = 1 << 16;
    if (items.capacity() > kKeep) items.shrink_to_fit();
    if (members.capacity() > kKeep) members.shrink_to_fit();
  }
};

class Parser {
 public:
  Parser(std::string_view text, Scratch& scratch)
      : begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        frames_(scratch.frames),
        items_(scratch.items),
        members_(scratch.members) {}

  base::Result<Value> Run();

 private:
  using Frame = Scratch::Frame;

  // The byte at the cursor; at the end of input a space, as Go's scanner feeds one there to
  // finish a number or report a token cut short.
  char Peek() const { return p_ < end_ ? *p_ : ' '; }
  void SkipSpace() {
    while (p_ < end_ && IsSpace(*p_)) ++p_;
  }

  bool Fail(char c, std::string_view context) {
    error_ = "invalid character ";
    error_ += QuoteChar(static_cast<unsigned char>(c));
    error_ += ' ';
    error_ += context;
    error_offset_ = static_cast<size_t>(p_ - begin_) + (p_ < end_ ? 1 : 0);
    return false;
  }
  bool Eof() {
    error_ = "unexpected end of JSON input";
    error_offset_ = static_cast<size_t>(end_ - begin_);
    return false;
  }
  // Each returns false after recording the error.
  bool ParseText(Value& v);
  bool ParseKey();
  bool ParseString(std::string_view& text);
  bool ParseStringSlow(std::string& out);
  bool ParseEscape(std::string& out);
  bool ParseHex4(int& out);
  bool ParseNumber(Value& out);
  bool ParseLiteral(std::string_view word);

  const char* const begin_;
  const char* p_;
  const char* const end_;
  std::vector<Frame>& frames_;
  std::vector<Value>& items_;
  std::vector<Member>& members_;
  std::string decoded_;
  std::string error_;
  size_t error_offset_ = 0;
  std::string range_error_;  // a number out of range; reported only when the syntax is fine
};

base::Result<Value> Parser::Run() {
  Value v;
  if (!ParseText(v)) {
    return base::Fail(base::Error::WithDetail(std::move(error_), SyntaxError{error_offset_}));
  }
  if (!range_error_.empty()) return base::Fail(std::move(range_error_));
  return v;
}

bool Parser::ParseText(Value& v) {
  SkipSpace();
  for (;;) {
    // A value starts at the cursor (white space already skipped).
    if (p_ == end_) return Eof();
    char c = *p_;
    switch (c) {
      case '{':
      case '[': {
        if (frames_.size() >= kMaxDepth) return Fail(c, "exceeded max depth");
        ++p_;
        SkipSpace();
        if (p_ == end_) return Eof();
        if (c == '{') {
          if (*p_ == '}') {
            ++p_;
            v = Value::Object();
            break;
          }
          frames_.push_back({members_.size(), true});
          if (!ParseKey()) return false;
        } else {
          if (*p_ == ']') {
            ++p_;
            v = Value::Array();
            break;
          }
          frames_.push_back({items_.size(), false});
        }
        continue;
      }
      case '"': {
        std::string_view s;
        if (!ParseString(s)) return false;
        v = Value(s);
        break;
      }
      case 't':
        if (!ParseLiteral("true")) return false;
        v = true;
        break;
      case 'f':
        if (!ParseLiteral("false")) return false;
        v = false;
        break;
      case 'n':
        if (!ParseLiteral("null")) return false;
        v = nullptr;
        break;
      default:
        if (c != '-' && !IsDigit(c)) return Fail(c, "looking for beginning of value");
        if (!ParseNumber(v)) return false;
        break;
    }
    // v is complete: hand it to the innermost open container, closing those that end here.
    for (;;) {
      SkipSpace();
      if (frames_.empty()) return p_ == end_ || Fail(*p_, "after top-level value");
      const Frame f = frames_.back();
      if (f.object) {
        members_.back().second = std::move(v);
      } else {
        items_.push_back(std::move(v));
      }
      if (p_ == end_) return Eof();
      c = *p_;
      if (c == ',') {
        ++p_;
        SkipSpace();
        if (f.object && !ParseKey()) return false;
        break;  // on to the next value
      }
      if (f.object && c == '}') {
        std::vector<Member> m(std::make_move_iterator(members_.begin() + f.start),
                              std::make_move_iterator(members_.end()));
        members_.resize(f.start);
        v = Value::Object(std::move(m));
      } else if (!f.object && c == ']') {
        std::vector<Value> items(std::make_move_iterator(items_.begin() + f.start),
                                 std::make_move_iterator(items_.end()));
        items_.resize(f.start);
        v = Value::Array(std::move(items));
      } else {
        return Fail(c, f.object ? "after object key:value pair" : "after array element");
      }
      ++p_;
      frames_.pop_back();
    }
  }
}

// Reads `"key" :` and the white space after it, adding a member with a null value.
bool Parser::ParseKey() {
  if (p_ == end_) return Eof();
  if (*p_ != '"') return Fail(*p_, "looking for beginning of object key string");
  std::string_view key;
  if (!ParseString(key)) return false;
  members_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                        std::forward_as_tuple());
  SkipSpace();
  if (p_ == end_) return Eof();
  if (*p_ != ':') return Fail(*p_, "after object key");
  ++p_;
  SkipSpace();
  return true;
}

// Reads a string starting at its opening quote. The text is the input itself when the string
// holds nothing to decode, else the decoded copy in decoded_; valid until the next string.
bool Parser::ParseString(std::string_view& text) {
  const char* start = ++p_;
  while (p_ < end_ && IsPlain(*p_)) ++p_;
  if (p_ < end_ && *p_ == '"') {
    text = std::string_view(start, static_cast<size_t>(p_ - start));
    ++p_;
    return true;
  }
  decoded_.assign(start, p_);
  if (!ParseStringSlow(decoded_)) return false;
  text = decoded_;
  return true;
}

// The rest of a string that holds escapes, non-ASCII bytes or errors.
bool Parser::ParseStringSlow(std::string& out) {
  for (;;) {
    if (p_ == end_) return Eof();
    const char c = *p_;
    if (IsPlain(c)) {
      const char* start = p_;
      while (++p_ < end_ && IsPlain(*p_)) {
      }
      out.append(start, p_);
    } else if (c == '"') {
      ++p_;
      return true;
    } else if (c == '\\') {
      if (!ParseEscape(out)) return false;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      return Fail(c, "in string literal");
    } else {
      const utf8::Decoded d = utf8::Decode(std::string_view(p_, static_cast<size_t>(end_ - p_)));
      if (utf8::IsValidAt(d)) {
        out.append(p_, d.size);
      } else {
        utf8::Append(out, utf8::kRuneError);
      }
      p_ += d.size;
    }
  }
}

bool Parser::ParseEscape(std::string& out) {
  ++p_;  // the backslash
  const char c = Peek();
  char plain;
  switch (c) {
    case '"':
    case '\\':
    case '/':
      plain = c;
      break;
    case 'b':
      plain = '\b';
      break;
    case 'f':
      plain = '\f';
      break;
    case 'n':
      plain = '\n';
      break;
    case 'r':
      plain = '\r';
      break;
    case 't':
      plain = '\t';
      break;
    case 'u': {
      ++p_;
      int r;
      if (!ParseHex4(r)) return false;
      if (r >= 0xD800 && r < 0xDC00) {
        // A high surrogate counts only when an escaped low surrogate follows; otherwise it is
        // U+FFFD and whatever follows is read on its own.
        if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
          int lo = 0;
          for (int i = 2; i < 6 && lo >= 0; ++i) {
            const int h = HexDigit(p_[i]);
            lo = h < 0 ? -1 : lo * 16 + h;
          }
          if (lo >= 0xDC00 && lo < 0xE000) {
            p_ += 6;
            utf8::Append(out, 0x10000 + ((static_cast<char32_t>(r) - 0xD800) << 10) +
                                  (static_cast<char32_t>(lo) - 0xDC00));
            return true;
          }
        }
        r = utf8::kRuneError;
      }
      utf8::Append(out, static_cast<char32_t>(r));  // lone low surrogates become U+FFFD too
      return true;
    }
    default:
      return Fail(c, "in string escape code");
  }
  out.push_back(plain);
  ++p_;
  return true;
}

bool Parser::ParseHex4(int& out) {
  out = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = Peek();
    const int h = HexDigit(c);
    if (h < 0) return Fail(c, "in \\u hexadecimal character escape");
    out = out * 16 + h;
    ++p_;
  }
  return true;
}

bool Parser::ParseLiteral(std::string_view word) {
  if (static_cast<size_t>(end_ - p_) >= word.size() &&
      std::memcmp(p_, word.data(), word.size()) == 0) {
    p_ += word.size();
    return true;
  }
  ++p_;  // the first letter chose the word
  for (size_t i = 1; i < word.size(); ++i, ++p_) {
    const char c = Peek();
    if (c != word[i]) {
      std::string context = "in literal ";
      context += word;
      context += " (expecting '";
      context += word[i];
      context += "')";
      return Fail(c, context);
    }
  }
  return true;
}

// Reads a number in JSON's grammar. Short ones (up to 19 significant digits, power of ten
// within ±22, mantissa exact in a double) are one exact multiplication or division, hence
// correctly rounded; the rest go to std::from_chars, which rounds as strtod does.
bool Parser::ParseNumber(Value& out) {
  const char* const start = p_;
  const bool negative = *p_ == '-';
  if (negative) ++p_;
  uint64_t mantissa = 0;
  int digits = 0;  // digits gathered into mantissa, leading zeros included
  int lead = 0;    // power of ten of the first significant digit: overflow or underflow?
  bool significant = false;
  char c = Peek();
  if (c == '0') {
    ++p_;
  } else if (c >= '1' && c <= '9') {
    significant = true;
    while (p_ < end_ && IsDigit(*p_)) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p_ - '0');
      ++digits;
      ++p_;
    }
    lead = digits - 1;
  } else {
    return Fail(c, "in numeric literal");
  }
  int fraction = 0;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    c = Peek();
    if (!IsDigit(c)) return Fail(c, "after decimal point in numeric literal");
    while (p_ < end_ && IsDigit(*p_)) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(*p_ - '0');
      ++digits;
      ++fraction;
      if (!significant && *p_ != '0') {
        significant = true;
        lead = -fraction;
      }
      ++p_;
    }
  }
  int exponent = 0;
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    c = Peek();
    const bool minus = c == '-';
    if (c == '+' || c == '-') {
      ++p_;
      c = Peek();
    }
    if (!IsDigit(c)) return Fail(c, "in exponent of numeric literal");
    while (p_ < end_ && IsDigit(*p_)) {
      if (exponent < 100000) exponent = exponent * 10 + (*p_ - '0');
      ++p_;
    }
    if (minus) exponent = -exponent;
  }
  const int scale = exponent - fraction;
  double d = 0;
  if (digits <= 19 && mantissa <= (uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
    d = static_cast<double>(mantissa);
    d = scale < 0 ? d / kPow10[-scale] : d * kPow10[scale];
    if (negative) d = -d;
  } else if (!significant) {
    d = negative ? -0.0 : 0.0;
  } else {
    auto [end, ec] = std::from_chars(start, p_, d);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
      if (lead + exponent < 0) {
        d = negative ? -0.0 : 0.0;
      } else if (range_error_.empty()) {
        range_error_ = "json: cannot unmarshal number ";
        range_error_.append(start, p_);
        range_error_ += " into Go value of type float64";
      }
    }
  }
  out = d;
  return true;
}

}  // namespace

base::Result<Value> Parse(std::string_view text) {
  thread_local Scratch scratch;
  auto result = Parser(text, scratch).Run();
  scratch.Clear();
  return result;
}

}  // namespace vantle::json
