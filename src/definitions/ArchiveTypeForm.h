#pragma once
// TArchiveTypeForm: the editor of the archive-type tree (VEL_ARCHIVE_TYPE_TABLE).
// The tree on the left shows the types; the editors on the right show the
// selected type's row. Adding makes a child of the selected node: its id is
// the parent's id followed by the next free three digits, its order number
// the next among its siblings. A type with children or with archive records
// cannot be deleted. Printing lists the selected type's subtree, indented,
// in the list-report preview.
#include <QString>
#include <functional>
#include <memory>

#include "framework/VelDForm.h"

class QFrame;
class QTreeWidgetItem;
class TVelDBEdit;
class TVelQuery;
class TVelTreeView;

namespace Ui {
class ArchiveTypeForm;
}

class TArchiveTypeForm : public TVelDForm
{
    Q_OBJECT

public:
    static constexpr const char *RootTypeId = "G001";
    // A type at this level takes no children (ids are 3 x level characters).
    static constexpr int MaxTypeLevel = 5;

    explicit TArchiveTypeForm(QWidget *owner = nullptr);
    ~TArchiveTypeForm() override;

    TVelTreeView *VelTreeView = nullptr;
    QFrame *Panel4 = nullptr;
    TVelDBEdit *VelDBEdit1 = nullptr; // ARCHIVE_TYPE_NAME
    TVelDBEdit *VelDBEdit2 = nullptr; // NOTE
    TVelDBEdit *VelDBEdit3 = nullptr; // ORDER_ID
    // Rows of the printed list; kept in the cache only, never applied.
    TVelQuery *QyPrint = nullptr;

    QString CurrentTypeId;
    QTreeWidgetItem *CurrentNode = nullptr;
    QString OrderSqlText;

    void ShowCurrentType();
    void BuildTypeList(const QString &indent, bool numbering, const QString *firstCaption,
                       const QString &firstNote, const QString &parentId);
    static QString NumberPadding(int digits, int number);

    void button_addClick() override;
    void button_editClick() override;
    void button_deleteClick() override;
    void button_saveClick() override;
    void button_printClick() override;

    // When set, the print button hands the finished list (in QyPrint, cursor
    // on the first row) and whether rows are numbered to this instead of
    // opening the preview window (tests).
    static inline std::function<void(TArchiveTypeForm &form, bool numbered)> OpenPreview;

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void VelTreeViewExpanding(QTreeWidgetItem *node);
    void VelTreeViewChange(QTreeWidgetItem *node);
    void VelTreeViewCollapsing(QTreeWidgetItem *node);
    void QueryAfterInsert();
    void DSStateChange();
    bool requireNode();
    void previewList(bool numbered);

    std::unique_ptr<Ui::ArchiveTypeForm> ui;
};

