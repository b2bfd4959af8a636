// Errors of the browser client. Callers test for them by identity (base::Is), also when wrapped.
#pragma once

#include "base/error.h"

namespace vantle::cdp {

// Wrapped by every failure that comes from the browser no longer being there: it was closed,
// it exited or was killed, or its pipe ended. A caller that sees it may launch a new browser.
// Texts: "browser is gone: closed", "browser is gone: signal: killed", ...
inline const base::Error ErrBrowserGone{"browser is gone"};

// Wrapped by every failure of a call on a tab that was closed or detached from the client.
inline const base::Error ErrTabGone{"tab is gone"};

// Wrapped when a page script threw or its promise was rejected: "page script failed:
// TypeError: ...".
inline const base::Error ErrScript{"page script failed"};

}  // namespace vantle::cdp
