#pragma once
// TSelectForm: the list from which the code-table pickers and the quick-find
// field chooser take one row. The caller gives `Query_Select` its SQL, opens
// it, runs the window (owned by UserPrompts::OwnedDialog) and on OK reads the
// current row of `Query_Select`.
//
// OK: Button_OK, F3 or Enter anywhere, or a double click on a grid that has
// rows (Enter chooses even on an empty grid: the caller then reads no row).
// Cancel: Button_Cancel or F12.
#include <QDialog>
#include <memory>
#include <vector>

class QPushButton;
class DataSetTableModel;
class DataSource;
class SqlQuery;
class TVelNDBGrid;
namespace Ui { class SelectForm; }

class TSelectForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectForm(QWidget *parent = nullptr);
    ~TSelectForm() override;

    SqlQuery *Query_Select = nullptr;
    DataSource *Source_Select = nullptr;
    TVelNDBGrid *DBGrid = nullptr; // 100 rows drawn, however few the records
    QPushButton *Button_OK = nullptr;
    QPushButton *Button_Cancel = nullptr;
    DataSetTableModel *gridModel() const;

    // The display widths (in characters) of a list's columns fitted towards a
    // grid 102 characters wide: a narrow list is widened evenly, a wide one
    // loses most on its widest columns. A width never drops below 1.
    static std::vector<int> FitColumnWidths(const std::vector<int> &widths);
    // Fits the display widths of Query_Select's fields and sizes the grid's
    // columns to them.
    void FitColumns();

    void FormShow();
    // F3, Enter and Return choose; F12 closes. Returns whether the key was used.
    bool FormKeyDown(int key);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SizeGridColumns();

    std::unique_ptr<Ui::SelectForm> ui;
};
