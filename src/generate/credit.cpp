// Which provider serves a job of the kinds several providers can make ("ai", "svg"), and the
// ten-minute rest of a provider that answered "out of credit".
#include <algorithm>
#include <array>
#include <set>

#include "base/gofmt.h"
#include "generate/orchestrator.h"

namespace vantle::generate {

namespace {

// Whether the selection can use the provider for the kind. The tracer lookup runs only when
// the answer depends on it.
bool available(const Selection& s, std::string_view kind, std::string_view id,
               const TracerLookup& tracer) {
  const providers::Clients& c = s.clients;
  if (kind == "ai") {
    if (id == "gemini") return !c.GeminiKey.empty();
    if (id == "openai") return !c.OpenAIKey.empty();
    if (id == "openrouter") return !c.OpenRouterKey.empty();
    if (id == "codex") return !c.CodexPath.empty();
    return false;
  }
  if (kind == "svg") {
    // For vectors this provider is judged by VectorAPIKey, not by the OpenRouterKey that the "ai"
    // kind looks at.
    if (id == "openrouter") return !c.VectorAPIKey().empty();
    if (id == "claude") return !c.ClaudePath.empty();
    if (id == "anthropic") return !c.AnthropicKey.empty();
    // Codex makes a raster image, which Recraft or a local tracer must turn into vectors.
    if (id == "codex") return !c.CodexPath.empty() && (!c.RecraftKey.empty() || tracer().has_value());
    return false;
  }
  return false;
}

std::string displayName(std::string_view id) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> names{{
      {"openrouter", "OpenRouter"},
      {"claude", "Claude Code"},
      {"anthropic", "Anthropic"},
      {"openai", "OpenAI"},
      {"gemini", "Gemini"},
      {"codex", "Codex image_gen"},
  }};
  for (const auto& [key, name] : names) {
    if (key == id) return std::string(name);
  }
  // An id without an entry is shown as it is, so a message never lacks a name.
  return std::string(id);
}

}  // namespace

// Other kinds have no choice of provider and get "", which outOfCredit lets pass.
std::string Orchestrator::providerFor(std::string_view kind) const {
  if (kind == "ai") return imageProvider();
  if (kind == "svg") return svgProvider();
  return "";
}

// Takes the first usable provider that is not resting, the configured one before the fixed order.
// With "openai" configured but resting, and only a Gemini key besides, the answer is "gemini". If
// all usable ones rest, the first of them is returned, so outOfCredit can say when it refused; if
// none is usable, the configured one is.
std::string Orchestrator::imageProvider() const {
  const std::shared_ptr<const Selection> sel = selection();
  const std::string configured = sel->imageProvider.empty() ? "gemini" : sel->imageProvider;
  const std::array<std::string, 5> order{configured, "openrouter", "gemini", "openai", "codex"};
  std::string firstAvailable;
  for (const std::string& id : order) {
    if (!available(*sel, "ai", id, tracer_)) continue;
    if (!brokeSince(id).second) return id;
    if (firstAvailable.empty()) firstAvailable = id;
  }
  return firstAvailable.empty() ? configured : firstAvailable;
}

std::string Orchestrator::svgProvider() const {
  const std::shared_ptr<const Selection> sel = selection();
  std::vector<std::pair<std::string, bool>> order;
  for (std::string_view id : {"openrouter", "claude", "anthropic", "codex"}) {
    order.emplace_back(std::string(id), available(*sel, "svg", id, tracer_));
  }
  if (!sel->svgProvider.empty()) {
    // Availability worked out above is reused, which spares a second tracer lookup when "codex" is
    // configured.
    auto it = std::ranges::find(order, sel->svgProvider, &std::pair<std::string, bool>::first);
    const bool configuredAvailable =
        it != order.end() ? it->second : available(*sel, "svg", sel->svgProvider, tracer_);
    // The configured provider goes in front only if it is usable; its later entry in the list does
    // no harm, since the first match wins.
    if (configuredAvailable) order.insert(order.begin(), {sel->svgProvider, true});
  }
  std::string firstAvailable;
  for (const auto& [id, ok] : order) {
    if (!ok) continue;
    if (!brokeSince(id).second) return id;
    if (firstAvailable.empty()) firstAvailable = id;
  }
  if (!firstAvailable.empty()) return firstAvailable;
  return sel->svgProvider.empty() ? "anthropic" : sel->svgProvider;
}

