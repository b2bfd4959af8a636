// The jobs whose result is an image file: "ai" and "stock" pictures, and the two background
// edits of a source image.
#include <array>
#include <cmath>

#include "doc/pending.h"
#include "generate/orchestrator.h"
#include "providers/agents.h"
#include "providers/images.h"
#include "providers/media.h"
#include "providers/stock.h"

namespace vantle::generate {

// Turns a pending image request into a stored asset. A job gets its picture from a provider, a
// stock service or an edit of a loaded source, and hands it to resolve, which picks the extension
// from the bytes and completes the record. A fetch, edit or type check that fails goes to fail
// under the record's ID instead. Stock credit is written twice: on the record before it resolves,
// and on the node after the picture is in place.
std::string aspectRatio(double width, double height) {
  // Written as negated comparisons so that NaN is turned away along with zero and negative sizes.
  // The empty result means that no ratio is asked for.
  if (!(width > 0) || !(height > 0)) return "";
  static constexpr std::array<std::pair<std::string_view, double>, 5> ratios{{
      {"1:1", 1.0},
      {"4:3", 4.0 / 3.0},
      {"3:4", 0.75},
      {"16:9", 16.0 / 9.0},
      {"9:16", 0.5625},
  }};
  std::string_view best;
  double bestDistance = 0;
  for (const auto& [name, ratio] : ratios) {
    // The logarithm makes twice too wide and twice too narrow equally far. For 1000 by 560 the
    // distance is about 0.004 to 16:9 and 0.29 to 4:3, so 16:9 wins.
    const double distance = std::abs(std::log(width / height / ratio));
    // Strictly nearer only: on a tie the earlier row wins.
    if (best.empty() || distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return std::string(best);
}

base::Result<std::string> imageExt(std::string_view bytes) {
  const std::string type = providers::sniffContentType(bytes);
  if (type == "image/png") return std::string("png");
  if (type == "image/jpeg") return std::string("jpg");
  if (type == "image/webp") return std::string("webp");
  if (type == "image/gif") return std::string("gif");
  return base::Failf("generated file is {}, not a PNG, JPEG, WebP or GIF image", type);
}

void Orchestrator::imageJob(const base::Context& ctx, doc::Document& d, const doc::Pending& rec,
                            const std::string& aspect) {
  // The job works on its own copy of the clients, so settings changed while it runs do not mix
  // into it.
  const providers::Clients c = Clients();
  // Holds an error until a branch below fills it. withCredit carries back just a status, so the
  // picture leaves the lambda through this variable.
  base::Result<providers::ImageResult> img = base::Fail("no image");
  if (rec.Kind == "ai") {
    // The lambda can run more than once, with another provider each time one is out of credit, and
    // img then holds the latest attempt. Its error has to be returned with the sentinel intact, or
    // withCredit could not tell lack of credit from other failures.
    base::Status made = withCredit("ai", [&](const std::string& provider) -> base::Status {
      if (provider == "openai") {
        img = providers::OpenAIImage(ctx, c, rec.Prompt, c.OpenAIImageModel);
      } else if (provider == "openrouter") {
        img = providers::OpenRouterImage(ctx, c, c.OpenRouterImageModel, rec.Prompt, aspect, false);
      } else if (provider == "codex") {
        img = providers::CodexImage(ctx, c, rec.Prompt, aspect);
      } else {
        // Takes "gemini" and any id not named above. The aspect is not passed here or to OpenAI.
        img = providers::GeminiImage(ctx, c, rec.Prompt, c.GeminiImageModel);
      }
      if (!img) return base::Fail(img.error());
      return base::Ok();
    });
    if (!made) {
      fail(d, rec.ID, made.error());
      return;
    }
  } else {
    // Openverse needs no key and serves when no Unsplash key is set. Stock searches do not pass
    // through withCredit, so a failure here ends the job.
    img = c.UnsplashKey.empty() ? providers::OpenverseStock(ctx, c, rec.Prompt)
                                : providers::UnsplashStock(ctx, c, rec.Prompt);
    if (!img) {
      fail(d, rec.ID, img.error());
      return;
    }
  }
  if (img->Credit) {
    // Before resolving, so that the "resolved" event carries it.
    if (doc::PendingTable* table = doc::PendingsOf(d)) {
      table->SetPendingCredit(rec.ID, providers::CreditJSON(*img->Credit));
    }
  }
  resolve(d, rec, *img);
}

void Orchestrator::backgroundJob(const base::Context& ctx, doc::Document& d,
                                 const doc::Pending& rec, std::string_view operation,
                                 const std::string& source, const std::string& prompt) {
  const providers::Clients c = Clients();
  // The source is loaded first, so one that is missing or has a bad size fails the record without
  // a call to the service.
  auto src = loadSource(ctx, d, source);
  if (!src) {
    fail(d, rec.ID, src.error());
    return;
  }
  auto img = providers::RecraftTransform(ctx, c, operation, *src, prompt);
  if (!img) {
    fail(d, rec.ID, img.error());
    return;
  }
  resolve(d, rec, *img);
}

void Orchestrator::resolve(doc::Document& d, const doc::Pending& rec,
                           const providers::ImageResult& img) {
  // The asset is served from the daemon's own origin: whatever the service called it, only a
  // raster picture is stored, under the extension its bytes show.
  auto ext = imageExt(img.Bytes);
  if (!ext) {
    fail(d, rec.ID, ext.error());
    return;
  }
  // During shutdown the picture is dropped and the record left as it is, neither resolved nor
  // failed.
  if (closing()) return;
  doc::PendingTable* table = doc::PendingsOf(d);
  if (table == nullptr) return;
  // When the record cannot be resolved the method stops before the credit, so the node is not
  // credited for a picture it did not get.
  if (auto st = table->ResolvePending(rec.ID, *ext, img.Bytes); !st) {
    log_.Error("resolve pending", {{"id", rec.ID}, {"error", st.error()}});
    return;
  }
  if (img.Credit) recordCredit(d, rec.NodeID, *img.Credit);
}

// Runs as an edit of its own after the picture is in place, which is why a failure is just a
// warning and does not undo the result.
void Orchestrator::recordCredit(doc::Document& d, std::string_view nodeID,
                                const providers::Credit& credit) const {
  const std::string id(nodeID);
  auto st = d.Mutate([&](schema::Document& work) -> base::Status {
    // An instance path, or a node deleted meanwhile, is not in the tree: nothing to record.
    if (id == "document") return base::Ok();
    schema::Found f = work.Find(id);
    if (!f.ok) return base::Ok();
    // The value shares its object with the node, so the Set calls below change the tree and other
    // metadata keys survive. Missing metadata, or metadata that is not an object, is replaced by a
    // new object, attached before it is filled.
    json::Value meta = f.node.Get("metadata");
    if (!meta.IsObject()) {
      meta = json::Value::Object();
      f.node.Set("metadata", meta);
    }
    // A type already given as a string is kept; a missing one or one of another JSON type becomes
    // "stock-photo".
    if (!meta.Get("type").IsString()) meta.Set("type", json::Value("stock-photo"));
    // Replaces any earlier imageCredit whole, so no field of a previous picture's credit remains.
    meta.Set("imageCredit", json::Value::Object({
                                {"title", json::Value(credit.Title)},
                                {"creator", json::Value(credit.Creator)},
                                {"license", json::Value(credit.License)},
                                {"licenseUrl", json::Value(credit.LicenseURL)},
                                {"source", json::Value(credit.Source)},
                                {"landingUrl", json::Value(credit.LandingURL)},
                                {"attribution", json::Value(credit.Attribution)},
                            }));
    return base::Ok();
  });
  if (!st) log_.Warn("record image credit", {{"node", id}, {"error", st.error()}});
}

}  // namespace vantle::generate
