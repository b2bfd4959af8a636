// The compiler of edit lists: one script that calls the design API operation by operation and
// prints the ids it made, so the whole list runs, and is undone, as one script run.
#include <algorithm>
#include <charconv>
#include <optional>

#include <fmt/format.h>

#include "base/gofmt.h"
#include "doc/serial.h"
#include "engine/edit_ops.h"
#include "json/write.h"

namespace vantle::engine {
namespace {

template <class... Args>
base::Error badEdit(fmt::format_string<Args...> f, Args&&... args) {
  return base::Errorw(ErrBadEdit, "{}: {}", ErrBadEdit,
                      fmt::format(f, std::forward<Args>(args)...));
}

bool snippetGiven(const json::Value& object) { return object.IsObject() && object.Size() > 0; }

// "$N" read as Go's strconv.Atoi reads N: an optional sign, then decimal digits only.
std::optional<int64_t> referenceNumber(std::string_view rest) {
  bool negative = false;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  if (rest.empty()) return std::nullopt;
  uint64_t n = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
  constexpr uint64_t maxPositive = static_cast<uint64_t>(INT64_MAX);
  if (n > maxPositive + (negative ? 1 : 0)) return std::nullopt;
  if (negative) return n == maxPositive + 1 ? INT64_MIN : -static_cast<int64_t>(n);
  return static_cast<int64_t>(n);
}

class compiler {
 public:
  base::Result<std::string> compile(const std::vector<EditOp>& ops) {
    if (ops.empty()) return base::Fail(badEdit("no ops"));
    out_ = "(() => {\nconst ids = [];\n";
    for (size_t i = 0; i < ops.size(); ++i) TRY(emit(i, ops[i]));
    if (bad_) return base::Fail(*bad_);
    out_ += "Print(JSON.stringify(ids));\n})()";
    return std::move(out_);
  }

 private:
  base::Status emit(size_t i, const EditOp& op) {
    if (op.ID.empty() && op.Op != "insert" && op.Op != "variables" && op.Op != "textStyles") {
      return base::Fail(badEdit("op {} ({}) needs an id", i, op.Op));
    }
    if (op.Op == "insert") return insert(i, op);
    if (op.Op == "copy") return copy(i, op);
    if (op.Op == "move") return move(i, op);
    if (op.Op == "update") return update(i, op);
    if (op.Op == "delete") {
      line("Delete({});", ref(i, op.ID));
      return base::Ok();
    }
    if (op.Op == "detach") return detach(i, op);
    if (op.Op == "variables") return variables(i, op);
    if (op.Op == "textStyles") return textStyles(i, op);
    return base::Fail(badEdit("unknown op {}", base::Quote(op.Op)));
  }

  base::Status insert(size_t i, const EditOp& op) {
    if (op.Parent.empty() || !snippetGiven(op.Node)) {
      return base::Fail(badEdit("op {} inserts nothing", i));
    }
    const std::string parent = ref(i, op.Parent);
    line("ids.push(Insert({}, {}));", parent, TRY(lit(i, op.Node)));
    if (op.Index) line("Move(ids[ids.length - 1], {}, {});", parent, *op.Index);
    ++made_;
    return base::Ok();
  }

  base::Status copy(size_t i, const EditOp& op) {
    if (op.Parent.empty()) return base::Fail(badEdit("op {} copies nowhere", i));
    const std::string id = ref(i, op.ID);
    const std::string parent = ref(i, op.Parent);
    line("ids.push(Copy({}, {}, {}));", id, parent, TRY(lit(i, op.Props)));
    if (op.Index) line("Move(ids[ids.length - 1], {}, {});", parent, *op.Index);
    ++made_;
    return base::Ok();
  }

  base::Status move(size_t i, const EditOp& op) {
    if (op.Parent.empty()) return base::Fail(badEdit("op {} moves nowhere", i));
    const std::string id = ref(i, op.ID);
    const std::string parent = ref(i, op.Parent);
    if (op.Index) {
      line("Move({}, {}, {});", id, parent, *op.Index);
    } else {
      line("Move({}, {});", id, parent);
    }
    return base::Ok();
  }

