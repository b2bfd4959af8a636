// Writes the seed corpus of every fuzz target: `vantle_fuzz_make_seeds <folder>` makes
// <folder>/<target>/<seed> files. The seeds are small valid (and a few nearly valid) inputs of
// each format, made here with the project's own test encoders and the image libraries, never
// downloaded. The build runs it; `make fuzz` starts from its output.
#include <webp/encode.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/base64.h"
#include "figma/figma_testing.h"
#include "platform/zip/zip_testing.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace fs = std::filesystem;
using namespace vantle;

namespace {

// main sets this once, before its first seed call; seed only reads it. A relative folder argument
// is taken from the working directory.
fs::path root;

// Makes the target's folder when it is missing, along with any missing folders above it, then
// replaces a seed of the same name. A failed write ends the whole program with status 1, so
// callers have no result to check.
void seed(const std::string& target, const std::string& name, std::string_view data) {
  const fs::path dir = root / target;
  fs::create_directories(dir);
  // Binary mode keeps newline bytes inside images and archives from being translated on platforms
  // that do so.
  std::ofstream out(dir / name, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  // A file that failed to open leaves the stream failed and the write keeps it so, which lets one
  // test cover both steps.
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
    std::exit(1);
  }
}

// Write callback for the stb encoders: ctx is the std::string that png and jpeg pass in. An
// encoder may hand over its output in several pieces, so each call has to append and must not
// assign.
void appendTo(void* ctx, void* data, int size) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// A 4x3 picture with some colour and some transparency.
std::vector<unsigned char> pixels() {
  std::vector<unsigned char> px;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Four bytes a pixel in the order red, green, blue, alpha. Red runs 0, 60, 120, 180 across
      // and green 0, 100, 200 down, so both stay within a byte. The left column alone is
      // transparent.
      px.insert(px.end(), {static_cast<unsigned char>(x * 60), static_cast<unsigned char>(y * 100), 200,
                           static_cast<unsigned char>(x == 0 ? 0 : 255)});
    }
  }
  // 4 × 3 × 4 = 48 bytes, rows packed without padding. The encoders below repeat 4, 3 and the row
  // length of 16 as literals, so a change of size here must be made there too.
  return px;
}

std::string png() {
  std::string out;
  auto px = pixels();
  // The last argument is the row stride in bytes: 4 pixels of 4 channels make 16.
  stbi_write_png_to_func(appendTo, &out, 4, 3, 4, px.data(), 16);
  return out;
}

std::string jpeg() {
  std::string out;
  auto px = pixels();
  // Here the last argument is the quality, from 1 to 100, and not a stride. JPEG has no alpha, so
  // the fourth channel is ignored.
  stbi_write_jpg_to_func(appendTo, &out, 4, 3, 4, px.data(), 80);
  return out;
}

std::string webp() {
  auto px = pixels();
  uint8_t* out = nullptr;
  // The library allocates the output and stores its address in out. The bytes are copied into the
  // string before WebPFree releases them, and that order has to stay.
  const size_t n = WebPEncodeLosslessRGBA(px.data(), 4, 3, 16, &out);
  std::string s(reinterpret_cast<const char*>(out), n);
  WebPFree(out);
  return s;
}

