/*
 * Builds the About box in its constructor: an information icon beside the application's title from
 * the string table, above an OK button that closes it.
 */
#include "app/AboutDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "editor/QtText.h"
#include "platform/win/Types.h"
#include "resources/StringTable.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  QString title = ToQString(LoadStringId(ids::kAppTitle));
  setWindowTitle("About " + title);
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  row->addWidget(icon);
  row->addWidget(new QLabel(title, this), 1);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  // The button is named by its dialog id in decimal, so it can be found by that id with findChild.
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDOK));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}
