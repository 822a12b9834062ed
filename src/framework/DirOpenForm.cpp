/*
 * Runs a folder chooser. The constructor fills the drive box from `QDir::drives()`, points the
 * folder list at the working folder and wires the signals. Every change in the folder list
 * rewrites `Edit1` with the full path of its chosen entry. OK accepts only a non-blank `Edit1`.
 */
#include "framework/DirOpenForm.h"

#include "ui_DirOpenForm.h"

#include <QDir>
#include <QShowEvent>

#include "core/ExceptionHandler.h"
#include "core/VelFun.h"
#include "framework/DialogSupport.h"
#include "framework/VelDirectoryListBox.h"

TDirOpenForm::TDirOpenForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::DirOpenForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("DirOpenForm"));
    Label1 = ui->Label1;
    DriveComboBox1 = ui->DriveComboBox1;
    SpeedButton1 = ui->SpeedButton1;
    DirectoryListBox1 = ui->DirectoryListBox1;
    Label2 = ui->Label2;
    Edit1 = ui->Edit1;
    button_ok = ui->button_ok;
    button_close = ui->button_close;

    const QFileInfoList drives = QDir::drives();
    for (const QFileInfo &drive : drives)
        DriveComboBox1->addItem(QDir::toNativeSeparators(drive.absoluteFilePath()), drive.absoluteFilePath());
    // The list starts in the program's working folder.
    DirectoryListBox1->setDirectory(QDir::currentPath());

    connectHandled(DriveComboBox1, &QComboBox::activated, this, &TDirOpenForm::DriveComboBox1Change);
    // Three signals refresh `Edit1`: a new folder, a new row, and a click, which refreshes even
    // when the row did not change.
    connect(DirectoryListBox1, &VelDirectoryListBox::directoryChanged, this, &TDirOpenForm::DirectoryListBox1Change);
    connect(DirectoryListBox1, &QListWidget::currentRowChanged, this, &TDirOpenForm::DirectoryListBox1Change);
    connectHandled(DirectoryListBox1, &QListWidget::itemClicked, this, &TDirOpenForm::DirectoryListBox1Change);
    connectHandled(SpeedButton1, &QToolButton::clicked, this, &TDirOpenForm::SpeedButton1Click);
    connectHandled(button_ok, &QPushButton::clicked, this, &TDirOpenForm::button_okClick);
    connectHandled(button_close, &QPushButton::clicked, this, &QDialog::reject);
}

TDirOpenForm::~TDirOpenForm() = default;

void TDirOpenForm::FormShow()
{
    DialogSupport::centreOnScreen(this);
    // `Edit1` is filled from whatever entry is current when the dialog appears.
    DirectoryListBox1Change();
}

void TDirOpenForm::SpeedButton1Click()
{
    const int row = DirectoryListBox1->ItemIndex();
    // At row 0, or at -1 with nothing chosen, nothing moves.
    if (row > 0)
        DirectoryListBox1->setItemIndex(row - 1);
}

void TDirOpenForm::DirectoryListBox1Change()
{
    Edit1->setText(DirectoryListBox1->ItemPath(DirectoryListBox1->ItemIndex()));
}

void TDirOpenForm::DriveComboBox1Change()
{
    DirectoryListBox1->setDirectory(DriveComboBox1->currentData().toString());
}

void TDirOpenForm::button_okClick()
{
    // A path of spaces counts as empty, and the dialog stays open after the warning.
    if (Edit1->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("必须选择一个目录"));
        return;
    }
    accept();
}

void TDirOpenForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising; only the
    // program's own show re-centres and refreshes, so a window the user moved stays put.
    if (!event->spontaneous())
        FormShow();
}
