// The records of a sidecar file as JSON, both ways.
#include "comments/records.h"

#include <algorithm>

#include "base/gofmt.h"
#include "comments/comments.h"
#include "json/write.h"

namespace vantle::comments {

// The fraction keeps its significant digits and drops trailing zeros: 1.5 seconds past midnight
// ends in 00:00:01.5Z, a whole second has no fraction. time() below reads this form back.
std::string FormatTime(base::SysTime t) { return base::FormatRFC3339Nano(t); }

// The suffix goes after the whole name, extension included, so landing.vnt gives
// landing.vnt.comments.json and documents that differ just in extension keep separate sidecars.
std::string PathFor(std::string_view docPath) {
  return std::string(docPath) + ".comments.json";
}

json::Value Point::ToJSON() const { return json::Value::Record({{"x", X}, {"y", Y}}); }

// An empty actor is left out; decoding a missing member leaves the field empty, so the round trip
// holds.
json::Value Author::ToJSON() const {
  json::Value out = json::Value::Record({{"kind", Kind}, {"name", Name}});
  if (!Actor.empty()) out.Set("actor", Actor);
  return out;
}

// x and y are written even when zero, the other members when they hold something.
// fileWriter::thread must keep the same order and the same omissions.
json::Value Anchor::ToJSON() const {
  json::Value out = json::Value::Record();
  if (!Page.empty()) out.Set("page", Page);
  if (!Node.empty()) out.Set("node", Node);
  out.Set("x", X);
  out.Set("y", Y);
  if (At) out.Set("at", At->ToJSON());
  return out;
}

json::Value Comment::ToJSON() const {
  return json::Value::Record({{"id", ID},
                              {"author", Author.ToJSON()},
                              {"body", Body},
                              {"createdAt", FormatTime(CreatedAt)}});
}

// An open thread has no "resolved" member, which reads back as false; "comments" is written even
// when the list is empty.
json::Value Thread::ToJSON() const {
  json::Value out = json::Value::Record({{"id", ID}, {"anchor", Anchor.ToJSON()}});
  if (Resolved) out.Set("resolved", true);
  if (ResolvedBy) out.Set("resolvedBy", ResolvedBy->ToJSON());
  if (ResolvedAt) out.Set("resolvedAt", FormatTime(*ResolvedAt));
  json::Value list = json::Value::Array();
  for (const Comment& c : Comments) list.Push(c.ToJSON());
  out.Set("comments", std::move(list));
  return out;
}

// Takes the last comment's time without a search, which relies on replies being appended in order,
// then the resolution's if that is later. A comment at 10:00 resolved at 10:02 gives 10:02; a
// reply at 10:05 then gives 10:05. With neither, the result is the zero time.
base::SysTime Thread::Updated() const {
  base::SysTime t{};
  if (!Comments.empty()) t = Comments.back().CreatedAt;
  if (ResolvedAt && *ResolvedAt > t) t = *ResolvedAt;
  return t;
}

json::Value fileJSON(const std::vector<Thread>& threads) {
  json::Value list = json::Value::Array();
  for (const Thread& t : threads) list.Push(t.ToJSON());
  return json::Value::Record({{"version", 1}, {"threads", std::move(list)}});
}

namespace {

// The file form written directly, indented as the shared JSON writer indents (two spaces, one
// member per line): a whole sidecar is rewritten after every change, and building a value tree
// of every comment first costs several times the writing itself.
class fileWriter {
 public:
  // Serves for one call: the text is moved out, and depth_, first_ and err_ are not reset. A
  // number that cannot be written does not stop the walk; its error is reported here at the end
  // and the text is dropped.
  base::Result<std::string> Take(const std::vector<Thread>& threads) {
    // A first guess at the length, 1280 bytes for two threads; a longer text still grows as
    // needed.
    out_.reserve(256 + threads.size() * 512);
    open('{');
    key("version");
    out_ += '1';
    key("threads");
    array(threads, [&](const Thread& t) { return thread(t); });
    close('}');
    if (!err_.empty()) return base::Fail(base::Error(err_));
    return std::move(out_);
  }