  base::Status update(size_t i, const EditOp& op) {
    if (!snippetGiven(op.Props)) return base::Fail(badEdit("op {} updates nothing", i));
    const std::string id = ref(i, op.ID);
    line("Update({}, {});", id, TRY(lit(i, op.Props)));
    return base::Ok();
  }

  // A copy of the instance's resolved content takes the instance's place.
  base::Status detach(size_t i, const EditOp& op) {
    line("{{");
    line("const id = {};", ref(i, op.ID));
    line("if (Get(id).type !== \"ref\") throw new Error(\"op {} detaches \" + id + \", which is "
         "not an instance\");",
         i);
    line("const node = Get(id, {{resolveInstances: true, depth: 1e9}});");
    line("delete node.reusable;");
    line("delete node.__instanceOf;");
    line("ids.push(Replace(id, node));");
    line("}}");
    ++made_;
    return base::Ok();
  }

  base::Status variables(size_t i, const EditOp& op) {
    if (!snippetGiven(op.Variables)) return base::Fail(badEdit("op {} changes no variables", i));
    return setAndDelete(i, op.Variables, "SetVariables", "DeleteVariables");
  }

  base::Status textStyles(size_t i, const EditOp& op) {
    if (!snippetGiven(op.TextStyles) && !op.Rename) {
      return base::Fail(badEdit("op {} changes no text styles", i));
    }
    if (op.Rename) {
      std::string from, to;
      json::AppendString(from, op.Rename->From);
      json::AppendString(to, op.Rename->To);
      line("RenameTextStyle({}, {});", from, to);
    }
    if (!op.TextStyles.IsObject()) return base::Ok();
    return setAndDelete(i, op.TextStyles, "SetTextStyles", "DeleteTextStyles");
  }

  // One call for the entries with a definition, one for the names whose value is null.
  base::Status setAndDelete(size_t i, const json::Value& table, std::string_view set,
                            std::string_view del) {
    std::vector<json::Member> defined;
    std::vector<std::string> removed;
    for (const auto& [name, value] : table.Members()) {
      if (value.IsNull()) {
        removed.push_back(name);
      } else {
        defined.emplace_back(name, value);
      }
    }
    if (!defined.empty()) {
      line("{}({});", set, TRY(lit(i, json::Value::Object(std::move(defined)))));
    }
    if (!removed.empty()) {
      std::sort(removed.begin(), removed.end());
      json::Value names = json::Value::Array();
      for (std::string& name : removed) names.Push(std::move(name));
      line("{}({});", del, TRY(lit(i, names)));
    }
    return base::Ok();
  }

  // A node reference: "$N" names the N-th id made so far; anything else is a string literal.
  // A reference to nothing made yet is remembered and written as null, so compiling goes on.
  std::string ref(size_t i, const std::string& s) {
    if (!s.starts_with('$')) {
      std::string out;
      json::AppendString(out, s);
      return out;
    }
    std::optional<int64_t> n = referenceNumber(std::string_view(s).substr(1));
    if (n && *n >= 0 && *n < made_) return fmt::format("ids[{}]", *n);
    bad_ = badEdit("op {} refers to {}, which no earlier op made", i, s);
    return "null";
  }

  // A value as JSON text, which is valid script source; an absent object is null. Members come
  // out in sorted key order at every depth, whoever built the value.
  base::Result<std::string> lit(size_t i, const json::Value& v) {
    auto text = doc::CompactJSON(v);
    if (!text) return base::Fail(badEdit("op {}: {}", i, text.error()));
    return std::move(*text);
  }

  template <class... Args>
  void line(fmt::format_string<Args...> f, Args&&... args) {
    fmt::format_to(std::back_inserter(out_), f, std::forward<Args>(args)...);
    out_ += '\n';
  }

  std::string out_;
  int64_t made_ = 0;
  std::optional<base::Error> bad_;
};

}  // namespace

base::Result<std::string> editSnippet(const std::vector<EditOp>& ops) {
  return compiler().compile(ops);
}

}  // namespace vantle::engine
