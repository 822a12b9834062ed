/*
 * Lists the lending records of one archive record and edits them. TSelectArchivesLendForm shows
 * the rows of VEL_ARCHIVE_LEND_TABLE whose ARCHIVE_RECORD_ID is that of the record the caller's
 * MasterDataSet is on. FormCreate builds the columns, the duplicate check and the update SQL.
 * FormShow rebuilds the insert and edit rules and calls RunQuery, which sets the caption and opens
 * the list through m_listReopen. The move buttons step MasterDataSet and list again.
 * TEditArchivesLendForm edits this same Query as its EditDataSet: it stamps the archive record id
 * on a new row, checks the required fields and the date order before saving, and picks names and
 * dates.
 */
#include "records/SelectArchivesLendForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "core/VelQueryRules.h"
#include "framework/DialogSupport.h"
#include "framework/ListedRecords.h"
#include "framework/PickDate.h"
#include "framework/SelectEditForm.h"
#include "framework/VelChild.h"
#include "framework/VelDBComboEdit.h"
#include "framework/VelDBEdit.h"
#include "framework/VelDataSource.h"
#include "framework/VelNDBGrid.h"
#include "framework/WindowRoutines.h"
#include "platform/DataSet.h"
#include "platform/Field.h"
#include "platform/SilentAbort.h"
#include "platform/UpdateSql.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"
#include "records/LendColours.h"
#include "reports/SelectPrintTableForm.h"
#include "reports/VelExcel.h"

