// The fixture of the item editors' tests: a document that is the
// application's active one, picture files made on the spot, and helpers that
// set a dialog's controls by id.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QWidget>
#include <functional>
#include <string>

#include "editor/Dialog.h"
#include "library/items/LibTexture.h"
#include "tests/editor/QtTestSupport.h"
#include "tests/library/items/ItemTestSupport.h"

namespace testing_support {

class DialogTest : public ItemWorld {
protected:
  DialogTest() {
    ui_testing::App();
    m_doc.AddView(&m_view);
  }
  ~DialogTest() override { m_doc.RemoveView(&m_view); }

  // A texture of the type word loaded from a new 16 by 16 picture, appended
  // to the document's textures.
  CLibTexture* AddTexture(const std::string& name, uint32_t type = 0) {
    const std::string path = File(name);
    WriteTga(path, 16, 16, 24);
    auto* texture = new CLibTexture;
    texture->Load(path.c_str());
    texture->m_nType = type;
    m_doc.m_Textures.Add(texture);
    return texture;
  }

  CView m_view;
  FixedActiveDocument m_active{&m_doc};
};

inline QLineEdit* EditOf(const QWidget& window, int id) { return qobject_cast<QLineEdit*>(FindDlgItem(&window, id)); }
inline QAbstractButton* ButtonOf(const QWidget& window, int id) {
  return qobject_cast<QAbstractButton*>(FindDlgItem(&window, id));
}
inline QString TextOf(const QWidget& window, int id) {
  QLineEdit* edit = EditOf(window, id);
  EXPECT_TRUE(edit) << "no edit " << id;
  return edit ? edit->text() : QString();
}
inline void SetText(const QWidget& window, int id, const QString& text) {
  QLineEdit* edit = EditOf(window, id);
  ASSERT_TRUE(edit) << "no edit " << id;
  edit->setText(text);
}
inline bool IsChecked(const QWidget& window, int id) {
  QAbstractButton* button = ButtonOf(window, id);
  EXPECT_TRUE(button) << "no button " << id;
  return button && button->isChecked();
}
inline void SetChecked(const QWidget& window, int id, bool on) {
  QAbstractButton* button = ButtonOf(window, id);
  ASSERT_TRUE(button) << "no button " << id;
  button->setChecked(on);
}
// Clicks the button as the user does (its clicked signal runs the handler).
inline void Click(const QWidget& window, int id) {
  QAbstractButton* button = ButtonOf(window, id);
  ASSERT_TRUE(button) << "no button " << id;
  button->click();
}

// Drives the next modal dialog of the class: the action acts on it, then the
// dialog is cancelled unless the action closed it, so nothing is left waiting.
template <class Dialog>
class DialogDriver {
public:
  explicit DialogDriver(std::function<void(Dialog&)> action = {})
      : m_driver(
            [this, action](QWidget* modal) {
              auto* dialog = dynamic_cast<Dialog*>(modal);
              opened = dialog != nullptr;
              if (dialog && action) action(*dialog);
              if (auto* box = qobject_cast<QDialog*>(modal); box && box->isVisible()) box->reject();
            },
            "the expected dialog") {}
  bool opened = false;
  // For tests that check that no dialog opens.
  void Optional() { m_driver.Optional(); }

private:
  ui_testing::ModalDriver m_driver;
};

}  // namespace testing_support
