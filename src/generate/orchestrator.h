// Image generation: prepares, launches and cancels the background generations that scripts
// ask for, with the provider selection the settings choose.
//
// Least form: the provider jobs are not built yet. Pending records, placeholders, the pending
// limit and cancellation are the real ones of the script engine's records-only orchestrator;
// a launched generation stays pending until it is cancelled. The provider selection is kept
// and swapped as the full orchestrator will, so settings changes already reach it.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "base/log.h"
#include "config/config.h"
#include "execute/services.h"
#include "providers/clients.h"

namespace vantle::generate {

// The providers a generation uses: the clients and the chosen image and SVG providers.
struct Selection {
  providers::Clients clients;
  std::string imageProvider;  // "image_provider"
  std::string svgProvider;    // "svg_provider"
};

inline constexpr size_t kDefaultMaxPending = 8;

class Orchestrator final : public execute::Orchestrator {
 public:
  Orchestrator(const config::Config& cfg, providers::Clients clients, base::Logger log);

  // execute::Orchestrator
  base::Result<std::shared_ptr<execute::Prepared>> Prepare(
      const base::Context& ctx, doc::Document& d, std::string_view kind, std::string_view first,
      std::string_view second, const std::vector<std::string>& palette,
      bool removeBackground) override;
  void Cancel(const std::shared_ptr<execute::Prepared>& p) override;
  size_t CancelPendings(doc::Document& d, const std::vector<std::string>& ids) override;

  // The provider clients of the current selection.
  providers::Clients Clients() const;
  // The whole current selection, read as one value.
  std::shared_ptr<const Selection> Current() const;
  // Replaces the selection in one step; the next generation uses it.
  void Use(providers::Clients clients, std::string imageProvider, std::string svgProvider);
  // Cancels every pending generation that actor started on d; returns how many.
  size_t CancelActor(doc::Document& d, std::string_view actor);

 private:
  std::shared_ptr<execute::Orchestrator> records_;
  base::Logger log_;
  std::atomic<std::shared_ptr<const Selection>> selection_;
};

// The orchestrator over the settings ("generate_max_pending", "image_provider",
// "svg_provider") and the provider clients.
std::shared_ptr<Orchestrator> New(const config::Config& cfg, providers::Clients clients,
                                  base::Logger log);

}  // namespace vantle::generate