namespace {

// Given to Query as its table name; the SQL built in FormCreate and openList writes the same table
// name out in full.
const QString LendTable = QStringLiteral("VEL_ARCHIVE_LEND_TABLE");
const QString WindowCaption = QStringLiteral("档案借阅录入编辑窗口");

// The columns of the list: field, caption, type, find type, required, visible.
// Every entry has a width: the query shows an entry without one at width 0.
struct LendColumn
{
    const char *field;
    const char *caption;
    int width; // characters in the grid
    int size;  // GBK bytes of a text column
    const char *type;
    const char *find;
    bool required;
    bool visible;
};
// The order of this table sets the order of FieldsData, of the query's fields, of the insert
// column list and of LendPrintFields (entries 0 to 9). ARCHIVE_RECORD_ID stays last and hidden, so
// it is the one column left out of the print fields. Date columns have size 0 because they become
// Date fields, which take no text length.
const LendColumn LendColumns[] = {
    {"LEND_ID", "借阅编号", 14, 16, "C", "", true, true},
    {"LEND_DATE", "借阅日期", 10, 0, "D", "D", true, true},
    {"LEND_NAME", "借阅人员", 10, 20, "C", "DT", true, true},
    {"RETURN_LIMIT_DATE", "归还期限", 10, 0, "D", "D", false, true},
    {"RETURN_DATE", "归还日期", 10, 0, "D", "D", false, true},
    {"NOTE", "备注", 24, 160, "C", "T", false, true},
    {"CREATE_NAME", "建档人员", 8, 20, "C", "T", false, true},
    {"CREATE_DATE", "建档日期", 10, 0, "D", "D", false, true},
    {"EDIT_NAME", "修改人员", 8, 20, "C", "T", false, true},
    {"EDIT_DATE", "修改日期", 10, 0, "D", "D", false, true},
    {"ARCHIVE_RECORD_ID", "ARCHIVE_RECORD_ID", 16, 16, "C", "", true, false},
};
// 11, the size of FieldsData and of LendPrintFields.
constexpr int LendColumnCount = int(std::size(LendColumns));

// Where the lending fields go in the archive window's master-detail print
// fields, and how many they are.
constexpr int LendPrintFirst = 48;
// 48 + 6 = 54: printing grows the archive window's array to at least 54 entries. Entries 48 to 53
// receive LEND_ID, LEND_DATE, LEND_NAME, RETURN_LIMIT_DATE, RETURN_DATE and NOTE.
constexpr int LendPrintCount = 6;

// The captions and messages are UTF-8 literals, so they must be read as UTF-8 and not as Latin-1.
QString u(const char *s) { return QString::fromUtf8(s); }

// Feeds both the update SET lines and the insert column and parameter lists, so every column name
// matches its parameter name.
QStringList columnNames()
{
    QStringList names;
    for (const LendColumn &c : LendColumns)
        names << u(c.field);
    return names;
}

// The editors of the lending editor, in a form of their own.
struct LendEditorUi
{
    // Builds a two-pair grid. Each label goes in column 2c and its editor in column 2c+1. For
    // example, 借阅日期 placed at (0, 1) has its label in grid column 2 and its editor in column 3.
    // The note editor spans grid columns 1 to 3.
    void setupUi(QWidget *client)
    {
        client->setObjectName(QStringLiteral("EditArchivesLendForm"));
        client->setWindowTitle(WindowCaption);
        client->resize(560, 150);
        auto *grid = new QGridLayout(client);
        grid->setContentsMargins(16, 12, 16, 12);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(8);
        // Each label is the buddy of its editor and named "Label_" plus the editor's name. Each
        // editor takes the caption as its accessible name. The label is returned so the caller can
        // rename it.
        auto place = [&](QWidget *editor, const char *caption, int row, int column, int span = 1) {
            auto *label = new QLabel(u(caption), client);
            label->setObjectName(QStringLiteral("Label_") + editor->objectName());
            label->setBuddy(editor);
            editor->setAccessibleName(u(caption));
            grid->addWidget(label, row, column * 2);
            grid->addWidget(editor, row, column * 2 + 1, 1, span);
            return label;
        };
        // Date editors are bound to DS like the others. The editor form's constructor hooks their
        // ButtonClick and OnSelect to the date picker.
        auto dateEdit = [&](const char *name, const char *field) {
            auto *e = new TVelDBComboEdit(client);
            e->setObjectName(u(name));
            e->setDataSourceName(QStringLiteral("DS"));
            e->setDataField(u(field));
            e->setEditType(VelEditTypes::etDate);
            e->setGlyphKind(VelGlyphKinds::gkDropDown);
            return e;
        };
        VelDBEdit1 = new TVelDBEdit(client);
        VelDBEdit1->setObjectName(QStringLiteral("VelDBEdit1"));
        VelDBEdit1->setDataSourceName(QStringLiteral("DS"));
        VelDBEdit1->setDataField(QStringLiteral("LEND_ID"));
        // The maximum lengths 16, 20 and 160 are the same as the sizes of LEND_ID, LEND_NAME and
        // NOTE in LendColumns.
        VelDBEdit1->setMaxLength(16);
        VelDBComboEdit2 = dateEdit("VelDBComboEdit2", "LEND_DATE");
        VelDBComboEdit1 = new TVelDBComboEdit(client);
        VelDBComboEdit1->setObjectName(QStringLiteral("VelDBComboEdit1"));
        VelDBComboEdit1->setDataSourceName(QStringLiteral("DS"));
        VelDBComboEdit1->setDataField(QStringLiteral("LEND_NAME"));
        VelDBComboEdit1->setMaxLength(20);
        VelDBComboEdit1->setGlyphKind(VelGlyphKinds::gkEllipsis);
        VelDBComboEdit4 = dateEdit("VelDBComboEdit4", "RETURN_LIMIT_DATE");
        VelDBComboEdit3 = dateEdit("VelDBComboEdit3", "RETURN_DATE");
        VelDBEdit2 = new TVelDBEdit(client);
        VelDBEdit2->setObjectName(QStringLiteral("VelDBEdit2"));
        VelDBEdit2->setDataSourceName(QStringLiteral("DS"));
        VelDBEdit2->setDataField(QStringLiteral("NOTE"));
        VelDBEdit2->setMaxLength(160);

        // Renamed to Label1 and kept, because LockLendId colours it blue.
        Label1 = place(VelDBEdit1, "借阅编号", 0, 0);
        Label1->setObjectName(QStringLiteral("Label1"));
        place(VelDBComboEdit2, "借阅日期", 0, 1);
        place(VelDBComboEdit1, "借阅人员", 1, 0);
        place(VelDBComboEdit4, "归还期限", 1, 1);
        place(VelDBComboEdit3, "归还日期", 2, 0);
        place(VelDBEdit2, "备注", 3, 0, 3);
        // Only the editor columns stretch, and row 4 takes any extra height, so the rows stay
        // packed at the top.
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
        grid->setRowStretch(4, 1);
        // The tab order runs left to right, top to bottom, as the grid is read.
        QWidget::setTabOrder(VelDBEdit1, VelDBComboEdit2);
        QWidget::setTabOrder(VelDBComboEdit2, VelDBComboEdit1);
        QWidget::setTabOrder(VelDBComboEdit1, VelDBComboEdit4);
        QWidget::setTabOrder(VelDBComboEdit4, VelDBComboEdit3);
        QWidget::setTabOrder(VelDBComboEdit3, VelDBEdit2);
    }

