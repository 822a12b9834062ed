#pragma once
// TVelQuery: the query of every data window. On top of the SQL query it adds
//  - a table name from which it builds its SELECT and the heads of its update
//    statements;
//  - its own operations for opening, adding, editing, saving, cancelling and
//    deleting, which the windows call instead of the data set's plain ones;
//  - the field, check, insert and edit arrays of the window (shared, never
//    copied: VelRecords.h);
//  - status rules that forbid editing, adding details and deleting by the value
//    of a STATUS column;
//  - a master/detail link that deletes a record's detail rows with it;
//  - the set-up of the window's list grid from the field array and the user's
//    stored layout;
//  - two ways of writing a saved record: through the cached updates with the
//    window's update statements, or through its own statements on an internal
//    query, the row selected by the key condition read from the WHERE clause of
//    the modify statement. A save (with its checks) and a delete (with its
//    detail rows) each run in one transaction.
//
// The rules (automatic values, validation, repetition checks, key condition,
// own statements) are in VelQueryRules.cpp.
//
// Operations that refuse end with SilentAbort once their message has been shown.
//
// The owner given at construction (the window) holds the controls the query
// focuses and colours: the control named ActiveControl, and the data-aware
// editor of a refused field. The query names them (a refused value is kept as
// its field, control and message: Refused()); the window side
// (VelQueryWindowSide, installed by the window framework) finds and drives them.
//
// The first OpenQuery keeps the window's BeforeInsert, BeforeEdit, AfterOpen,
// AfterScroll, BeforePost and OnUpdateError handlers and puts the query's own
// hooks in their place, which call them; a window sets those events before it.
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

#include "core/VelQueryLinks.h"
#include "core/VelRecords.h"
#include "platform/SqlQuery.h"
#include "platform/UpdateSql.h"

class Database;

// The table type a query names; stored only.
enum TTableType { ttDefault = 0, ttParadox, ttDBase, ttASCII };

class TVelQuery : public SqlQuery
{
    Q_OBJECT
public:
    explicit TVelQuery(QObject *owner = nullptr);
    ~TVelQuery() override;

    // ---- properties ------------------------------------------------------------------
    QString TableName() const { return m_tableName; }
    // A new name also makes the SQL text "SELECT  *  FROM  " + name (unless
    // loading); the same name leaves a hand-written SQL text alone.
    void setTableName(const QString &name);
    // While a window sets its components up from their stored settings, the
    // table name is only stored.
    bool Loading() const { return m_loading; }
    void setLoading(bool loading) { m_loading = loading; }
    TTableType TableType() const { return m_tableType; }
    void setTableType(TTableType type) { m_tableType = type; }
    QString ActiveControl() const { return m_activeControl; }
    void setActiveControl(const QString &name) { m_activeControl = name; }
    TSqlType SqlType() const { return m_sqlType; }
    void setSqlType(TSqlType type) { m_sqlType = type; }
    QColor ColorOnFocus() const { return m_colorOnFocus; }
    void setColorOnFocus(const QColor &color) { m_colorOnFocus = color; }
    bool ActiveStatus() const { return m_activeStatus; }
    void setActiveStatus(bool on) { m_activeStatus = on; }
    // Each call adds a STATUS value in which changes are allowed / refused.
    void setStatusEditValue(const QString &value);
    void setStatusEditEndValue(const QString &value);
    // The lists; null until their first value is added.
    const QStringList *StatusEditValues() const { return m_statusAllowed.get(); }
    const QStringList *StatusEditEndValues() const { return m_statusRefused.get(); }
    TVelQuery *QyMaster() const { return m_master; }
    void setQyMaster(TVelQuery *master) { m_master = master; }
    TVelQuery *QyDetail() const { return m_detail; }
    void setQyDetail(TVelQuery *detail) { m_detail = detail; }
    QString KeyValue() const { return m_keyValue; }
    void setKeyValue(const QString &field) { m_keyValue = field; }
    QString DetailTable() const { return m_detailTable; }
    void setDetailTable(const QString &table) { m_detailTable = table; }
    VelQueryMemoGrid *DBGride() const { return m_memoGrid; }
    void setDBGride(VelQueryMemoGrid *grid) { m_memoGrid = grid; }
    VelQueryListGrid *DBNGride() const { return m_listGrid; }
    void setDBNGride(VelQueryListGrid *grid) { m_listGrid = grid; }
    QString DetailDError() const { return m_detailError; }
    void setDetailDError(const QString &text) { m_detailError = text; }
    VelQueryDataSource *VelDS() const { return m_velDS; }
    void setVelDS(VelQueryDataSource *source) { m_velDS = source; }
    QString StatusMsg() const { return m_statusMsg; }
    void setStatusMsg(const QString &text) { m_statusMsg = text; }
    // The copies of the insert and modify statements made for own statements
    // name TableName instead of their own table.
    bool UpDateTable() const { return m_upDateTable; }
    void setUpDateTable(bool on) { m_upDateTable = on; }
    // The next EditRecord leaves out the edit rules; reset by it.
    bool NotEdit() const { return m_notEdit; }
    void setNotEdit(bool on) { m_notEdit = on; }

