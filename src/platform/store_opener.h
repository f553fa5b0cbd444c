#pragma once
// How the capture, study and dictation filing steps reach the note store:
// each step opens its own connection and drops it at the end.

#include <functional>

#include "base/error.h"
#include "base/time.h"
#include "store/store.h"

namespace vorn::platform {

// Opens the store connection of one capture or filing step.
using StoreOpener = std::function<Result<store::Store>()>;

// store_open on `clock`; the clock outlives the opener.
[[nodiscard]] StoreOpener default_store_opener(const Clock& clock);

}  // namespace vorn::platform
