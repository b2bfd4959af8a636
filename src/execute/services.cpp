// The orchestrator of runs built without image generation: real pending records on the
// document, no provider to start.
#include <fmt/format.h>

#include "base/gofmt.h"
#include "doc/actor.h"
#include "execute/services.h"

namespace vantle::execute {

namespace {

// One pending generation with no work behind it. It refers to the document without owning it, so
// the document must outlive it; the record is the one made in Prepare and isn't refreshed here
// when the table changes.
class recordsOnlyPrepared final : public Prepared {
 public:
  recordsOnlyPrepared(doc::Document& d, doc::Pending record) : doc_(d), record_(std::move(record)) {}
  doc::Document& Doc() const { return doc_; }
  const doc::Pending& Record() const override { return record_; }
  // Reports success and leaves the document as it is.
  base::Status Apply(schema::Document&) override { return {}; }
  // No provider exists yet: the record stays pending until it is cancelled.
  void Launch() override {}

 private:
  doc::Document& doc_;
  doc::Pending record_;
};

// Holds only the limit: the records live in the document's own table, which each method looks up
// again, so one instance can serve several documents.
class recordsOnlyOrchestrator final : public Orchestrator {
 public:
  explicit recordsOnlyOrchestrator(size_t maxPending) : max_(maxPending) {}

  // Starting the record comes after all the checks, so a refused call leaves none behind. The
  // limit is tested before the arguments, so a full document reports that first.
  base::Result<std::shared_ptr<Prepared>> Prepare(const base::Context& ctx, doc::Document& d,
                                                  std::string_view kind, std::string_view first,
                                                  std::string_view second,
                                                  const std::vector<std::string>&, bool) override {
    doc::PendingTable* table = doc::PendingsOf(d);
    if (!table) return base::Fail("this document keeps no pending generations");
    const size_t pending = table->CountPending();
    // With a limit of 2, a third call is refused while two are pending; a limit of 0 refuses them
    // all.
    if (pending >= max_) {
      return base::Failf(
          "{} generations are still pending in this document (limit {}); wait for them or call "
          "CancelGenerate()",
          pending, max_);
    }
    const bool background = kind == "remove-background" || kind == "replace-background";
    // An unknown kind with an empty first argument falls through to the unknown type error below.
    if (first.empty()) {
      if (kind == "ai" || kind == "stock") return base::Failf("Generate({}) requires a nodeId", base::Quote(kind));
      if (kind == "svg" || kind == "vectorize-image") {
        return base::Failf("Generate({}) requires a frame nodeId", base::Quote(kind));
      }
      if (background) return base::Failf("Generate({}) requires an imageUrl", base::Quote(kind));
    }
    if (kind != "ai" && kind != "stock" && kind != "svg" && kind != "vectorize-image" && !background) {
      return base::Failf(
          "unknown Generate type {} (want ai, stock, svg, vectorize-image, remove-background, "
          "replace-background)",
          base::Quote(kind));
    }
    std::string_view prompt = kind == "vectorize-image" ? std::string_view() : second;
    // For the background kinds first is an image URL, not a node, so the record gets no node.
    std::string_view node = background ? std::string_view() : first;
    doc::Pending record = table->StartPendingBy(doc::ActorFrom(ctx), kind, prompt, node);
    return std::make_shared<recordsOnlyPrepared>(d, std::move(record));
  }

  void Cancel(const std::shared_ptr<Prepared>& p) override {
    auto* mine = dynamic_cast<recordsOnlyPrepared*>(p.get());
    // Null, or something another kind of orchestrator prepared.
    if (!mine) return;
    if (doc::PendingTable* table = doc::PendingsOf(mine->Doc())) {
      // A record that ended meanwhile needs nothing more.
      (void)table->CancelPending(p->Record().ID, kRevertedReason);
    }
  }

  size_t CancelPendings(doc::Document& d, const std::vector<std::string>& ids) override {
    doc::PendingTable* table = doc::PendingsOf(d);
    if (!table) return 0;
    size_t n = 0;
    // Empty ids selects every pending record. Ids that name no pending record are passed over, and
    // one listed twice counts once, as the loop runs over records.
    for (const doc::Pending& p : table->Pendings()) {
      if (p.Status != "pending") continue;
      if (!ids.empty() && std::find(ids.begin(), ids.end(), p.ID) == ids.end()) continue;
      if (table->CancelGeneration(p.ID)) ++n;
    }
    return n;
  }

 private:
  size_t max_;
};

}  // namespace

std::shared_ptr<Orchestrator> NewRecordsOnlyOrchestrator(size_t maxPending) {
  return std::make_shared<recordsOnlyOrchestrator>(maxPending);
}

}  // namespace vantle::execute