    // ---- public fields -----------------------------------------------------------------
    // An operation the program does by itself: no validation on save, no status
    // rules of the record itself, no focus or colour changes. Reset by every
    // SaveRecord, RemoveRecord and CancelRecord.
    bool QuietMode = false;
    // The next RemoveRecord asks no question; reset by it.
    bool NoDeleteConfirm = false;
    // Check-rule messages are appended to CollectedMessages instead of shown.
    bool CollectMessages = false;
    QString CollectedMessages;
    // Saving and deleting go only into the cache, never applied. Reset like QuietMode.
    bool CacheOnly = false;
    // Under urSql_Server and urAccess, save and delete with own statements.
    bool OwnStatements = false;
    // False when a save or delete starts, true once it has written.
    bool Succeeded = false;
    // "YYYYMM" and "YYYYMMDD" of the working date: date parts of the counters.
    QString YearMonth;
    QString DayText;
    // The user's name and working date; kept for the window, not read here.
    QString UserName;
    QString WorkDate;
    // Column counted by the huge-result warning; empty: no warning.
    QString CountFieldName;
    // The child query reopened after every move.
    TQueryChildOpen ChildOpen;

    // The row count from which opening warns that the result is huge.
    static constexpr int HugeResultRows = 261632;

    // ---- the window's arrays (shared) ---------------------------------------------------
    void SetFieldsData(const TFieldsDataArray &fields) { m_fields = fields; }
    void SetCheckData(const TCheckDataArray &checks) { m_checks = checks; }
    void SetInsertData(const TInsertDataArray &inserts) { m_inserts = inserts; }
    void SetEditData(const TEditDataArray &edits) { m_edits = edits; }
    const TFieldsDataArray &FieldsData() const { return m_fields; }
    const TCheckDataArray &CheckData() const { return m_checks; }
    const TInsertDataArray &InsertData() const { return m_inserts; }
    const TEditDataArray &EditData() const { return m_edits; }

    // ---- operations --------------------------------------------------------------------
    // Opens with the hooks installed, the grid set up and the huge-result warning.
    void OpenQuery();
    void CloseQuery();
    void AddRecord();
    void EditRecord();
    void SaveRecord();
    void CancelRecord();
    void RemoveRecord();

    // ---- steps of the operations, for the windows that drive them ---------------------------
    void ApplyStoredLayout();
    void ApplyFieldsData();
    void totalFooterFields();
    void WarnHugeResult();
    void FocusActiveControl();
    void ColourActiveControl();
    void UpdateGridEnabled();
    void ClearOldValues();
    void DeleteDetailRows();
    // The texts of every field when editing or deleting last started (an
    // edit by EditRecord starts from the record as the file holds it).
    const QStringList &Snapshot() const { return m_snapshot; }
    QObject *Owner() const { return m_owner; }

    // ---- rules (VelQueryRules.cpp) --------------------------------------------------------
    bool ApplyInsertRule(int index, bool renumber);
    bool ApplyInsertRules();
    bool RenumberField(const QString &fieldName);
    bool FieldExists(const QString &fieldName) const { return FindField(fieldName) != nullptr; }
    bool ValidateRecord();
    // The statement of a check rule ("" skips it); `changed` is set when a
    // condition value differs from its value at edit start, or on insert.
    QString BuildCheckSql(int index, bool &changed);
    // The same statement with its text and date values as parameters (the
    // text then stays the same from row to row); they go into values.
    QString BuildCheckSql(int index, bool &changed, SqlParams &values);
    QString buildCheckSql(int index, bool &changed, SqlParams *values);
    // The condition that finds the current row in TableName, from the WHERE
    // clause of the modify statement; "" when there is none.
    QString BuildKeyCondition();
    bool OwnSave(const QString &keyCondition, bool editing);
    bool OwnDelete(const QString &keyCondition);
    void FocusFieldEditor(const QString &fieldName);
    // The value the last save refused (an empty field name: none); cleared
    // when a save starts.
    const TRefusedValue &Refused() const { return m_refused; }

    // The window side of every query (VelQueryLinks.h); null: none.
    static void SetWindowSide(VelQueryWindowSide *side);
    static VelQueryWindowSide *WindowSide() { return s_windowSide; }

private:
    enum class StatusCheck { Edit, Delete, Add };

