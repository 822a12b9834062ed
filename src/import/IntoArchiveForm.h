#pragma once
// TIntoArchiveForm ("EXCEL资料导入管理窗口"): where imported archive records
// wait in the staging table until a user verifies ("审核") them into the
// archive. The archive-type tree on the left chooses the type (with its
// sub-types) whose staged records the list shows, under the find condition
// above the list. From here the user imports a workbook (导入F5), corrects a
// staged record in the staged-record editor (编辑F6, double click), deletes
// one (删除F7) or every listed one (批处理 → 批量删除), gives one another type
// (移动), verifies one (审核) or every listed one (批处理 → 批量导入审核) and
// prints the list (F11).
//
// Rights: importing, editing, deleting and moving follow the add right of
// 档案管理 / EXCEL资料导入管理; verifying moves records into the archive and
// needs, besides that, the add right of the archive window (档案管理 /
// 档案资料录入编辑管理).
//
// The check and insert rules are built once at the first show and shared with
// the staged list, the archive query and every staged-record editor opened
// here.
#include <QPointer>
#include <QStringList>
#include <memory>

#include "core/CommitGroups.h"
#include "core/VelRecords.h"
#include "framework/VelDForm.h"

class QLabel;
class QToolButton;
class QTreeWidgetItem;
class TFindFormDialog;
class TSelectArchivesTypeForm;
class TVelNDBGrid;
class TVelThread;
class TVelTreeView;

class TIntoArchiveForm : public TVelDForm
{
    Q_OBJECT
public:
    static constexpr const char *RootTypeId = "G001";
    // The report group of the staged list's templates.
    static constexpr const char *ReportGroup = "IntoArchiveForm";

    explicit TIntoArchiveForm(QWidget *owner = nullptr);
    ~TIntoArchiveForm() override;

    // ---- components ----------------------------------------------------------------
    TVelTreeView *VelTreeView = nullptr;
    TVelNDBGrid *DBGrid1 = nullptr;
    QLabel *Vel3DLabel1 = nullptr; // the find condition
    QLabel *Label1 = nullptr;      // the notice below the list
    QToolButton *Button_Move = nullptr; // 关闭F12 (button_close is 移动)
    TVelQuery *QyInto = nullptr;        // the archive: receives verified records
    TVelQuery *QyFieldName = nullptr;   // the field definitions, for the editor
    TFindFormDialog *FindFormDialog = nullptr;
    TVelThread *VelThread = nullptr;
    TSelectArchivesTypeForm *TypeChooser = nullptr;

    // ---- state -----------------------------------------------------------------------
    QString CurrentTypeId = QLatin1String(RootTypeId);
    // How 批量导入审核 groups its records into transactions.
    CommitGroups::Limits BatchGroups;
    QString CurrentTypeName;
    QTreeWidgetItem *CurrentNode = nullptr;
    QString LastTypeId;
    QString TypePart;
    QString FindPart;
    QString ConditionCaption = QStringLiteral("查找条件：");
    bool QueryBuilt = false;
    bool Loading = true;
    bool AutoNumber = false;
    // The user may move records into the archive.
    bool CanVerify = false;
    QStringList SortCaptions;
    QStringList SortFields;
    QString NumberCaption;
    TPrintFieldsArray PrintFields;

    // The WHERE part of the list: what the list shows, and what 批量删除 deletes.
    QString ListCondition() const;
    void RunQuery();
    void SetupColumns();
    // Keeps the list's fields and puts them in the column list's order.
    void ArrangeFields();
    TSelectArchivesTypeForm *typeChooser();

    void button_addClick() override;
    void button_editClick() override;
    void button_findClick() override;
    void button_checkClick() override;
    void Button_OtherClick() override;
    void button_printClick() override;
    // 移动: another type for the current record.
    void button_closeClick() override;
    // 关闭F12.
    void Button_MoveClick();
    void DBGrid1DblClick();
    void BatchDelete();
    void BatchVerify();

    // Opens the staged-record editor; `autoEdit` starts editing at once.
    void OpenEditor(bool autoEdit);

protected:
    void FormCreate() override;
    void FormShow() override;
    void FormDestroy() override;
    void FormKeyDown(int &Key, Qt::KeyboardModifiers Shift) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void VelTreeViewExpanding(QTreeWidgetItem *node);
    void VelTreeViewChange(QTreeWidgetItem *node);
    void DSStateChange();
    void applyFind(bool firstShow, bool executed);
    void showCondition();
    void followRights();
    bool requireTypeNode(bool rootRefused);
};
