/*
 * Lets a script ask for generations and pick pending ones to cancel. A request goes through the
 * orchestrator in st.in.gen, which prepares a record that is then applied to the working tree.
 * What must happen later is only noted in st.out: prepared generations in one list, ids to cancel
 * in another. Both functions refuse to work without an orchestrator and a document.
 */
#include "execute/generate_api.h"

#include <algorithm>

#include "doc/document.h"
#include "doc/pending.h"
#include "execute/script/svg_options.h"
#include "execute/services.h"

namespace vantle::execute {

namespace {

constexpr std::string_view kNoGeneration = "generation is not available";

}  // namespace

base::Result<json::Value> generate(runtimeState& st, std::string_view kind, std::string_view first,
                                   std::string_view second, const json::Value& options) {
  if (st.in.gen == nullptr || st.in.doc == nullptr) return runtimeState::fail(std::string(kNoGeneration));
  auto opts = ParseSVGOptions(kind, options);
  if (!opts) return runtimeState::fail(opts.error().Text());
  auto prepared = st.in.gen->Prepare(st.in.ctx, *st.in.doc, kind, first, second, opts->palette, opts->removeBackground);
  if (!prepared) return runtimeState::fail(prepared.error().Text());
  std::shared_ptr<Prepared> p = std::move(*prepared);
  if (base::Status applied = p->Apply(st.tree); !applied) {
    // Prepare has already made the record, so it must be cancelled here: p is not yet in
    // st.out.prepared, where the end of the run would find it.
    st.in.gen->Cancel(p);
    return runtimeState::fail(applied.error().Text());
  }
  st.out.prepared.push_back(p);
  return json::Value(p->Record().URL);
}

base::Result<json::Value> cancelGenerate(runtimeState& st, const json::Value& which, bool given) {
  if (st.in.gen == nullptr || st.in.doc == nullptr) return runtimeState::fail(std::string(kNoGeneration));
  std::vector<std::string> names;
  // An explicit null means the same as no argument, the actor's own records. An empty list is
  // still a choice, and selects none.
  const bool named = given && !which.IsNull();
  if (named) {
    if (which.IsString()) {
      names.push_back(which.AsString());
    } else if (which.IsArray()) {
      for (const json::Value& v : which.Items()) {
        if (v.IsString()) names.push_back(v.AsString());
      }
    } else {
      return runtimeState::fail("CancelGenerate takes a pending url, an array of urls, or nothing");
    }
  }
  doc::PendingTable* table = doc::PendingsOf(*st.in.doc);
  if (table == nullptr) return json::Value(0);
  const std::string actor = st.actor();
  size_t selected = 0;
  for (const doc::Pending& rec : table->Pendings()) {
    if (rec.Status != "pending") continue;
    // Names reach records of other actors too. A record counts once however many names match it,
    // and a name without a match is no error.
    const bool pick = named ? std::ranges::any_of(names, [&](const std::string& n) { return n == rec.URL || n == rec.ID; })
                            : rec.Actor == actor;
    if (!pick) continue;
    st.out.cancels.push_back(rec.ID);
    ++selected;
  }
  return json::Value(static_cast<double>(selected));
}

std::vector<apiFunction> generateAPI() {
  return {
      apiFunction{"Generate",
                  [](runtimeState& st, apiCall& call) {
                    return generate(st, call.argStr(0), call.argStr(1), call.argStr(2), call.arg(3));
                  },
                  {}, 2, 4},
      apiFunction{"CancelGenerate",
                  [](runtimeState& st, apiCall& call) { return cancelGenerate(st, call.arg(0), call.Count() > 0); },
                  {}, touchNone, 1},
  };
}

}  // namespace vantle::execute