 private:
  void newline() {
    out_ += '\n';
    out_.append(depth_ * 2, ' ');
  }
  void open(char c) {
    out_ += c;
    ++depth_;
    first_ = true;
  }
  // The container around this one now holds at least one member, so first_ becomes false without a
  // stack of flags. The bracket goes on its own line, so an empty list must not come here; array()
  // handles that case itself.
  void close(char c) {
    --depth_;
    newline();
    out_ += c;
    first_ = false;
  }
  // The JSON writer grows the text it appends to by doubling and gives back what it did not
  // use, which is costly on a text this long: each piece is made apart and then appended.
  void quoted(std::string_view s) {
    num_.clear();
    json::AppendString(num_, s);
    out_ += num_;
  }
  // The comma is put before a member rather than after it, so the last one has none trailing. The
  // caller must write exactly one value next.
  void key(std::string_view k) {
    if (!first_) out_ += ',';
    first_ = false;
    newline();
    quoted(k);
    out_ += ": ";
  }
  void text(std::string_view k, std::string_view v) {
    key(k);
    quoted(v);
  }
  void number(std::string_view k, double v) {
    key(k);
    num_.clear();
    // Keeps the first error and leaves the key without a value, which does no harm because Take
    // returns no text once err_ is set.
    if (auto ok = json::Append(num_, json::Value(v)); !ok) {
      if (err_.empty()) err_ = ok.error().Text();
      return;
    }
    out_ += num_;
  }
  template <class T, class F>
  void array(const std::vector<T>& items, F each) {
    // An empty list stays on one line, as the shared writer has it; open and close would split it
    // over two.
    if (items.empty()) {
      out_ += "[]";
      return;
    }
    open('[');
    for (const T& item : items) {
      // Each item opens an object of its own, which sets first_ to true, but its close() leaves it
      // false, so the next item gets its comma.
      if (!first_) out_ += ',';
      first_ = false;
      newline();
      each(item);
    }
    close(']');
  }
  void point(const Point& p) {
    open('{');
    number("x", p.X);
    number("y", p.Y);
    close('}');
  }
  void author(const Author& a) {
    open('{');
    text("kind", a.Kind);
    text("name", a.Name);
    if (!a.Actor.empty()) text("actor", a.Actor);
    close('}');
  }
  // Mirrors Thread::ToJSON, Anchor::ToJSON and Comment::ToJSON member for member. A member added
  // to one side must be added to the other in the same place, and to the decoder below.
  void thread(const Thread& t) {
    open('{');
    text("id", t.ID);
    key("anchor");
    open('{');
    if (!t.Anchor.Page.empty()) text("page", t.Anchor.Page);
    if (!t.Anchor.Node.empty()) text("node", t.Anchor.Node);
    number("x", t.Anchor.X);
    number("y", t.Anchor.Y);
    if (t.Anchor.At) {
      key("at");
      point(*t.Anchor.At);
    }
    close('}');
    if (t.Resolved) {
      key("resolved");
      out_ += "true";
    }
    if (t.ResolvedBy) {
      key("resolvedBy");
      author(*t.ResolvedBy);
    }
    if (t.ResolvedAt) text("resolvedAt", FormatTime(*t.ResolvedAt));
    key("comments");
    array(t.Comments, [&](const Comment& c) {
      open('{');
      text("id", c.ID);
      key("author");
      author(c.Author);
      text("body", c.Body);
      text("createdAt", FormatTime(c.CreatedAt));
      close('}');
    });
    close('}');
  }

