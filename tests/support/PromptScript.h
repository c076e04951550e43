// Scripted prompts for a test's scope: installed as the current prompt
// service, an unexpected prompt fails the running test (and throws out of the
// code under test), and prompts still queued at the end fail it too.
#pragma once

#include "platform/ui/ScriptedPrompts.h"

namespace testing_support {

class PromptScript {
public:
  PromptScript();
  ~PromptScript();
  PromptScript(const PromptScript&) = delete;
  PromptScript& operator=(const PromptScript&) = delete;

  ScriptedPrompts& operator*() { return m_script; }
  ScriptedPrompts* operator->() { return &m_script; }

private:
  ScriptedPrompts m_script;
  ScopedPromptService m_scope;
};

}  // namespace testing_support
