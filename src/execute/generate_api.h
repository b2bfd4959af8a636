// Asking for background generations from a snippet. Generate prepares a generation inside the
// run (its pending record exists at once and the working tree points at its placeholder); the
// engine launches it after the run commits and cancels it when the run fails. CancelGenerate
// only selects pending generations; they end after the run commits.
#pragma once

#include <vector>

#include "base/error.h"
#include "execute/runtime.h"
#include "json/value.h"

namespace vantle::execute {

// Generate(type, first, second, options?) -> the pending URL.
base::Result<json::Value> generate(runtimeState& st, std::string_view kind, std::string_view first,
                                   std::string_view second, const json::Value& options);

// CancelGenerate(which?) -> how many pending generations were selected. which: nothing (the
// run actor's own), a pending URL or id, or a list of them.
base::Result<json::Value> cancelGenerate(runtimeState& st, const json::Value& which, bool given);

std::vector<apiFunction> generateAPI();

}  // namespace vantle::execute
