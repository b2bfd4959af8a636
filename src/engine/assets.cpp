// Uploads: an image checked by its content and written under a fresh name into the document's
// asset folder. The upload only creates a new file, exclusively, so it takes no document lock.
#include <cerrno>

#include <fmt/format.h>

#include "assets/assets.h"
#include "base/strings.h"
#include "engine/project_service.h"
#include "fsx/oserror.h"
#include "schema/id.h"

namespace vantle::engine {

namespace {
// Names drawn before giving up; six random letters rarely meet an existing file even once.
constexpr int kNameAttempts = 5;
constexpr size_t kNameIDLength = 6;
}  // namespace

json::Value Asset::ToJSON() const {
  return json::Value::Record({{"url", URL}, {"width", Width}, {"height", Height}});
}

base::Result<Asset> ProjectService::UploadAsset(const doc::Document& d, std::string_view name,
                                                std::string_view data) const {
  const assets::Info info = TRY(assets::Inspect(data));
  const std::string stem = assets::FileStem(name);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string id = base::AsciiToLower(schema::NewID().substr(0, kNameIDLength));
    auto written = d.WriteAsset(fmt::format("{}-{}.{}", stem, id, info.Ext), data);
    if (written) return Asset{.URL = written->URL, .Width = info.Width, .Height = info.Height};
    if (fsx::Errno(written.error()) != EEXIST) return base::Fail(base::Wrap("save image", written.error()));
  }
  return base::Fail("save image: no free file name");
}

}  // namespace vantle::engine
