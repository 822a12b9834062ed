#pragma once
// The windows of the workbook imports (import window and column mapping, of
// detail records and of staged records) share their buttons' behaviour:
// Button_ok confirms, and Button_Close ends the dialog with Rejected. The import windows open
// their workbook the same way; the mapping dialogs (TImportMappingDialog) keep
// their pairs of sheet column and table field in two lists side by side.
// Esc leaves as Button_Close does: it neither imports nor saves the pairs;
// in a mapping dialog it leaves that dialog alone, and its import window
// stays open with its workbook and type.
#include <QDialog>
#include <QKeyEvent>
#include <QList>
#include <QPushButton>
#include <QStringList>
#include <functional>

class QHBoxLayout;
class TVelComboBox;
class TVelListBox;
class WorkbookDataSet;

class TImportDialog : public QDialog
{
public:
    using QDialog::QDialog;

    QPushButton *Button_ok = nullptr;
    QPushButton *Button_Close = nullptr;

    void Button_CloseClick() { done(QDialog::Rejected); }

protected:
    // Makes Button_ok (captioned `okText`) and Button_Close ("关闭"), neither
    // an auto default; "关闭" ends the dialog with Rejected.
    void makeButtons(const QString &okText);
    // A row with the two buttons side by side in its middle.
    QHBoxLayout *centredButtons() const;
    // Runs once, before the dialog is first shown.
    virtual void firstShow() {}
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && Button_Close) {
            Button_Close->click();
            return;
        }
        QDialog::keyPressEvent(event);
    }

    // The workbook the user picks in the file dialog (of `filter`); "" when
    // the user cancels.
    QString chooseWorkbook(const QString &filter);
    enum class Loaded { Opened, Refused, Stopped };
    // Reads the workbook at `path` into `sheet` and opens it, each column 15
    // characters wide. The file is read on a thread of its own beside the
    // busy window, whose "停止" ends the read; meanwhile the windows answer
    // as they do while a job runs (JobEvents). Refused, with `sheet` left as
    // it was, when the file cannot be read or its sheet is too large to
    // show, and then `reason` says why in words the user can act on;
    // Stopped, with `sheet` left as it was, when the user pressed "停止".
    Loaded loadWorkbook(WorkbookDataSet &sheet, const QString &path, QString &reason);
    // Why the open sheet holds no row to import, in the user's words: a
    // sheet without any value, or one with a header row only.
    static QString emptySheetReason(const WorkbookDataSet &sheet);

private:
    bool m_shown = false;
};

class TImportMappingDialog : public TImportDialog
{
public:
    using TImportDialog::TImportDialog;

    // The result of a mapping dialog left with Esc: its import window goes
    // on (where "关闭" and the close box end the import window too).
    static constexpr int LeftWithEscape = 2;

    TVelComboBox *VelComboBox1 = nullptr; // sheet columns
    TVelComboBox *VelComboBox2 = nullptr; // table fields
    TVelListBox *VelListBox1 = nullptr;   // sheet side of the pairs
    TVelListBox *VelListBox2 = nullptr;   // table side of the pairs

    // Captions and names of the table fields offered, at the same positions.
    QStringList FieldCaptions;
    QStringList FieldNames;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            done(LeftWithEscape);
            return;
        }
        TImportDialog::keyPressEvent(event);
    }

    // Makes the two choosers and the two pair lists (with their accessible
    // names); a row chosen in either list chooses the same row in the other.
    void makePairLists(const QString &sheetListName, const QString &fieldListName);

    // Lists the saved pairs whose table field is still offered; a saved sheet
    // column is listed even when the open sheet lacks it.
    template <class Pair> void listSavedPairs(const QList<Pair> &saved)
    {
        for (const Pair &p : saved)
            if (const int i = int(FieldNames.indexOf(p.tableField)); i >= 0)
                addPairRow(p.excelField, FieldCaptions.at(i));
    }
    // The pairs as the lists show them.
    template <class Pair> QList<Pair> listedPairs() const
    {
        QList<Pair> pairs;
        for (int row = 0; row < pairRowCount(); ++row)
            if (const int i = int(FieldCaptions.indexOf(fieldText(row))); i >= 0)
                pairs.push_back({FieldNames.at(i), sheetColumn(row)});
        return pairs;
    }

    // Removes the pair of the current row, if any.
    void removeCurrentPair();
    // Saves the pairs through `save` and ends with Accepted; refuses an empty
    // list, and on a save error says `saveFailedText` (or what deleting the
    // old pairs says) and stays open.
    void savePairs(const std::function<void()> &save, const QString &saveFailedText);

    // The sheet side of a pair: listed as the column's title, read back from
    // the list; a dialog that shows the title otherwise keeps both in step.
    virtual void addSheetColumn(const QString &column);
    virtual QString sheetColumn(int row) const;

private:
    void addPairRow(const QString &column, const QString &caption);
    int pairRowCount() const;
    QString fieldText(int row) const;
};
