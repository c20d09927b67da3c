/*
 * Defines the two [[noreturn]] reporters: Run() on a null Callback, and a Passed() value taken
 * twice.
 */
#include "platform/fundo/callback.h"
#include "platform/fundo/bind.h"
#include "platform/fundo/logging.h"

namespace base::internal {

void RunNullCallback() { LOG(FATAL) << "Run() on a null callback"; }

void PassedValueTakenTwice() { LOG(FATAL) << "a callback with a Passed() argument ran twice"; }

}  // namespace base::internal