// Returns the time of the last refusal and whether the rest still runs. The limit itself counts as
// resting: after a refusal at 12:00:00 the ten minutes include 12:10:00. An entry whose rest is
// over stays in the map until a success removes it or a new refusal overwrites it.
std::pair<base::SysTime, bool> Orchestrator::brokeSince(std::string_view provider) const {
  base::SysTime at;
  {
    std::lock_guard lock(mu_);
    auto it = broke_.find(provider);
    if (it == broke_.end()) return {base::SysTime{}, false};
    at = it->second;
  }
  return {at, clock_->Now() - at <= kRestTime};
}

// Refuses a job up front while its provider rests, so no call is made that would probably fail the
// same way.
base::Status Orchestrator::outOfCredit(std::string_view provider, std::string_view kind) const {
  if (provider.empty()) return base::Ok();
  const auto [at, resting] = brokeSince(provider);
  if (!resting) return base::Ok();
  return base::Fail(noCredit(provider, kind, base::Errorf("it refused at {}", clockText(at))));
}

// Runs call with one provider after another until one settles the job or no untried one is left.
// If "gemini" refuses, it rests and "openai" may be next; if that refuses too, the choice falls
// back to "gemini", already tried, and the last error is returned. Errors other than a lack of
// credit end the loop at once.
base::Status Orchestrator::withCredit(
    std::string_view kind, const std::function<base::Status(const std::string& provider)>& call) {
  std::string provider = providerFor(kind);
  std::set<std::string, std::less<>> tried;
  for (;;) {
    // A resting provider is chosen only when all usable ones rest, so the loop ends here with its
    // refusal.
    TRY(outOfCredit(provider, kind));
    tried.insert(provider);
    // Must come before the next providerFor, which sees the refusal only through the entry
    // settleCredit writes.
    base::Status settled = settleCredit(provider, kind, call(provider));
    // The provider that just ran out of credit now rests, so another may be chosen.
    std::string next = providerFor(kind);
    if (settled || !base::Is(settled.error(), providers::ErrNoCredit) || tried.contains(next)) {
      return settled;
    }
    provider = std::move(next);
  }
}

// A status that tests true is a success and ends the provider's rest early. An error unrelated to
// credit passes through unchanged and leaves the record as it was.
base::Status Orchestrator::settleCredit(std::string_view provider, std::string_view kind,
                                        base::Status err) {
  if (err) {
    std::lock_guard lock(mu_);
    if (auto it = broke_.find(provider); it != broke_.end()) broke_.erase(it);
    return base::Ok();
  }
  if (!base::Is(err.error(), providers::ErrNoCredit)) return err;
  {
    std::lock_guard lock(mu_);
    // Assigning over an existing entry starts the rest again from now.
    broke_.insert_or_assign(std::string(provider), clock_->Now());
  }
  return base::Fail(noCredit(provider, kind, err.error()));
}

// Wraps ErrNoCredit, so base::Is still recognises the error in withCredit after the text has been
// rewritten for the user.
base::Error noCredit(std::string_view provider, std::string_view kind, const base::Error& cause) {
  std::string reason = cause.Text();
  const std::string prefix = providers::ErrNoCredit.Text() + ": ";
  // The message below states the lack of credit itself, so the same words are cut from the cause
  // and only the detail remains in the brackets.
  if (size_t at = reason.find(prefix); at != std::string::npos) reason.erase(at, prefix.size());
  std::string_view advice =
      "draw the art yourself with InsertSVG (guide/illustration.md), make it with your own image "
      "tool (Codex image_gen) and ImportImage the file, or use Generate(\"stock\") for "
      "photographs";
  // Tested before the kind, so it covers both: advice to use Codex image_gen would lead back to
  // the provider that just refused.
  if (provider == "codex") {
    advice =
        "draw the art yourself with InsertSVG (guide/illustration.md) or use "
        "Generate(\"stock\") for photographs";
  } else if (kind == "ai") {
    advice =
        "make the image with your own image tool (Codex image_gen) and ImportImage the file, use "
        "Generate(\"stock\") for photographs, or draw the art yourself with InsertSVG "
        "(guide/illustration.md)";
  }
  return base::Errorw(providers::ErrNoCredit,
                      "{} is {} ({}), so Generate({}) cannot run until the user tops it up; {} "
                      "instead, and tell the user in your reply",
                      displayName(provider), providers::ErrNoCredit, reason, base::Quote(kind),
                      advice);
}

}  // namespace vantle::generate
