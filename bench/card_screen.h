// One 200-node screen shared by the benchmarks of the preview, the HTML writer and the code
// export: a column of 20 cards, each a row of texts, gradients, shapes drawn as SVG, a path and
// effects.
#pragma once

#include <string>

#include <fmt/format.h>

namespace vantle::bench {

// One card: a row frame with 9 nodes below it (10 with the card).
inline std::string CardJSON(int i) {
  return fmt::format(R"j({{"id":"card{0}","type":"frame","name":"Card {0}","layout":"horizontal",
    "gap":12,"padding":[12,16],"alignItems":"center","width":"fill","fill":"#FFFFFF",
    "cornerRadius":12,"stroke":"#E5E7EB","strokeWidth":1,
    "effect":[{{"type":"shadow","offset":{{"x":0,"y":4}},"blur":12,"color":"rgba(0,0,0,0.08)"}}],
    "children":[
      {{"id":"av{0}","type":"ellipse","width":40,"height":40,
        "fill":{{"type":"gradient","gradientType":"linear","rotation":45,
                 "colors":[{{"color":"#6366F1","position":0}},{{"color":"#EC4899","position":1}}]}}}},
      {{"id":"col{0}","type":"frame","layout":"vertical","gap":4,"width":"fill","children":[
        {{"id":"title{0}","type":"text","content":"Card title {0}","fontFamily":"Inter",
          "fontWeight":600,"fontSize":16,"fill":"#111827"}},
        {{"id":"body{0}","type":"text","content":"Two lines of body text for card {0}.",
          "fontSize":14,"width":"fill","fill":"#6B7280","lineHeight":1.4}}]}},
      {{"id":"ring{0}","type":"ellipse","width":24,"height":24,"innerRadius":0.6,"fill":"#10B981"}},
      {{"id":"star{0}","type":"polygon","polygonCount":5,"width":24,"height":24,"fill":"#F59E0B",
        "effect":{{"type":"shadow","offset":{{"x":0,"y":1}},"blur":2}}}},
      {{"id":"arrow{0}","type":"path","width":16,"height":16,"geometry":"M2 8L14 8M9 3L14 8L9 13",
        "viewBox":[0,0,16,16],"stroke":"#374151","strokeWidth":2}},
      {{"id":"tag{0}","type":"rectangle","width":48,"height":20,"cornerRadius":[10,10,10,10],
        "fill":[{{"type":"gradient","gradientType":"radial",
                  "colors":[{{"color":"#DBEAFE"}},{{"color":"#BFDBFE"}}]}},"#EFF6FF"],
        "effect":{{"type":"background_blur","radius":8}},"opacity":0.9}},
      {{"id":"price{0}","type":"text","content":"${0}.00","fontSize":14,"fill":"#111827",
        "textAlign":"right","underline":true}}]}})j",
                     i);
}

// The screen frame "screen" holding the 20 cards, as JSON text.
inline std::string CardScreenJSON() {
  std::string cards;
  for (int i = 0; i < 20; ++i) cards += (i ? "," : "") + CardJSON(i);
  return R"({"id":"screen","type":"frame","name":"Screen","layout":"vertical","gap":16,
      "padding":24,"width":390,"height":2400,"clip":true,"fill":"#F9FAFB","children":[)" +
         cards + "]}";
}

}  // namespace vantle::bench
