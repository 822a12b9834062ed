#pragma once
// TSetArchiveFieldForm (字段设置窗口): the designer of the archive record
// editor's 21 slots. Each slot is a button captioned with the field that
// occupies it, laid out like the record editor, with a preview of the
// editor the record windows will show beside it (the layout engine's
// designer variant). A click opens the slot dialog on that slot; the dialog
// writes the definitions, the designer only shows them and reports whether
// a slot dialog ran. TSetArchiveDetailFieldForm is the designer of the detail
// records, with a button more that renames the word for detail records
// (TSetTitleNameForm) and closes the designer.
//
// The caller hands in its open definitions query, runs the window modally
// and rebuilds its rules, grid and editors when Changed is set:
//
//     UserPrompts::OwnedDialog designer(new TSetArchiveFieldForm(this));
//     designer->FieldQuery = QyFieldName;
//     designer.exec();
//     if (designer->Changed) ... reopen QyFieldName, rebuild ...
//
// or RunFieldDesigner(this, QyFieldName, FieldRecordKind::Master).
#include <QDialog>
#include <QList>
#include <memory>

#include "core/FieldDefinitions.h"

class DataSet;
class FieldLayoutPanel;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;
class TSelectArchiveFieldForm;

class TSetArchiveFieldForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSetArchiveFieldForm(QWidget *owner = nullptr, FieldRecordKind kind = FieldRecordKind::Master);
    ~TSetArchiveFieldForm() override;

    FieldRecordKind recordKind() const { return m_kind; }

    // The caller's open definitions query (slot order); read, never changed.
    DataSet *FieldQuery = nullptr;
    // Set once any slot dialog has been shown and closed.
    bool Changed = false;
    // The definitions query held rows when the window was shown.
    bool RowsExist = false;

    QWidget *Panel3 = nullptr;
    QList<QToolButton *> SpeedButtons; // SpeedButton1 .. SpeedButton21
    QLabel *Label10 = nullptr;
    QPushButton *Button_Close = nullptr;

    QToolButton *SpeedButton(int slot) const { return SpeedButtons.value(slot - 1); }
    FieldLayoutPanel &preview() { return *m_preview; }

    // Loads the captions and the preview from FieldQuery.
    void ShowFieldDefinitions();
    // Places the preview editor of one definition.
    QWidget *PlaceField(const QString &fieldName, const QString &findType, const QString &displayName, double slot);
    // The slot dialog of slot 1..21.
    void SpeedButtonClick(int slot);

protected:
    void showEvent(QShowEvent *event) override;
    QWidget *bottomPanel() const { return m_bottom; }

private:
    TSelectArchiveFieldForm *makeSlotDialog();
    void nameEditors();

    FieldRecordKind m_kind;
    QWidget *m_bottom = nullptr;
    std::unique_ptr<FieldLayoutPanel> m_preview;
};

class TSetArchiveDetailFieldForm : public TSetArchiveFieldForm
{
    Q_OBJECT
public:
    explicit TSetArchiveDetailFieldForm(QWidget *owner = nullptr);

    QPushButton *BitBtn1 = nullptr; // 修改标题

    // The title dialog; the designer closes after it, whatever was done there.
    void BitBtn1Click();
};

// Runs the designer of the record kind modally over `owner` on the caller's
// open definitions query; true when a slot dialog ran, so the caller must
// read its definitions again.
bool RunFieldDesigner(QWidget *owner, DataSet *fieldQuery, FieldRecordKind kind);
