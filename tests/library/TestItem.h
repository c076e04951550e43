// A small library item for tests of the item base, the lists and the
// document: its names can be set directly, and it can note its destruction.
#pragma once

#include <string>
#include <vector>

#include "library/items/DrawableBmp.h"

namespace testing_support {

class TestItem : public CDrawableBmp {
public:
  explicit TestItem(std::string tag = {}, std::vector<std::string>* deaths = nullptr)
      : m_tag(std::move(tag)), m_deaths(deaths) {}
  ~TestItem() override {
    if (m_deaths) m_deaths->push_back(m_tag);
  }

  // An item known by the file name and given name, without the file search.
  static TestItem* Named(const char* fileName, const char* originalName = "", const char* path = "") {
    auto* item = new TestItem(fileName);
    item->SetNames(path, originalName, fileName);
    return item;
  }
  void SetNames(const char* path, const char* originalName, const char* fileName) {
    m_strPath = path;
    m_strOriginalName = originalName;
    m_strFileName = fileName;
  }

  bool Load(const char* path) override {
    ++loads;
    SetFileName(path);
    return true;
  }
  void DrawAt(CDC*, POINT) override {}
  void DrawInRect(CDC*, const RECT&) override {}
  void DrawCentred(CDC*, const RECT&) override {}
  bool IsLoaded() override { return true; }
  void WriteData(TFile&) override {}

  const std::string& Tag() const { return m_tag; }
  int loads = 0;
  int typeWord = -1;

private:
  std::string m_tag;
  std::vector<std::string>* m_deaths;
};

}  // namespace testing_support
