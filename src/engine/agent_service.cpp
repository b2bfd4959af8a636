// The agent runs' construction and close, in the order the engine's shutdown depends on.
#include "engine/agent_service.h"

#include <mutex>

namespace vantle::engine {

AgentService::AgentService(Engine& eng) : eng_(eng) {
  streams_ = std::make_shared<streamTable>(*streamClock_);
  auto [arrangeStop, cancelArrange] = base::WithCancel(base::Background());
  variants_.stop = arrangeStop;
  variants_.cancel = cancelArrange;
  // Last: the agent manager registers callbacks that reach back into the service.
  agents_ = newAgents();
}

AgentService::~AgentService() {
  // The manager's threads end here, while everything their callbacks reach still exists.
  agents_.reset();
}

void AgentService::close() {
  {
    // Runs end after this in their own time; their ends no longer reach the documents.
    std::unique_lock gate(agentsGate_);
    agentsClosed_ = true;
  }
  // Arrangements still waiting end unmade before the runs they wait for are stopped: the
  // frames stay where the agents left them.
  closeVariants();
  if (agents_) agents_->StopAll();
  // Pre-runs roll back while their documents are still open.
  if (streams_) streams_->close();
}

}  // namespace vantle::engine