    QLabel *Label1 = nullptr;
    TVelDBEdit *VelDBEdit1 = nullptr;
    TVelDBComboEdit *VelDBComboEdit2 = nullptr;
    TVelDBComboEdit *VelDBComboEdit1 = nullptr;
    TVelDBComboEdit *VelDBComboEdit4 = nullptr;
    TVelDBComboEdit *VelDBComboEdit3 = nullptr;
    TVelDBEdit *VelDBEdit2 = nullptr;
};

// The strip above the list: the archive record's number and name.
struct LendListUi
{
    void setupUi(QWidget *client)
    {
        // The same name that DBGrid->FormName takes and that the print dialog's detail line
        // "D,SelectArchivesLendForm.Query" uses.
        client->setObjectName(QStringLiteral("SelectArchivesLendForm"));
        client->setWindowTitle(WindowCaption);
        client->resize(720, 30);
        auto *layout = new QVBoxLayout(client);
        layout->setContentsMargins(0, 4, 0, 4);
        Label240 = new QLabel(client);
        Label240->setObjectName(QStringLiteral("Label240"));
        Label240->setAlignment(Qt::AlignCenter);
        QFont font = Label240->font();
        font.setBold(true);
        Label240->setFont(font);
        layout->addWidget(Label240);
    }
    QLabel *Label240 = nullptr;
};

} // namespace

// ==== the list =================================================================================

TSelectArchivesLendForm::TSelectArchivesLendForm(QWidget *owner)
    : TVelAppPopForm(owner)
{
    // The client strip carries only Label240. The list, Panel2, DS and the standard buttons come
    // from TVelAppPopForm.
    LendListUi ui;
    setupClientUi(ui);
    Label240 = ui.Label240;
    setMinimumSize(760, 420);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    resize(800, 440);

    // The moves through the archives, before the list's own buttons.
    auto *bar = static_cast<QHBoxLayout *>(Panel2->layout());
    // Panel2's layout must be a QHBoxLayout, because the cast takes it for one.
    const struct
    {
        QPushButton **button;
        const char *name;
        const char *caption;
        void (TSelectArchivesLendForm::*handler)();
    } moves[] = {
        {&button1_first, "button1_first", "首条", &TSelectArchivesLendForm::button1_firstClick},
        {&button1_prior, "button1_prior", "前条", &TSelectArchivesLendForm::button1_priorClick},
        {&button1_next, "button1_next", "下条", &TSelectArchivesLendForm::button1_nextClick},
        {&button1_last, "button1_last", "末条", &TSelectArchivesLendForm::button1_lastClick},
    };
    int at = 0;
    // at counts up from 0, so the four moves sit in table order at positions 0 to 3, ahead of the
    // list's own buttons. A 12-pixel gap follows at position 4.
    for (const auto &m : moves) {
        auto *b = new QPushButton(u(m.caption), Panel2);
        b->setObjectName(u(m.name));
        b->setFocusPolicy(Qt::TabFocus);
        bar->insertWidget(at++, b);
        *m.button = b;
        connectHandled(b, &QPushButton::clicked, this, m.handler);
    }
    bar->insertSpacing(at, 12);
    DS->Button_First = button1_first;
    DS->Button_Prior = button1_prior;
    DS->Button_Next = button1_next;
    DS->Button_Last = button1_last;
    // No find and no OK here.
    button_find->setVisible(false);
    button_find->setEnabled(false);
    DS->Button_Find = nullptr;
    button_Ok->setVisible(false);
}

TSelectArchivesLendForm::~TSelectArchivesLendForm() = default;

