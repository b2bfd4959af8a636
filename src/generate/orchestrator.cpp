#include "generate/orchestrator.h"

#include "doc/pending.h"

namespace vantle::generate {

Orchestrator::Orchestrator(const config::Config& cfg, providers::Clients clients,
                           base::Logger log)
    : records_(execute::NewRecordsOnlyOrchestrator(
          cfg.GenerateMaxPending > 0 ? static_cast<size_t>(cfg.GenerateMaxPending)
                                     : kDefaultMaxPending)),
      log_(std::move(log)),
      selection_(std::make_shared<const Selection>(
          Selection{std::move(clients), cfg.ImageProvider, cfg.SVGProvider})) {}

base::Result<std::shared_ptr<execute::Prepared>> Orchestrator::Prepare(
    const base::Context& ctx, doc::Document& d, std::string_view kind, std::string_view first,
    std::string_view second, const std::vector<std::string>& palette, bool removeBackground) {
  return records_->Prepare(ctx, d, kind, first, second, palette, removeBackground);
}

void Orchestrator::Cancel(const std::shared_ptr<execute::Prepared>& p) { records_->Cancel(p); }

size_t Orchestrator::CancelPendings(doc::Document& d, const std::vector<std::string>& ids) {
  return records_->CancelPendings(d, ids);
}

providers::Clients Orchestrator::Clients() const { return selection_.load()->clients; }

std::shared_ptr<const Selection> Orchestrator::Current() const { return selection_.load(); }

void Orchestrator::Use(providers::Clients clients, std::string imageProvider,
                       std::string svgProvider) {
  selection_.store(std::make_shared<const Selection>(
      Selection{std::move(clients), std::move(imageProvider), std::move(svgProvider)}));
}

size_t Orchestrator::CancelActor(doc::Document& d, std::string_view actor) {
  doc::PendingTable* table = doc::PendingsOf(d);
  if (table == nullptr) return 0;
  std::vector<std::string> ids;
  for (const doc::Pending& p : table->Pendings()) {
    if (p.Status == "pending" && p.Actor == actor) ids.push_back(p.ID);
  }
  // An empty list would mean every pending record: nothing of this actor's is pending.
  if (ids.empty()) return 0;
  return records_->CancelPendings(d, ids);
}

std::shared_ptr<Orchestrator> New(const config::Config& cfg, providers::Clients clients,
                                  base::Logger log) {
  return std::make_shared<Orchestrator>(cfg, std::move(clients), std::move(log));
}

}  // namespace vantle::generate