// A 1x1 GIF: header, screen, two-colour table, one image of LZW code size 2.
std::string gif() {
  static const unsigned char bytes[] = {
      'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0, 0, 0, 0, 0xff,
      ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
  // The length is passed because the data has zero bytes in it; built from the pointer alone, the
  // string would end at the first one.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Shared by the svg_reader, svg_close and image seeds, so an edit changes all three corpora.
const char* const icon =
    R"~(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round"><path d="M12 2 L2 7 l10 5 10-5-10-5z"/><circle cx="12" cy="12" r="3"/></svg>)~";

// The ~ in the raw string delimiter is needed: text such as rotate(45)" holds a parenthesis
// followed by a quote, which would end a plain raw string early. The svg_close target also gets
// the first 700 bytes of this text, so edits near the top move that cut.
const char* const drawing = R"~(<?xml version="1.0"?>
<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 200 100">
  <style>.a { fill: #c33; stroke: rgb(0, 0, 255); } #r2 { opacity: .5 }</style>
  <defs>
    <linearGradient id="g1" x1="0" y1="0" x2="1" y2="1" gradientTransform="rotate(45)">
      <stop offset="0" stop-color="#fff"/><stop offset="100%" stop-color="red" stop-opacity="0.5"/>
    </linearGradient>
    <radialGradient id="g2" cx=".5" cy=".5" r=".5" xlink:href="#g1"/>
  </defs>
  <g id="layer" transform="translate(10 5) scale(2)" opacity="0.8">
    <rect class="a" x="1" y="2" width="30" height="20" rx="4"/>
    <rect id="r2" x="40" y="2" width="30" height="20" fill="url(#g1)"/>
    <g id="inner"><ellipse cx="20" cy="40" rx="10" ry="5" fill="url(#g2)" fill-rule="evenodd"/></g>
  </g>
  <line x1="0" y1="0" x2="200" y2="100" stroke="#000" stroke-width="0.5"/>
  <polyline points="0,0 10,10 20,0" style="fill:none;stroke:green;stroke-linejoin:bevel"/>
  <polygon points="50,50 60,70 40,70" fill="#abcdef80" transform="matrix(1 0 0 1 5 5) skewX(10)"/>
  <path d="M10 80 C 20 60, 40 60, 50 80 S 80 100, 90 80 Q 100 60 110 80 T 130 80 A 10 10 0 1 1 150 80 Z"/>
  <text x="0" y="10">left out</text><image href="x.png"/><use href="#layer"/>
</svg>)~";

const char* const page = R"~(<!doctype html>
<html><head><title>Page</title><style>p { color: red }</style><script>var x = 1;</script></head>
<body style="background: #fafafa; padding: 24px">
  <header style="display: flex; gap: 8px"><h1>Title</h1><nav><a href="/a">A</a> <a href="b">B</a></nav></header>
  <main>
    <section style="padding: 16px; border-radius: 8px; background-color: rgb(240, 240, 255)">
      <h2>Heading</h2><p style="font-size: 18px; color: #333">Some <b>bold</b> and <em>emphasis</em>.</p>
      <ul><li>one</li><li>two</li></ul><ol><li>first</li></ol>
      <img src="pic.png" width="120" height="80" alt="a picture"><img src="data:image/png;base64,iVBORw0KGgo=">
      <button style="color: white; background: blue">Press</button>
      <table><tr><td>cell</td></tr></table><blockquote>quote</blockquote><pre>code</pre>
    </section>
  </main>
  <footer><small>fine print</small><input type="text" placeholder="type"></footer>
</body></html>)~";

std::string figmaCanvas() {
  using figma::testing::Blob;
  using figma::testing::Tree;
  // The nodes form a flat list, and each one after the document names its parent by guid: 0:0
  // document, 0:1 page, 1:2 frame, then 1:3 text and 1:4 vector, both inside the frame. Those two
  // siblings carry different positions, "!" and the double quote, which follows it in ASCII. The
  // blob's length of 18 is written out because its bytes include zeros.
  const Tree message = Tree::Map({
      {"type", "NODE_CHANGES"},
      {"sessionID", 1},
      {"nodeChanges",
       Tree::List({Tree::Map({{"guid", Tree::Map({{"sessionID", 0}, {"localID", 0}})}, {"type", "DOCUMENT"}, {"name", "Doc"}}),
                   Tree::Map({{"guid", Tree::Map({{"sessionID", 0}, {"localID", 1}})},
                              {"parentIndex", Tree::Map({{"guid", Tree::Map({{"sessionID", 0}, {"localID", 0}})}, {"position", "!"}})},
                              {"type", "CANVAS"}, {"name", "Page 1"}}),
                   Tree::Map({{"guid", Tree::Map({{"sessionID", 1}, {"localID", 2}})},
                              {"parentIndex", Tree::Map({{"guid", Tree::Map({{"sessionID", 0}, {"localID", 1}})}, {"position", "!"}})},
                              {"type", "FRAME"}, {"name", "Card"}, {"visible", true}, {"opacity", 1.0},
                              {"size", Tree::Map({{"x", 120.0}, {"y", 80.0}})},
                              {"transform", Tree::Map({{"m00", 1.0}, {"m01", 0.0}, {"m02", 10.0}, {"m10", 0.0}, {"m11", 1.0}, {"m12", 20.0}})},
                              {"fillPaints", Tree::List({Tree::Map({{"type", "SOLID"}, {"color", Tree::Map({{"r", 1.0}, {"g", 0.5}, {"b", 0.0}, {"a", 1.0}})}, {"opacity", 1.0}, {"visible", true}})})},
                              {"cornerRadius", 8.0}}),
                   Tree::Map({{"guid", Tree::Map({{"sessionID", 1}, {"localID", 3}})},
                              {"parentIndex", Tree::Map({{"guid", Tree::Map({{"sessionID", 1}, {"localID", 2}})}, {"position", "!"}})},
                              {"type", "TEXT"}, {"name", "Label"},
                              {"textData", Tree::Map({{"characters", "Hello"}, {"lines", Tree::List({1})}})}}),
                   Tree::Map({{"guid", Tree::Map({{"sessionID", 1}, {"localID", 4}})},
                              {"parentIndex", Tree::Map({{"guid", Tree::Map({{"sessionID", 1}, {"localID", 2}})}, {"position", "\""}})},
                              {"type", "VECTOR"}, {"name", "Shape"}, {"vectorNetworkBlob", 0}})})},
      {"blobs", Tree::List({Tree::Map({{"bytes", Blob{std::string("\x01\0\0\0\0\0\0\0\0\x02\0\0\x20\x41\0\0\x20\x41", 18)}}})})},
  });
  // The message is encoded with the same schema that the figma_like kiwi seed uses, so field names
  // here must exist in it.
  return figma::testing::CanvasOf(figma::testing::FigmaLikeSchema(), message);
}