void TSelectArchivesLendForm::FormCreate()
{
    // Created before the base FormCreate so that RunQuery can call run() from the first FormShow
    // on. Whenever it runs, it opens the list through openList on the main database.
    m_listReopen = new ListReopen(this, DatabaseByName(QLatin1String(MainDatabaseName)), [this] { openList(); });
    TVelAppPopForm::FormCreate();

    // Both arrays hold 11 entries, but only the first 10 print fields are filled; entry 10
    // (ARCHIVE_RECORD_ID) stays default. NOTE is the one print field whose name differs from its
    // grid caption.
    FieldsData = makeSharedArray<TFieldsData>(LendColumnCount);
    LendPrintFields = makeSharedArray<TPrintFields>(LendColumnCount);
    for (int i = 0; i < LendColumnCount; ++i) {
        const LendColumn &c = LendColumns[i];
        TFieldsData &f = (*FieldsData)[i];
        f.FieldName = u(c.field);
        f.DisplayLabel = u(c.caption);
        f.DisplayWidth = c.width;
        f.FieldType = u(c.type);
        f.FindType = u(c.find);
        f.Required = c.required;
        f.Visible = c.visible;
        if (i < 10) {
            TPrintFields &p = (*LendPrintFields)[i];
            p.FieldName = f.FieldName;
            p.DisplayName = f.FieldName == QLatin1String("NOTE") ? QStringLiteral("借阅备注") : f.DisplayLabel;
            p.DataSetAlias = QStringLiteral("D");
            p.IsMaster = true;
            p.IsDetail = true;
        }
    }

    // When this setting is on, three things change: the duplicate check runs on every save,
    // FormShow adds a "Y" numbering rule for LEND_ID, and the editor locks LEND_ID.
    AutoNumber = ReadSettingFlag(QStringLiteral("档案借阅编号"));
    // The check looks for an existing row with the same LEND_ID anywhere in the table, not only in
    // this archive record. Finding one refuses the save with 借阅编号重复.
    TCheckData check;
    check.Conditions[0].FieldName = QStringLiteral("LEND_ID");
    check.Conditions[0].ColumnName = QStringLiteral("LEND_ID");
    check.Conditions[0].FieldType = QStringLiteral("C");
    check.BaseSql = QStringLiteral("SELECT LEND_ID FROM VEL_ARCHIVE_LEND_TABLE WHERE ");
    check.KeyField = QStringLiteral("LEND_ID");
    check.Message = QStringLiteral("借阅编号重复");
    check.FailIfFound = true;
    check.AlwaysCheck = AutoNumber;
    CheckRules = makeSharedArray<TCheckData>();
    CheckRules->push_back(check);
    // Left empty here. FormShow fills them because they carry CurrentUserName and SessionDate.
    InsertRules = makeSharedArray<TInsertData>();
    EditRules = makeSharedArray<TEditData>();

    // The columns of the table as the query's own fields, in the list's order.
    for (const LendColumn &c : LendColumns) {
        const bool date = QLatin1String(c.type) == QLatin1String("D");
        Query->addField(u(c.field), date ? FieldType::Date : FieldType::String, c.size);
    }
    Query->setTableName(LendTable);
    Query->SetFieldsData(FieldsData);
    Query->SetCheckData(CheckRules);
    const QStringList columns = columnNames();
    QStringList sets, values;
    // Gives lines such as "  LEND_ID = :LEND_ID". Joining with ",\n" and splitting again puts a
    // comma after every line but the last.
    for (const QString &c : columns) {
        sets << QStringLiteral("  ") + c + QStringLiteral(" = :") + c;
        values << QStringLiteral(":") + c;
    }
    QStringList modify{QStringLiteral("update VEL_ARCHIVE_LEND_TABLE"), QStringLiteral("set")};
    modify << sets.join(QStringLiteral(",\n")).split('\n');
    // The row is found by its old key values, the pair LEND_ID and ARCHIVE_RECORD_ID. An edit that
    // changes LEND_ID therefore still updates the same row.
    modify << QStringLiteral("where") << QStringLiteral("  LEND_ID = :OLD_LEND_ID and")
           << QStringLiteral("  ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID");
    UpdateSQL1->ModifySQL().setLines(modify);
    // Writes all 11 columns, ARCHIVE_RECORD_ID included, which the editor sets on add.
    UpdateSQL1->InsertSQL().setLines({QStringLiteral("insert into VEL_ARCHIVE_LEND_TABLE"),
                                      QStringLiteral("  (") + columns.join(QStringLiteral(", ")) + ')',
                                      QStringLiteral("values"),
                                      QStringLiteral("  (") + values.join(QStringLiteral(", ")) + ')'});
    UpdateSQL1->DeleteSQL().setLines({QStringLiteral("delete from VEL_ARCHIVE_LEND_TABLE"), QStringLiteral("where"),
                                      QStringLiteral("  LEND_ID = :OLD_LEND_ID and"),
                                      QStringLiteral("  ARCHIVE_RECORD_ID = :OLD_ARCHIVE_RECORD_ID")});

    ComposeName = QStringLiteral("档案管理");
    ProgramName = QStringLiteral("档案借阅管理");

    DBGrid->SetFieldsData(FieldsData);
    DBGrid->setForce100Rows(true);
    DBGrid->FormName = QStringLiteral("SelectArchivesLendForm");
    DBGrid->SettingsTable = QStringLiteral("SYS_ARCHIVE_LEND_TABLE");
    DBGrid->DataBaseName = QLatin1String(MainDatabaseName);
    DBGrid->UserId = CurrentUserID;
    DBGrid->setStoreOrder(true);
    DBGrid->ResetOnRightClick = true;
    DBGrid->setAccessibleName(QStringLiteral("档案借阅记录"));
    // Every cell's colour is worked out from SessionDate, not from the system clock. SessionDate
    // must be in yyyy-MM-dd form; otherwise an invalid QDate is passed.
    DBGrid->OnApplyCellAttr = [](TVelGridBase *grid, Field *, TGridCellCanvas &canvas, TGridDrawState) {
        ApplyLendRowColours(grid, canvas, QDate::fromString(SessionDate, QStringLiteral("yyyy-MM-dd")));
    };
}

