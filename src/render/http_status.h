// The status line text of an HTTP answer, as errors quote it: "503 Service Unavailable".
#pragma once

#include <string>

namespace vantle::render {

// The code and its standard reason phrase; the code alone for one without a phrase.
std::string statusLine(int code);

}  // namespace vantle::render
