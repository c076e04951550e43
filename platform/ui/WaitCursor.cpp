/*
 * Forwards begin and end to one installed handler, held in a function-local static that is built
 * on first use; does nothing without one.
 */
#include "platform/ui/WaitCursor.h"

#include <utility>

namespace {
std::function<void(bool)>& Handler() {
  static std::function<void(bool)> handler;
  return handler;
}
}  // namespace

std::function<void(bool)> SetWaitCursorHandler(std::function<void(bool)> handler) {
  return std::exchange(Handler(), std::move(handler));
}

void BeginAppWaitCursor() {
  if (Handler()) Handler()(true);
}

void EndAppWaitCursor() {
  if (Handler()) Handler()(false);
}