void TSelectArchivesLendForm::FormShow()
{
    TVelAppPopForm::FormShow();
    // Cleared first so that showing the window again does not add the rules a second time.
    InsertRules->clear();
    auto assigned = [this](const char *field, const QString &value) {
        TInsertData rule;
        rule.FieldName = u(field);
        rule.Rule = QStringLiteral("A");
        rule.Value = value;
        InsertRules->push_back(rule);
    };
    // "A" rules assign these values to a new row: the creating user, and the session date as both
    // creation and lending date.
    assigned("CREATE_NAME", CurrentUserName);
    assigned("CREATE_DATE", SessionDate);
    assigned("LEND_DATE", SessionDate);
    if (AutoNumber) {
        TInsertData number;
        number.FieldName = QStringLiteral("LEND_ID");
        number.DisplayLabel = QStringLiteral("借阅编号");
        number.Rule = QStringLiteral("Y");
        number.Width = 12;
        InsertRules->push_back(number);
    }
    Query->SetInsertData(InsertRules);
    *EditRules = {{QStringLiteral("EDIT_NAME"), QString(), CurrentUserName},
                  {QStringLiteral("EDIT_DATE"), QString(), SessionDate}};
    // Assigning the whole array replaces the last show's values, so edits are stamped with the
    // current user and session date.
    Query->SetEditData(EditRules);
    // Runs after the rules are set, so the first list and any add made from it use them.
    RunQuery();
}

bool TSelectArchivesLendForm::masterHasRecords() const
{
    // False when MasterDataSet was never set or has been deleted (the QPointer is null), when it
    // is closed, or when it is empty. Every master read and move then does nothing.
    return MasterDataSet && MasterDataSet->Active() && !MasterDataSet->IsEmpty();
}

QString TSelectArchivesLendForm::masterText(const char *field) const
{
    // Returns an empty string when there is no master record or the master has no such field.
    if (!masterHasRecords())
        return QString();
    const Field *f = MasterDataSet->FindField(u(field));
    return f ? f->AsString() : QString();
}

void TSelectArchivesLendForm::RunQuery()
{
    // For example, with ArchiveIdCaption "编号" and ARCHIVE_ID "A01" the caption begins "编号: A01".
    // The name part is added only when ArchiveNameCaption is not empty.
    QString caption = ArchiveIdCaption + QStringLiteral(": ") + masterText("ARCHIVE_ID");
    if (!ArchiveNameCaption.isEmpty())
        caption += QStringLiteral("  ") + ArchiveNameCaption + QStringLiteral(": ") + masterText("ARCHIVE_NAME");
    Label240->setText(caption);
    // The list is not opened here directly but through m_listReopen, which calls openList.
    m_listReopen->run();
}

void TSelectArchivesLendForm::openList()
{
    // Closed before the SQL changes. The archive record id goes through quoteSql, and the rows
    // come out in LEND_ID order.
    Query->CloseQuery();
    Query->SQL().setText(QStringLiteral("SELECT * FROM VEL_ARCHIVE_LEND_TABLE WHERE ARCHIVE_RECORD_ID = ")
                         + quoteSql(masterText("ARCHIVE_RECORD_ID")) + QStringLiteral("  ORDER BY LEND_ID"));
    Query->OpenQuery();
}

