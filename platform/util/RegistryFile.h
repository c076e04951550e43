// The hive files of the registry. A hive is read afresh whenever its file
// changed (a parsed copy is kept while the file's identity and time stamp stay
// the same); a change is made under an exclusive flock of "<hive file>.lock"
// to the file as it is then, and written through a temporary file renamed
// over it. Used by the registry functions only.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/util/RegistryHive.h"

namespace reghive {

// The lock of the registry within the process: every function below and the
// handle table want it held.
std::mutex& RegistryLock();

// The current content of a hive file (empty when the file is missing); null
// when it exists but cannot be read, which is logged.
std::shared_ptr<const Hive> LoadHive(const std::string& file);

// A change to a hive: sets *changed when it changed anything; a result other
// than ERROR_SUCCESS abandons it.
using Change = std::function<LONG(Hive&, bool* changed)>;
// Applies the change to the hive file as it is now, under its lock, and
// writes the result; the file stays as it was when the change or the write
// fails (ERROR_ACCESS_DENIED for the write). Unreadable lines of the old file
// are kept in "<hive file>.bak", which is logged.
LONG ModifyHive(const std::string& file, const Change& change);

}  // namespace reghive
