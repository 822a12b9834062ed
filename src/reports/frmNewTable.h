#pragma once
// TfrmNewTable: asks for the number of lines (Edit1, "10") and columns (Edit2,
// "6") of a new table. Both edits take only the digits 0 to 9, backspace and
// Enter as typed characters. After OK the designer makes the table with
// NewTable(ColumnCount(), LineCount()).
#include <QDialog>
#include <memory>

class QLineEdit;
class QPushButton;

namespace Ui { class frmNewTable; }

class TfrmNewTable : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmNewTable(QWidget *parent = nullptr);
    ~TfrmNewTable() override;

    QLineEdit *Edit1 = nullptr; // lines
    QLineEdit *Edit2 = nullptr; // columns
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

    // The entered counts; a text that is not a number (an emptied edit) raises
    // ConversionError.
    int LineCount() const;
    int ColumnCount() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::frmNewTable> ui;
};
