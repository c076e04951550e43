// A fixture with the interactive editor's application state built as the
// interactive start builds it (templates, hidden main frame), over a registry
// of its own, and a stand-in library document for the library template.
#pragma once

#include <gtest/gtest.h>

#include <QMdiArea>
#include <memory>

#include "app/ChildFrame.h"
#include "app/DocManager.h"
#include "app/InteractiveStart.h"
#include "app/MainFrame.h"
#include "library/FileSearch.h"
#include "platform/mfc/CArchive.h"
#include "tests/editor/QtTestSupport.h"
#include "tests/support/TestSupport.h"

// A library document for the shell's tests: it stores one line of text.
class TestLibraryDoc : public CDocument {
  DECLARE_DYNCREATE(TestLibraryDoc)
public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) ar.Write("library\n", 8);
  }
};

class ShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    ui_testing::App();
    m_missingFileQuestion = IsMissingFileQuestionOn();
    m_editor = std::make_unique<CInteractiveEditor>(RUNTIME_CLASS(TestLibraryDoc));
    ASSERT_TRUE(m_editor->InitInstance());
    frame = m_editor->MainFrame();
    docs = &m_editor->DocManager();
  }
  void TearDown() override {
    m_editor.reset();
    ui_testing::FlushDeferredDeletes();
    SetMissingFileQuestion(m_missingFileQuestion);  // a Cancel of an automatic answer turns it off
  }

  int WindowCount() const { return static_cast<int>(frame->MDIClient()->subWindowList().size()); }
  // Writes a file in the scratch folder and answers its path.
  std::string File(const std::string& name, const std::string& bytes) {
    testing_support::WriteText(dir.file(name), bytes);
    return dir.file(name);
  }

  testing_support::TempDir dir;
  testing_support::TempDir registryDir;
  testing_support::ScopedEnv registry{"TALLOWMERE_REGISTRY", registryDir.path().c_str()};
  // A prompt that no test script expects is answered, never left waiting for
  // a person, also where a display exists.
  testing_support::ScopedEnv automatic{"TALLOWMERE_NONINTERACTIVE", "1"};
  std::unique_ptr<CInteractiveEditor> m_editor;
  CMainFrame* frame = nullptr;
  CDocManager* docs = nullptr;
  bool m_missingFileQuestion = true;
};