// ---- moving through the archives ---------------------------------------------------------------

void TSelectArchivesLendForm::button1_firstClick()
{
    // Each move is skipped without a master record. Otherwise it moves the master, then shows that
    // record and lists its lendings.
    if (!masterHasRecords())
        return;
    MasterDataSet->First();
    RunQuery();
}

void TSelectArchivesLendForm::button1_priorClick()
{
    if (!masterHasRecords())
        return;
    MasterDataSet->Prior();
    RunQuery();
    // The warning comes after the list has been refreshed for wherever the master now stands,
    // whenever Bof() is true after the step.
    if (MasterDataSet->Bof())
        ShowWarning(QStringLiteral("已到第一个纪录"));
}

void TSelectArchivesLendForm::button1_nextClick()
{
    if (!masterHasRecords())
        return;
    MasterDataSet->Next();
    RunQuery();
    // Checked after the refresh, the same way as for Bof() in the previous-record move.
    if (MasterDataSet->Eof())
        ShowWarning(QStringLiteral("已到最后一个纪录"));
}

void TSelectArchivesLendForm::button1_lastClick()
{
    if (!masterHasRecords())
        return;
    MasterDataSet->Last();
    RunQuery();
}

// ---- the editor ----------------------------------------------------------------------------------

void TSelectArchivesLendForm::openEditor(const QString &archiveRecordId, bool autoAdd, bool autoEdit)
{
    // Called before Query is used. The editor works on this list's Query, so its saves go through
    // UpdateSQL1 and the check, insert and edit rules set here.
    openPendingList();
    UserPrompts::OwnedDialog editor(TVelBaseForm::Create<TEditArchivesLendForm>(this));
    editor->EditDataSet = Query;
    editor->Rights = Rights;
    editor->ArchiveRecordId = archiveRecordId;
    editor->AutoAdd = autoAdd;
    editor->AutoEdit = autoEdit;
    editor->AutoNumber = AutoNumber;
    ForceForeground(editor.get());
    editor.exec();
}

// Passes the shown archive record's id, which the editor writes into the new row so it is listed
// under this record.
void TSelectArchivesLendForm::button_addClick() { openEditor(masterText("ARCHIVE_RECORD_ID"), true, false); }

void TSelectArchivesLendForm::button_editClick()
{
    openPendingList();
    // Editing needs an open, non-empty list; otherwise a warning is shown and no editor opens.
    if (!Query->Active() || Query->IsEmpty()) {
        ShowWarning(QStringLiteral("没有档案资料"));
        return;
    }
    openEditor(masterText("ARCHIVE_RECORD_ID"), false, true);
}

void TSelectArchivesLendForm::DBGridDblClick()
{
    openPendingList();
    // Opens in view mode, with neither add nor edit. The id comes from the current lending row
    // when there is one, and from the master otherwise.
    const QString id = Query->Active() && !Query->IsEmpty() ? Query->FieldByName(QStringLiteral("ARCHIVE_RECORD_ID")).AsString()
                                                             : masterText("ARCHIVE_RECORD_ID");
    openEditor(id, false, false);
}

// ---- printing -------------------------------------------------------------------------------------

