// The asset folder of a document: pictures and other files that fills and image nodes point at
// with a relative URL. It lies beside the document file and is named after it: Shop.vnt keeps
// its assets in Shop-assets, and a fill names one as "./Shop-assets/hero.png".
//
// Names and URLs reach this code from scripts, uploads and outside services, so nothing here
// trusts them: a name is one plain file name, an extension one short word, and a URL must lead
// into the asset folder also after symbolic links are followed.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "fsx/ops.h"

namespace vantle::doc {

// An asset just written: its URL relative to the document and its absolute path.
struct Asset {
  std::string URL;
  std::string Path;
};

// The asset folder of the document file at docPath: beside it, the file name without its
// document extension followed by "-assets".
std::string assetDir(std::string_view docPath);

// "./<asset folder name>/<name>".
std::string assetURL(std::string_view docPath, std::string_view name);

// True for a name WriteAsset accepts: not empty, no "/", "\", NUL or "..", not starting with ".".
bool validAssetName(std::string_view name);

// True for an extension (without its dot) taken from outside: 1 to 10 lower-case ASCII letters
// and digits.
bool validAssetExt(std::string_view ext);

// Writes data as a new file called name in the asset folder of the document at docPath,
// creating the folder (and its parents) when missing. An existing file is never replaced: its
// error wraps EEXIST (fsx::Errno), so a caller can retry with another name. Errors: "invalid
// asset name %q", "create asset dir: ...", "write asset <name>: ..." (a partly written file is
// removed).
base::Result<Asset> writeAsset(std::string_view docPath, std::string_view name,
                               std::string_view data, const fsx::Ops& ops = fsx::SystemOps());

// The absolute path of a relative asset URL ("./Shop-assets/a.png" or "Shop-assets/a.png") of
// the document at docPath. Errors: "invalid asset path %q" (the URL holds ".." or NUL), "asset
// path %q is not inside the asset folder" (also when a symbolic link leads out of it).
base::Result<std::string> assetPath(std::string_view docPath, std::string_view url);

}  // namespace vantle::doc
