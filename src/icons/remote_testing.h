// For tests: back to the state before any SetRemote.
#pragma once

namespace vantle::icons::testing {

// Turns remote weights off and forgets every fetched icon and failure time.
void ResetRemote();

}  // namespace vantle::icons::testing