void TSelectArchivesLendForm::Button_PrintClick()
{
    openPendingList();
    // The lending fields take entries 48-53 of the archive window's array;
    // whatever an earlier detail print left behind them is cleared, so that a
    // lending template is offered no detail field.
    if (!PrintFields)
        PrintFields = makeSharedArray<TPrintFields>();
    if (int(PrintFields->size()) < LendPrintFirst + LendPrintCount)
        PrintFields->resize(LendPrintFirst + LendPrintCount);
    for (int i = 0; i < LendPrintCount; ++i)
        (*PrintFields)[LendPrintFirst + i] = (*LendPrintFields)[i];
    // Only entries past 53 are cleared. Entries 0 to 47 keep whatever the archive window put
    // there.
    for (std::size_t i = LendPrintFirst + LendPrintCount; i < PrintFields->size(); ++i)
        (*PrintFields)[i] = TPrintFields{};

    // A master-detail print (kind 2): the master is the archive window's Query and the detail is
    // this list's Query. The Excel export writes this Query, titled with the master's id and name
    // under their captions, with columns taken from the whole LendPrintFields array.
    UserPrompts::OwnedDialog dialog(new TSelectPrintTableForm(this));
    dialog->PrintKindCaption1 = QStringLiteral("设置档案借阅报表(主从报表模版)");
    dialog->MasterDataSetLine = QStringLiteral("M,ArchiveForm.Query");
    dialog->DetailPrintFields = PrintFields;
    dialog->DetailDataSetLine = QStringLiteral("D,SelectArchivesLendForm.Query");
    dialog->PrintTableName.clear();
    dialog->PrintFilePath = DatabaseFolder;
    dialog->GPRINT_INDEX = QStringLiteral("SelectArchivesLend");
    dialog->PrintKind = 2;
    dialog->ExcelNumbered = true;
    dialog->Button_Excel->setEnabled(true);
    dialog->VelExcel->DataSet = Query;
    dialog->VelExcel->ReportName = QStringLiteral("档案借阅单");
    dialog->ExcelTitles = makeSharedArray<TExcelFieldName>(2);
    (*dialog->ExcelTitles)[0] = {masterText("ARCHIVE_ID"), QString(), ArchiveIdCaption};
    (*dialog->ExcelTitles)[1] = {masterText("ARCHIVE_NAME"), QString(), ArchiveNameCaption};
    dialog->ExcelColumns = TSelectPrintTableForm::ExcelColumnsOf(LendPrintFields);
    TSelectPrintTableForm::RunFor(dialog, Query);
}

// ==== the editor ================================================================================

TEditArchivesLendForm::TEditArchivesLendForm(QWidget *owner)
    : TVelBasePopEditShowForm(owner)
{
    // Print and OK are hidden. The name editor's button opens the name picker, and each date
    // editor's button and OnSelect open the date picker.
    LendEditorUi ui;
    setupClientUi(ui);
    Label1 = ui.Label1;
    VelDBEdit1 = ui.VelDBEdit1;
    VelDBComboEdit2 = ui.VelDBComboEdit2;
    VelDBComboEdit1 = ui.VelDBComboEdit1;
    VelDBComboEdit4 = ui.VelDBComboEdit4;
    VelDBComboEdit3 = ui.VelDBComboEdit3;
    VelDBEdit2 = ui.VelDBEdit2;
    resize(640, 230);
    Button_Print->setVisible(false);
    button_Ok->setVisible(false);

    connectHandled(VelDBComboEdit1, &TVelDBComboEdit::ButtonClick, this, [this] { PickLendName(); });
    const struct
    {
        TVelDBComboEdit *editor;
        QWidget *next;
    } dates[] = {{VelDBComboEdit2, VelDBComboEdit1}, {VelDBComboEdit4, VelDBEdit2}, {VelDBComboEdit3, VelDBEdit2}};
    for (const auto &d : dates) {
        connectHandled(d.editor, &TVelDBComboEdit::ButtonClick, this,
                [this, d] { PickLendDate(d.editor, d.next, true, nullptr); });
        d.editor->OnSelect = [this, d](bool &handled) { PickLendDate(d.editor, d.next, false, &handled); };
    }
}

TEditArchivesLendForm::~TEditArchivesLendForm() = default;

void TEditArchivesLendForm::FormCreate()
{
    TVelBasePopEditShowForm::FormCreate();
    VelChild->RestoreTop = 160;
}

