/*
 * Turns the bytes of a canvas container into a File and passes input without a canvas magic to
 * parseArchive. The container is split into chunks: the first inflates to the schema, the second
 * to the message that the schema decodes. Both texts and the arena sit in one shared
 * canvasStorage, which the File takes over because its node changes and blobs are views into it.
 */
#include "figma/file.h"

#include <cstdint>
#include <utility>

#include "figma/inflate.h"
#include "figma/kiwi.h"

namespace vantle::figma {

namespace {

constexpr std::string_view kiwiMagic = "fig-kiwi";
constexpr std::string_view figJamMagic = "fig-jam.";
// Magic (8 bytes) and version (4 bytes).
constexpr size_t canvasHeader = 12;

uint32_t readUint32(std::string_view data, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
  // Little-endian: bytes 2C 01 00 00 give 0x2C + 0x01 * 256 = 300. The caller ensures that four
  // bytes are there.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool hasMagic(std::string_view data, std::string_view magic) {
  return data.size() >= canvasHeader && data.starts_with(magic);
}

}  // namespace

base::Result<File> Parse(std::string_view data) {
  // FigJam data goes to parseCanvas too, so that it fails with ErrFigJam and not with an archive
  // error.
  if (hasMagic(data, kiwiMagic) || hasMagic(data, figJamMagic)) return parseCanvas(data);
  return parseArchive(data);
}

base::Result<File> parseCanvas(std::string_view data, std::map<std::string, std::string> images) {
  if (!hasMagic(data, kiwiMagic)) {
    if (hasMagic(data, figJamMagic)) return base::Fail(ErrFigJam);
    return base::Fail(ErrNotFigma);
  }

  // Chunks follow the header, each a 32-bit length and its bytes; only the first two are
  // used, and a tail of fewer than four bytes is ignored.
  std::vector<std::string_view> chunks;
  size_t pos = canvasHeader;
  // The subtraction cannot wrap: hasMagic ensured at least 12 bytes, and the length check below
  // keeps pos within data.
  while (data.size() - pos >= 4) {
    uint32_t n = readUint32(data, pos);
    pos += 4;
    // Compared with what is left, as pos + n could overflow where size_t has 32 bits.
    if (n > data.size() - pos) return base::Fail(errTruncated);
    if (chunks.size() < 2) chunks.push_back(data.substr(pos, n));
    pos += n;
  }
  if (chunks.size() < 2) return base::Fail(base::Errorw(ErrNotFigma, "{}: missing schema or data", ErrNotFigma));

  // The values point into these bytes, so they are placed in their final home before anything
  // is read from them.
  auto storage = std::make_shared<canvasStorage>();
  auto schemaBytes = inflate(chunks[0]);
  if (!schemaBytes) return base::Fail(base::Wrap("decompress schema", schemaBytes.error()));
  storage->schema = std::move(*schemaBytes);
  auto s = parseSchema(storage->schema);
  if (!s) return base::Fail(s.error());

  auto messageBytes = inflate(chunks[1]);
  if (!messageBytes) return base::Fail(base::Wrap("decompress data", messageBytes.error()));
  storage->message = std::move(*messageBytes);
  auto message = s->decode("Message", storage->message, &storage->values);
  if (!message) return base::Fail(base::Wrap("decode message", message.error()));

  File file;
  file.Images = std::move(images);
  if (Value* changes = message->Find("nodeChanges"); changes != nullptr) {
    for (Value& change : changes->Items()) {
      if (change.IsMap()) file.NodeChanges.push_back(std::move(change));
    }
  }
  if (const Value* blobs = message->Find("blobs"); blobs != nullptr) {
    for (const Value& blob : blobs->Items()) {
      const Value* bytes = blob.Find("bytes");
      file.Blobs.push_back(bytes != nullptr ? bytes->AsBytes() : std::string_view());
    }
  }
  // Only the pointer moves; the canvasStorage stays at its address, so the views taken above
  // remain valid.
  file.Storage = std::move(storage);
  return file;
}

std::string metaFileName(std::string_view meta) {
  // No space may follow the colon: {"file_name":"Logo"} gives Logo, {"file_name": "Logo"} gives an
  // empty name.
  constexpr std::string_view key = "\"file_name\":\"";
  size_t at = meta.find(key);
  if (at == std::string_view::npos) return "";
  std::string_view rest = meta.substr(at + key.size());
  size_t end = rest.find('"');
  if (end == std::string_view::npos) return "";
  return std::string(rest.substr(0, end));
}

}  // namespace vantle::figma
