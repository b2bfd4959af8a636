// Realm::CheckSyntax: compiling a script without running it.
#include <js/CompilationAndEvaluation.h>
#include <js/SourceText.h>

#include "platform/js/errors.h"
#include "platform/js/realm.h"

namespace vantle::js {

base::Status Realm::CheckSyntax(std::string_view source, const Origin& origin) {
  if (Interrupted()) return base::Fail(ErrInterrupted);
  // Compiling runs no script and queues no promise job, so the full Scope is not needed; the
  // context only has to be in this realm. Declarations are checked against the global (a
  // `let` clashing with an earlier one) only when a script runs, never here.
  JSAutoRealm enter(cx_, global_);
  JS::CompileOptions options(cx_);
  options.setFileAndLine(origin.filename.c_str(), origin.line);
  JS::SourceText<mozilla::Utf8Unit> text;
  bool ok = text.init(cx_, source.data(), source.size(), JS::SourceOwnership::Borrowed);
  if (ok) {
    JS::RootedScript script(cx_, JS::Compile(cx_, options, text));
    ok = script != nullptr;
  }
  if (!ok) return base::Fail(TakeError(cx_));
  return base::Ok();
}

}  // namespace vantle::js
