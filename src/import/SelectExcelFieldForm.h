#pragma once
// TSelectExcelFieldForm ("EXCEL导入字段设置窗口"): before every workbook
// import the user pairs sheet columns with archive fields. The dialog shows
// the pairs saved by the last import (those whose archive field is still
// defined), lets the user add and remove pairs (each sheet column and each
// archive field in one pair at most) and on "确定" replaces the saved pairs
// in one transaction. Esc, "关闭" and the close box leave the saved pairs
// alone: "关闭" and the close box end with Rejected (the import window closes
// too), Esc with LeftWithEscape (the import window stays open).
//
// Sheet column titles are kept in 30 GBK bytes: a longer title is cut on a
// character boundary, shown and saved cut, and the import matches the sheet's
// titles cut the same way, so a long title still finds its column. Two
// titles that read the same once cut cannot both be paired.
//
//     UserPrompts::OwnedDialog dialog(new TSelectExcelFieldForm(importDialog));
//     dialog->SheetColumns = sheet.columnNames();
//     if (dialog.exec() == QDialog::Accepted) ...
#include <QStringList>

#include "framework/ImportDialog.h"
#include "import/StagingImport.h"

class QLabel;
class QPushButton;
class QToolButton;
class TVelComboBox;
class TVelListBox;

class TSelectExcelFieldForm : public TImportMappingDialog
{
    Q_OBJECT
public:
    explicit TSelectExcelFieldForm(QWidget *parent = nullptr);
    ~TSelectExcelFieldForm() override;

    // Set before showing: the titles of the open sheet's columns.
    QStringList SheetColumns;

    QToolButton *Button_Right1 = nullptr; // 增加导入字段
    QToolButton *SpeedButton1 = nullptr;  // 删除导入字段

    // The pairs as the lists show them.
    QList<StagingImport::ColumnPair> Pairs() const;

    void Button_Right1Click();
    void SpeedButton1Click();
    void Button_okClick();

protected:
    void firstShow() override;

private:
    void fill();
};