bool TEditArchivesLendForm::editing() const
{
    // True only while EditDataSet is inserting or editing. The pickers do nothing otherwise.
    if (!EditDataSet)
        return false;
    const DataSetState s = EditDataSet->State();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

void TEditArchivesLendForm::LockLendId()
{
    // Only with AutoNumber. LEND_ID is shown in blue, made read-only and given click-only focus,
    // so tabbing passes over it.
    if (!AutoNumber)
        return;
    const QString blue = QStringLiteral("color: blue;");
    Label1->setStyleSheet(blue);
    VelDBEdit1->setStyleSheet(blue);
    VelDBEdit1->setTag(2);
    VelDBEdit1->setReadOnly(true);
    VelDBEdit1->setFocusPolicy(Qt::ClickFocus);
}

void TEditArchivesLendForm::FormShow()
{
    // The steps run in order: the base show, placing the window, locking LEND_ID, then the
    // automatic add or edit. Focus is set last, because only then does editing() tell whether a
    // field should take it.
    TVelBasePopEditShowForm::FormShow();
    // Centred on the list that opened it, 50 from the top of the screen.
    DialogSupport::placeAcross(this, parentWidget(), 50);
    LockLendId();
    if (AutoAdd)
        Button_addClick();
    else if (AutoEdit)
        button_editClick();
    if (editing())
        (AutoNumber ? static_cast<QWidget *>(VelDBComboEdit1) : VelDBEdit1)->setFocus();
}

void TEditArchivesLendForm::Button_addClick()
{
    // Runs after the base add has put the dataset into insert, so the new row is tied to the
    // archive record the list showed.
    TVelBasePopEditShowForm::Button_addClick();
    EditDataSet->FieldByName(QStringLiteral("ARCHIVE_RECORD_ID")).setAsString(ArchiveRecordId);
}

void TEditArchivesLendForm::button_editClick()
{
    TVelBasePopEditShowForm::button_editClick();
    if (editing())
        (AutoNumber ? static_cast<QWidget *>(VelDBComboEdit1) : VelDBEdit1)->setFocus();
}

void TEditArchivesLendForm::button_saveClick()
{
    // The first of LEND_ID, lending date and lending name whose text is blank after trimming stops
    // the save with its message and takes focus.
    const struct
    {
        QWidget *editor;
        QString text;
        const char *message;
    } required[] = {
        {VelDBEdit1, VelDBEdit1->text(), "必须输入借阅编号"},
        {VelDBComboEdit2, VelDBComboEdit2->text(), "必须选择借阅日期"},
        {VelDBComboEdit1, VelDBComboEdit1->text(), "必须输入借阅人员"},
    };
    for (const auto &r : required)
        if (r.text.trimmed().isEmpty()) {
            ShowWarning(u(r.message));
            r.editor->setFocus();
            return;
        }
    // A lending cannot be due, nor come back, before it was lent: the
    // overdue rule would count it overdue from its first day, and a return
    // before the lending is a date that cannot be.
    const QDate lent = fieldformat::parseDateTime(VelDBComboEdit2->text().trimmed()).date();
    const struct
    {
        TVelDBComboEdit *editor;
        const char *message;
    } after[] = {
        {VelDBComboEdit4, "归还期限不能早于借阅日期"},
        {VelDBComboEdit3, "归还日期不能早于借阅日期"},
    };
    for (const auto &a : after) {
        const QDate date = fieldformat::parseDateTime(a.editor->text().trimmed()).date();
        if (lent.isValid() && date.isValid() && date < lent) {
            ShowWarning(u(a.message));
            a.editor->setFocus();
            return;
        }
    }
    // The base save runs only after every check has passed.
    TVelBasePopEditShowForm::button_saveClick();
}

void TEditArchivesLendForm::PickLendName()
{
    if (!editing())
        return;
    // Offers the LEND_NAME codes of VEL_LEND_NAME_TABLE. A cancel, or an empty code list, leaves
    // the field as it was.
    UserPrompts::OwnedDialog picker(new TSelectEditForm(this));
    picker->SetCodeTable(QStringLiteral("LEND_NAME"), QStringLiteral("借阅人员"), QStringLiteral(" VEL_LEND_NAME_TABLE "));
    picker->Query->OpenQuery();
    ForceForeground(picker.get());
    if (picker.exec() != QDialog::Accepted || picker->Query->IsEmpty())
        return;
    EditDataSet->FieldByName(QStringLiteral("LEND_NAME"))
        .setAsString(picker->Query->FieldByName(QStringLiteral("LEND_NAME")).AsString());
    // After a name is picked, focus jumps to the return date editor, past the due date.
    VelDBComboEdit3->setFocus();
}

void TEditArchivesLendForm::PickLendDate(TVelDBComboEdit *editor, QWidget *next, bool fromButton, bool *handled)
{
    if (!editing())
        return;
    // The picker starts from the editor's current text and SessionDate. An empty result means no
    // date was chosen, and the field stays unchanged.
    const QString date = PickDate(editor->text(), SessionDate);
    if (!date.isEmpty())
        EditDataSet->FieldByName(editor->DataField()).setAsString(date);
    // From the button, focus moves to next whether or not a date was chosen. From OnSelect,
    // handled is set to true exactly when no date was chosen.
    if (fromButton)
        next->setFocus();
    else if (handled)
        *handled = date.isEmpty();
}
