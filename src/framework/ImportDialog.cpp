#include "framework/ImportDialog.h"

#include <QHBoxLayout>

#include "core/ExceptionHandler.h"
#include "core/ImportMapping.h"
#include "core/VelFun.h"
#include "framework/VelEdit.h"
#include "platform/Field.h"
#include "platform/UserPrompts.h"
#include "platform/WorkbookDataSet.h"
#include "platform/WorkbookReader.h"

void TImportDialog::makeButtons(const QString &okText)
{
    Button_ok = new QPushButton(okText, this);
    Button_ok->setObjectName(QStringLiteral("Button_ok"));
    Button_ok->setAutoDefault(false);
    Button_Close = new QPushButton(QStringLiteral("关闭"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Close->setAutoDefault(false);
    connectHandled(Button_Close, &QPushButton::clicked, this, [this] { Button_CloseClick(); });
}

QHBoxLayout *TImportDialog::centredButtons() const
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(Button_ok);
    row->addWidget(Button_Close);
    row->addStretch();
    return row;
}

void TImportDialog::showEvent(QShowEvent *event)
{
    if (!m_shown) {
        m_shown = true;
        firstShow();
    }
    QDialog::showEvent(event);
}

QString TImportDialog::chooseWorkbook(const QString &filter)
{
    UserPrompts::FileRequest request;
    request.mode = UserPrompts::FileRequest::OpenFile;
    request.title = QStringLiteral("选择记录客户资料的Excel文件");
    request.filter = filter;
    request.parent = this;
    return UserPrompts::chooseFile(request);
}

bool TImportDialog::loadWorkbook(WorkbookDataSet &sheet, const QString &path)
{
    WorkbookReader::Result read = WorkbookReader::readFile(path);
    if (!read.ok())
        return false;
    // The table read is handed on, not copied.
    sheet.setTable(std::make_shared<const WorkbookTable>(std::move(read.table)));
    sheet.Open();
    for (Field *f : sheet.fieldList())
        f->setDisplayWidth(15);
    return true;
}

void TImportMappingDialog::makePairLists(const QString &sheetListName, const QString &fieldListName)
{
    VelComboBox1 = new TVelComboBox(this);
    VelComboBox1->setObjectName(QStringLiteral("VelComboBox1"));
    VelComboBox2 = new TVelComboBox(this);
    VelComboBox2->setObjectName(QStringLiteral("VelComboBox2"));
    VelListBox1 = new TVelListBox(this);
    VelListBox1->setObjectName(QStringLiteral("VelListBox1"));
    VelListBox1->setLayoutDirection(Qt::RightToLeft);
    VelListBox1->setAccessibleName(sheetListName);
    VelListBox2 = new TVelListBox(this);
    VelListBox2->setObjectName(QStringLiteral("VelListBox2"));
    VelListBox2->setAccessibleName(fieldListName);
    connect(VelListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (VelListBox2->currentRow() != row)
            VelListBox2->setCurrentRow(row);
    });
    connect(VelListBox2, &QListWidget::currentRowChanged, this, [this](int row) {
        if (VelListBox1->currentRow() != row)
            VelListBox1->setCurrentRow(row);
    });
}

void TImportMappingDialog::addPairRow(const QString &column, const QString &caption)
{
    addSheetColumn(column);
    VelListBox2->addItem(caption);
}

int TImportMappingDialog::pairRowCount() const
{
    return std::min(VelListBox1->count(), VelListBox2->count());
}

void TImportMappingDialog::addSheetColumn(const QString &column)
{
    VelListBox1->addItem(column);
}

QString TImportMappingDialog::sheetColumn(int row) const
{
    return VelListBox1->item(row)->text();
}

QString TImportMappingDialog::fieldText(int row) const
{
    return VelListBox2->item(row)->text();
}

void TImportMappingDialog::removeCurrentPair()
{
    const int row = VelListBox1->currentRow();
    if (row < 0)
        return;
    delete VelListBox1->takeItem(row);
    delete VelListBox2->takeItem(row);
}

void TImportMappingDialog::savePairs(const std::function<void()> &save, const QString &saveFailedText)
{
    if (VelListBox1->count() == 0) {
        ShowWarning(QStringLiteral("没有设置要导入的字段"));
        return;
    }
    try {
        save();
    } catch (const ImportMapping::SaveError &e) {
        ShowWarning(e.deletingOld ? QStringLiteral("旧的要导入的字段设置删除过程发生错误") : saveFailedText);
        return;
    }
    done(QDialog::Accepted);
}
