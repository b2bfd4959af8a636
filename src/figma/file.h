// Reading Figma files: a .fig archive (a ZIP holding the canvas, a small JSON record and the
// image files), a bare canvas (the "fig-kiwi" container) or a selection copied from Figma (the
// clipboard's HTML with the canvas in base64 between markers). Each becomes one File: the
// decoded node changes, the blobs that vector outlines point to, and the images by hash.
//
// Everything is read in memory and bounded: an archive entry or a decompressed chunk yields
// at most maxInflated bytes, all entries of an archive at most maxArchiveTotal, and a message
// at most its value budget (see kiwi.h).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "figma/errors.h"
#include "figma/value.h"

namespace vantle::figma {

// What the values of a parsed canvas point into: map keys and enum names into the decompressed
// schema, strings and byte strings into the decompressed message, and lists and maps into the
// arena.
struct canvasStorage {
  std::string schema;
  std::string message;
  Arena values;
};

// A parsed Figma file. Copies share Storage; their values are copied onto the heap but keep
// viewing Storage's bytes. No value taken from a File may outlive its Storage.
struct File {
  File() = default;
  File(const File&) = default;
  File(File&&) noexcept = default;
  // Copy or move by swapping, so that the old values go before the old Storage they point into
  // (member-wise assignment would release Storage first).
  File& operator=(File other) noexcept {
    std::swap(Storage, other.Storage);
    std::swap(Name, other.Name);
    std::swap(NodeChanges, other.NodeChanges);
    std::swap(Blobs, other.Blobs);
    std::swap(Images, other.Images);
    return *this;
  }
  ~File() = default;

  // Declared first so that it is destroyed after the values that point into it.
  std::shared_ptr<const canvasStorage> Storage;
  // The name that "meta.json" of an archive records; empty for a bare canvas, for clipboard
  // data and when the archive has no usable "meta.json".
  std::string Name;
  // The members of the message's "nodeChanges" that are maps, in order.
  std::vector<Value> NodeChanges;
  // One entry per member of the message's "blobs": its "bytes", or empty, so that every blob
  // keeps its position (node changes refer to blobs by position).
  std::vector<std::string_view> Blobs;
  // The archive's image files by base name (the image's hash in lower-case hexadecimal).
  std::map<std::string, std::string> Images;
};

// Reads a .fig archive or a bare canvas.
base::Result<File> Parse(std::string_view data);

// Reads a selection copied from Figma, given the clipboard's HTML.
base::Result<File> ParseClipboard(std::string_view html);

// Reads one canvas container; images become the File's Images as given.
base::Result<File> parseCanvas(std::string_view data, std::map<std::string, std::string> images = {});

// The "file_name" of a "meta.json" record, found by its exact spelling and taken up to the next
// double quote as it stands (no JSON unescaping); empty when missing.
std::string metaFileName(std::string_view meta);

// Base64 in the standard or URL-safe alphabet, padded or not, with spaces, tabs and line
// breaks ignored. Error: "figma: invalid base64".
base::Result<std::string> decodeBase64(std::string_view text);

// Reads a .fig archive (the non-canvas half of Parse).
base::Result<File> parseArchive(std::string_view data);

}  // namespace vantle::figma