  std::string out_;
  // Scratch space for one piece, strings as well as numbers, emptied before each use.
  std::string num_;
  // The number of brackets open now; each indents a new line by two spaces.
  size_t depth_ = 0;
  // True until the innermost open container gets its first member.
  bool first_ = true;
  // The first error from a number; empty while there is none.
  std::string err_;
};

// Decoding follows the lenient rules of a typed record: unknown members are ignored, null
// leaves the zero value, and a member of the wrong kind is an error naming where it was.
base::Error mismatch(const json::Value& v, std::string_view where, std::string_view want) {
  // where is a dotted path without list positions, as in "cannot unmarshal number into threads.id
  // of type string".
  return base::Errorf("json: cannot unmarshal {} into {} of type {}", json::KindName(v), where, want);
}

// The member key of obj: nullptr when missing or null; an error when it is not of kind want.
base::Result<const json::Value*> member(const json::Value& obj, std::string_view key,
                                        json::Type want, std::string_view where,
                                        std::string_view wantName) {
  const json::Value* v = obj.Find(key);
  if (v == nullptr || v->IsNull()) return nullptr;
  if (v->type() != want) return base::Fail(mismatch(*v, where, wantName));
  return v;
}

base::Status text(const json::Value& obj, std::string_view key, std::string_view where,
                  std::string& out) {
  const json::Value* v = TRY(member(obj, key, json::Type::String, where, "string"));
  // A missing or null member leaves out untouched, so the field keeps the default of its record.
  if (v) out = v->AsString();
  return base::Ok();
}

base::Status number(const json::Value& obj, std::string_view key, std::string_view where,
                    double& out) {
  const json::Value* v = TRY(member(obj, key, json::Type::Number, where, "number"));
  if (v) out = v->AsNumber();
  return base::Ok();
}

base::Result<std::optional<base::SysTime>> time(const json::Value& obj, std::string_view key,
                                                std::string_view where) {
  const json::Value* v = TRY(member(obj, key, json::Type::String, where, "time"));
  if (!v) return std::optional<base::SysTime>();
  // A string that is not a valid time is an error, passed on as the parser words it, without
  // where.
  return TRY(base::ParseRFC3339(v->AsString()));
}

// Expects an object: both callers have had member() check the kind. The same holds for point().
base::Result<Author> author(const json::Value& v, std::string_view where) {
  Author a;
  TRY(text(v, "kind", fmt::format("{}.kind", where), a.Kind));
  TRY(text(v, "name", fmt::format("{}.name", where), a.Name));
  TRY(text(v, "actor", fmt::format("{}.actor", where), a.Actor));
  return a;
}

base::Result<Point> point(const json::Value& v, std::string_view where) {
  Point p;
  TRY(number(v, "x", fmt::format("{}.x", where), p.X));
  TRY(number(v, "y", fmt::format("{}.y", where), p.Y));
  return p;
}

base::Result<Comment> comment(const json::Value& v) {
  // List items do not pass through member(), so a null among them is an error here, not a record
  // of zero values.
  if (!v.IsObject()) return base::Fail(mismatch(v, "threads.comments", "comment"));
  Comment c;
  TRY(text(v, "id", "threads.comments.id", c.ID));
  if (auto a = TRY(member(v, "author", json::Type::Object, "threads.comments.author", "author"))) {
    c.Author = TRY(author(*a, "threads.comments.author"));
  }
  TRY(text(v, "body", "threads.comments.body", c.Body));
  if (auto t = TRY(time(v, "createdAt", "threads.comments.createdAt"))) c.CreatedAt = *t;
  return c;
}

base::Result<Thread> thread(const json::Value& v) {
  if (!v.IsObject()) return base::Fail(mismatch(v, "threads", "thread"));
  Thread t;
  TRY(text(v, "id", "threads.id", t.ID));
  if (auto a = TRY(member(v, "anchor", json::Type::Object, "threads.anchor", "anchor"))) {
    t.Anchor = TRY(decodeAnchor(*a, "threads.anchor"));
  }
  // The three resolution members are read independently; a file may hold one without the others.
  if (auto r = TRY(member(v, "resolved", json::Type::Bool, "threads.resolved", "bool"))) {
    t.Resolved = r->AsBool();
  }
  if (auto a = TRY(member(v, "resolvedBy", json::Type::Object, "threads.resolvedBy", "author"))) {
    t.ResolvedBy = TRY(author(*a, "threads.resolvedBy"));
  }
  t.ResolvedAt = TRY(time(v, "resolvedAt", "threads.resolvedAt"));
  if (auto list = TRY(member(v, "comments", json::Type::Array, "threads.comments", "list"))) {
    for (const json::Value& item : list->Items()) t.Comments.push_back(TRY(comment(item)));
  }
  return t;
}

}  // namespace

base::Result<std::string> encodeFile(const std::vector<Thread>& threads) {
  return fileWriter().Take(threads);
}

base::Result<Anchor> decodeAnchor(const json::Value& v, std::string_view where) {
  Anchor a;
  TRY(text(v, "page", fmt::format("{}.page", where), a.Page));
  TRY(text(v, "node", fmt::format("{}.node", where), a.Node));
  TRY(number(v, "x", fmt::format("{}.x", where), a.X));
  TRY(number(v, "y", fmt::format("{}.y", where), a.Y));
  // Used twice: to name "at" itself when its kind is wrong, and as the prefix for its coordinates,
  // as in threads.anchor.at.x.
  const std::string at = fmt::format("{}.at", where);
  if (auto p = TRY(member(v, "at", json::Type::Object, at, "point"))) a.At = TRY(point(*p, at));
  return a;
}

// One bad record fails the whole file, so the store cannot take over a partial list and later save
// it over the full one. "version" is not looked at.
base::Result<std::vector<Thread>> decodeFile(const json::Value& v) {
  if (v.IsNull()) return std::vector<Thread>();
  if (!v.IsObject()) return base::Fail(mismatch(v, "the file", "comments file"));
  std::vector<Thread> out;
  if (auto list = TRY(member(v, "threads", json::Type::Array, "threads", "list"))) {
    out.reserve(list->Size());
    for (const json::Value& item : list->Items()) out.push_back(TRY(thread(item)));
  }
  return out;
}

}  // namespace vantle::comments