    Database &usedDatabase() const;
    bool editingState() const { return State() == DataSetState::Edit || State() == DataSetState::Insert; }
    // A new record saved inside the caller's transaction whose one write is
    // the data set's INSERT: no handler of the save may write or fail after it.
    bool insertsWithOneStatement() const;
    void installHooks();
    void retitleUpdateStatements();
    // Brings the inner update statements in line with the update object and
    // reads the key's columns from its modify statement; false when no key
    // condition can be made.
    bool syncUpdateStatements();
    void applyGridSteps();
    void recalcFooters(bool disableControls);
    void resetSwitches();
    void takeSnapshot();
    // The key condition that finds the current record in TableName when its
    // save is written by the query's own statements; "" otherwise.
    QString ownSaveKey();
    // The columns of the row `keyCondition` finds in TableName, by name, as
    // SQLite gives them; false when there is no such row.
    bool readTableRow(const QString &keyCondition, QHash<QString, QVariant> &columns);
    // At the start of an edit: the record takes the values the file holds
    // now; a record deleted since it was listed is refused.
    void startEditFromFile(const QString &keyCondition);
    void keepCheckOldValues();
    // Whether the user (not the edit rules) changed the field during the edit.
    bool changedInEdit(const Field &field) const;
    // Before an own save of an edit: the columns another user changed since the
    // edit started are taken into the record, or the save is refused where
    // the user changed the same one (told, false). `written` is set to the
    // fields the save writes: those changed since the edit started.
    bool mergeChangesElsewhere(const QString &keyCondition, std::vector<bool> &written);
    bool writeRecord(const QString &keyCondition, bool editing, bool &postAfterCommit);
    // Whether the record is written by the query's own statements (the
    // standard kind does so whenever it has a table and a key condition);
    // refused when own statements are asked for without them.
    bool writesOwnStatements(const QString &keyCondition) const;
    void deleteRecordRows(const QString &keyCondition);
    void checkOwnStatus(StatusCheck check);
    void checkMasterStatus(StatusCheck check);
    QString refusedStatus(bool &byRefusedList) const;
    // Keeps the refused value and gives its editor the keyboard (its message
    // has been told).
    void refuseValue(TRefusedValue refused);

    // hooks
    void CheckBeforeInsert();
    void CheckBeforeEdit();
    void HookAfterScroll();
    void HandleUpdateError(DataSet &ds, const std::exception &e, UpdateKind kind, UpdateAction &action);

    // rules helpers
    bool failEmptyValue(const TInsertData &rule);
    bool applyCounterRule(const TInsertData &rule, const QString &letter, bool renumber);
    QString timeStampFor(const TInsertData &rule);
    bool stampTaken(const QString &field, const QString &value);
    // The statement probing `field` of the query's table for a stamp; empty
    // where the table has no such column.
    QString stampProbe(const QString &field);
    void reportCheckFailure(const TCheckData &rule);
    void copyFromRow(const TCheckData &rule, Statement &row);

    QPointer<QObject> m_owner;
    QString m_tableName;
    bool m_loading = false;
    TTableType m_tableType = ttDefault;
    QString m_activeControl;
    TSqlType m_sqlType = urSql_Server;
    QColor m_colorOnFocus = QColor(0, 0, 0);
    bool m_activeStatus = false;
    std::unique_ptr<QStringList> m_statusAllowed;
    std::unique_ptr<QStringList> m_statusRefused;
    QPointer<TVelQuery> m_master;
    QPointer<TVelQuery> m_detail;
    QString m_keyValue;
    QString m_detailTable;
    VelQueryMemoGrid *m_memoGrid = nullptr;
    VelQueryListGrid *m_listGrid = nullptr;
    QString m_detailError;
    VelQueryDataSource *m_velDS = nullptr;
    QString m_statusMsg;
    bool m_upDateTable = false;
    bool m_notEdit = false;

    TFieldsDataArray m_fields;
    TCheckDataArray m_checks;
    TInsertDataArray m_inserts;
    TEditDataArray m_edits;

    QStringList m_snapshot;
    // The record the current edit started from, as the file held it: the key
    // condition that found it (empty: the edit did not start from the file)
    // and its columns; m_editStart holds the fields' texts once the edit
    // rules had run, so that a change of the user is told from theirs.
    QString m_editBaseKey;
    QHash<QString, QVariant> m_editBase;
    QStringList m_editStart;
    QString m_deletedKeyValue;
    NotifyEvent m_keptBeforeInsert, m_keptBeforeEdit, m_keptAfterOpen, m_keptAfterScroll, m_keptBeforePost;
    UpdateErrorEvent m_keptUpdateError;
    bool m_hooked = false;
    bool m_repositioning = false;
    bool m_ownStatementRan = false; // an own statement ran (and called the window's BeforePost)
    QString m_acceptedWarning; // the warn-only check statement accepted in this save
    TRefusedValue m_refused;
    static VelQueryWindowSide *s_windowSide;
    std::unique_ptr<SqlQuery> m_inner;
    std::unique_ptr<UpdateSql> m_innerUpdate;
    // The key conditions of the modify statement, as read from its lines
    // (kept until the lines change): each condition up to its '=' and the
    // field it names; m_keyReadable is false when there is no WHERE.
    QStringList m_keyLines;
    bool m_keyParsed = false;
    bool m_keyReadable = false;
    QList<std::pair<QString, QString>> m_keyParts;
    QHash<QString, QString> m_stampColumns; // "TABLE|FIELD": the statement probing a time stamp there, if any
    // The last table name and field asked for, and their probe: a query
    // stamping its rows asks for the same one every row.
    QString m_stampTable, m_stampField, m_stampProbe;
};