// Two bytes of schema length, the schema, then the message: the kiwi target's input form.
std::string kiwiInput(const figma::testing::KiwiSchema& schema, const figma::testing::Tree& message) {
  const std::string s = schema.Encode();
  std::string out;
  // Low byte first, as the kiwi target reads it back: a schema of 300 bytes gives 0x2c, 0x01. Two
  // bytes hold lengths up to 65535, so seed schemas must stay within that.
  out.push_back(static_cast<char>(s.size() & 0xff));
  out.push_back(static_cast<char>(s.size() >> 8));
  // The schema has to define a type called "Message", the root the target tries first.
  return out + s + schema.EncodeMessage("Message", message);
}

}  // namespace

int main(int argc, char** argv) {
  // Wrong usage returns 2, which tells it apart from the status 1 of a seed that could not be
  // written or read back.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // Has to come before the first seed call, or the files would land relative to an empty root.
  root = argv[1];

  // json
  seed("json", "object", R"~({"a":[1,2.5,-3e-7,1e21,true,false,null],"b":{"c":"d\u00e9\ud83d\ude00<&>"},"":""})~");
  seed("json", "document", R"~({
  "version": 3,
  "pages": [{"id": "p1", "name": "Page", "children": [{"type": "frame", "id": "a", "x": 0.1, "fills": ["#fff"]}]}]
})~");
  // Once C++ has read its own escapes, the file still holds JSON's, such as a backslash followed
  // by n, and not raw control characters. The blanks at both ends exercise whitespace around a
  // top-level value.
  seed("json", "scalars", " \"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0000\" ");
  // 200 arrays, one inside the other and all closed: 400 bytes that are valid JSON, however deep a
  // parser agrees to go.
  seed("json", "deep", std::string(200, '[') + std::string(200, ']'));
  // Two kinds of broken text: raw bytes that can never occur in UTF-8, and an escaped low
  // surrogate without the high one before it.
  seed("json", "bad_utf8", "[\"\xff\xfe\", \"\\udc00\"]");

  // statements
  seed("statements", "calls", std::string("\0", 1) + "const a = Frame({w: 10})\n  .fill('#fff');\nlet b = a.id\nif (b) {\n  Text('x')\n}\nfor (const n of list) n.remove()\n");
  // Slashes in all their roles: inside a character class, escaped in a regex, in both comment
  // forms, and as a division that starts a line. The template literal nests another one inside its
  // expression.
  seed("statements", "regex_template", std::string("\0", 1) + "const r = /a[/]b\\//g; const t = `x${y + `z`}`\n// c\n/* d */ x = y\n/ 2\n");
  // The first byte is a literal of its own because a hex escape takes every hex digit that
  // follows: joined to "Frame", it would swallow the F. The statement stops with a parenthesis, a
  // brace and a bracket still open.
  seed("statements", "open", std::string("\x05", 1) + "Frame({\n  children: [\n    Text(\"a\"),\n");

  // svg_reader, svg_close
  seed("svg_reader", "icon", icon);
  seed("svg_reader", "drawing", drawing);
  // A group without an id sits between the groups a and b, so nesting and naming do not line up.
  seed("svg_reader", "nested", "<svg viewBox='0 0 10 10'>" + std::string() + "<g id='a'><g><g id='b'><rect width='1' height='1'/></g></g></g></svg>");
  // The cut falls inside the second rect's start tag, in its fill value, and leaves that tag, the
  // group around it and the svg open.
  seed("svg_close", "partial_tag", std::string(drawing).substr(0, 700));
  // The style is never closed and has a bare < in its selector, which is text there and not the
  // start of a tag.
  seed("svg_close", "partial_style", "<p>before</p><svg viewBox='0 0 4 4'><style>a < b { fill: red }");
  // The CDATA section contains something that looks like a tag, and the input ends in the middle
  // of a real one.
  seed("svg_close", "comment_cdata", "<svg><!-- c --><![CDATA[ <x> ]]><?pi x?><g><path d='M0 0L1 1'/><g");
  seed("svg_close", "whole", icon);

  // html_import
  seed("html_import", "page", page);
  seed("html_import", "fragment", "<div><p>Hi <span style='color: red'>there</span></p><img src='/x.png'></div>");
  // The leading U makes the target set a page address, against which both sources resolve: the
  // first climbs out of the page's folder, the second names its own host. The letter also stays in
  // the HTML as text.
  seed("html_import", "relative_images", std::string("U") + "<body><img src='../i.png'><img src='//cdn.test/i.png'></body>");

  // image
  seed("image", "png", png());
  seed("image", "jpeg", jpeg());
  seed("image", "webp", webp());
  seed("image", "gif", gif());
  seed("image", "svg", icon);

  // zip_skills: a skill with its SKILL.md and a file beside it; one in a folder with junk.
  using zip::testing::MakeZip;
  const std::string skillMd = "---\nname: fuzz-skill\ndescription: A skill for the fuzzer.\n---\n\n# Use\n\nDo things.\n";
  seed("zip_skills", "flat", MakeZip({{.name = "SKILL.md", .data = skillMd}, {.name = "notes/a.txt", .data = "a", .deflate = false}}));
  // The Finder leftovers .DS_Store and __MACOSX lie around the real files. The mode on run.sh is
  // octal for a regular file with rwxr-xr-x.
  seed("zip_skills", "folder", MakeZip({{.name = "my-skill/SKILL.md", .data = skillMd},
                                        {.name = "my-skill/.DS_Store", .data = "x"},
                                        {.name = "__MACOSX/my-skill/._SKILL.md", .data = "y"},
                                        {.name = "my-skill/bin/run.sh", .data = "#!/bin/sh\n", .mode = 0100755}}));

  // zip_shell: a folder of a program and its library, plus a symbolic link entry.
  seed("zip_shell", "shell", MakeZip({{.name = "chrome-headless-shell-linux64/", .data = "", .deflate = false, .mode = 040755},
                                      {.name = "chrome-headless-shell-linux64/chrome-headless-shell", .data = "\x7f" "ELF", .mode = 0100755},
                                      {.name = "chrome-headless-shell-linux64/lib/libx.so", .data = std::string(300, 'z')}}));
  // Mode 0120777 marks a symbolic link, whose data is its destination. From inside a, two steps up
  // lead out of the folder being unpacked.
  seed("zip_shell", "link", MakeZip({{.name = "a/link", .data = "../../etc", .deflate = false, .mode = 0120777},
                                     {.name = "a/b.txt", .data = "b"}}));

  // figma_file: a bare canvas, an archive with meta.json and an image, a clipboard selection.
  const std::string canvas = figmaCanvas();
  // A seed the reader refuses would start the fuzzer far from the formats' inner parts.
  if (auto f = figma::Parse(canvas); !f || f->NodeChanges.size() != 5) {
    // Five is the number of nodes figmaCanvas lists; adding one there means changing the count
    // here. Seeds written before this point stay on disk when the run stops.
    std::fprintf(stderr, "the Figma seed canvas does not read back\n");
    return 1;
  }
  seed("figma_file", "canvas", canvas);
  using figma::testing::DeflatedEntry;
  using figma::testing::StoredEntry;
  // The canvas and the picture are stored while meta.json is deflated, so one archive takes the
  // reader through both methods. The image's name is 40 hex digits without an extension.
  seed("figma_file", "archive", figma::testing::Zip({StoredEntry("canvas.fig", canvas),
                                                      DeflatedEntry("meta.json", R"~({"file_name":"Fuzz file","version":1})~"),
                                                      StoredEntry("images/0123456789abcdef0123456789abcdef01234567", png())}));
  // The canvas is binary, so it travels as base64, whose alphabet has no quote or angle bracket
  // that could end the attribute or the comment marker around it.
  seed("figma_file", "clipboard",
       "<meta charset=\"utf-8\"><div><span data-metadata=\"<!--(figmeta)eyJmaWxlS2V5IjoiYWJjIn0K(/figmeta)-->\"></span>"
       "<span data-buffer=\"<!--(figma)" + base::EncodeBase64(canvas) + "(/figma)-->\"></span></div>");

  // kiwi
  {
    using figma::testing::Tree;
    seed("kiwi", "figma_like", kiwiInput(figma::testing::FigmaLikeSchema(),
                                         Tree::Map({{"type", "NODE_CHANGES"}, {"sessionID", 7},
                                                    {"nodeChanges", Tree::List({Tree::Map({{"name", "n"}, {"opacity", 0.5}, {"visible", false}})})}})));
    // Covers enum, struct and message, each of the eight scalar types, arrays and a message that
    // contains itself. B is 300 so that its variable-length number needs two bytes, since one
    // holds only up to 127.
    figma::testing::KiwiSchema all;
    all.Enum("E", {{"A", 0}, {"B", 300}})
        .Struct("S", {{"b", "bool"}, {"y", "byte"}, {"i", "int"}, {"u", "uint"}, {"f", "float"}, {"s", "string"},
                      {"l", "int64"}, {"m", "uint64"}})
        .Message("Message", {{"e", "E", 1}, {"s", "S", 2}, {"list", "S[]", 3}, {"bytes", "byte[]", 4}, {"self", "Message", 5}});
    // A struct has no field numbers, so all eight of its members are given, with negative values
    // for the signed ones. Message fields are optional: list is left out, and self goes one level
    // down.
    seed("kiwi", "every_type", kiwiInput(all, Tree::Map({{"e", "B"},
                                                        {"s", Tree::Map({{"b", true}, {"y", 7}, {"i", -5}, {"u", 9}, {"f", 1.5}, {"s", "x"}, {"l", -1}, {"m", 2}})},
                                                        {"bytes", figma::testing::Blob{"\x01\x02"}},
                                                        {"self", Tree::Map({{"e", "A"}})}})));
  }

  // mcp_line
  seed("mcp_line", "session",
       R"~({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"c","version":"1"}}}
{"jsonrpc":"2.0","method":"notifications/initialized"}
{"jsonrpc":"2.0","id":2,"method":"tools/list"}
{"jsonrpc":"2.0","id":"three","method":"tools/call","params":{"name":"execute","arguments":{"path":"/tmp/a.vantle","code":"Frame()"}}}
{"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"get_state","arguments":{"path":"/tmp/a.vantle"}}}
{"jsonrpc":"2.0","id":5,"method":"ping"}
)~");
  // In order: an empty line, a null id with an unknown method and a CRLF ending, an array in place
  // of an object, a request without a method, and a tool call with no questions whose line has no
  // newline at the end.
  seed("mcp_line", "odd", "\n{\"jsonrpc\":\"2.0\",\"id\":null,\"method\":\"nope\"}\r\n[1,2]\n{\"id\":6}\n{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/call\",\"params\":{\"name\":\"ask_user\",\"arguments\":{\"questions\":[]}}}");

  // router_path, guard
  seed("router_path", "plain", "/api/documents/a%20b/pages?x=1&token=t");
  // The escaped dots, in mixed case, become a parent step only after decoding. Then documents and
  // x both cancel out, leaving api and y as the elements of the clean path.
  seed("router_path", "unclean", "//api/./documents/../x/%2e%2E/y//?q");
  // One escape has digits that are not hex, the other is cut off by the end of the text.
  seed("router_path", "bad_escape", "/a%zz/b%2");
  seed("guard", "get", "GET /api/health\nHost: localhost:9373\nOrigin: http://localhost:9373\nSec-Fetch-Site: same-origin\n");
  // The query's token equals the one the guard target configures, so the run with a token can
  // match it. The content type has capitals and a parameter, which parsing must reduce to
  // application/json.
  seed("guard", "post_token", "POST /api/documents?token=0123456789abcdef\nHost: 127.0.0.1:9373\nContent-Type: Application/JSON; charset=utf-8\nX-Vantle-Agent: 0af\n");
  // The token comes in a header this time, and the host is an IPv6 address whose brackets separate
  // its own colons from the port's.
  seed("guard", "app_preflight", "OPTIONS /api/x\nHost: [::1]:9373\nOrigin: vantle-app://localhost\nAuthorization: Bearer 0123456789abcdef\n");
  seed("guard", "static", "GET /assets/index-abc.js\nHost: app.localhost\nSec-Fetch-Site: cross-site\n");

  // settings
  seed("settings", "full", R"~({
  "listen": "127.0.0.1:9000",
  "max_undo_history": 50,
  "allowed_origins": ["http://localhost:3000"],
  "allow_private_fetch": true,
  "Theme": "dark",
  "unknown": {"x": 1}
})~");
  // The members are present but null, a different case from leaving them out.
  seed("settings", "nulls", R"~({"listen": null, "max_undo_history": null})~");
  // A string where the full seed has a number: valid JSON, so it gets past the parser and reaches
  // the decoder's type handling.
  seed("settings", "wrong_type", R"~({"max_undo_history": "ten"})~");
  return 0;
}
