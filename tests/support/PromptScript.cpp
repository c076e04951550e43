/*
 * Turns script failures, and each prompt still queued at destruction, into Google Test failures of
 * the running test.
 */
#include "tests/support/PromptScript.h"

#include <gtest/gtest.h>

namespace testing_support {

PromptScript::PromptScript() : m_scope(m_script) {
  m_script.SetFailureHook([](const std::string& what) { ADD_FAILURE() << what; });
}

PromptScript::~PromptScript() {
  for (const std::string& left : m_script.Remaining()) ADD_FAILURE() << "scripted prompt never shown: " << left;
}

}  // namespace testing_support
