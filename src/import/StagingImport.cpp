#include "import/StagingImport.h"

#include <QDate>
#include <vector>

#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/ImportMapping.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelQuery.h"
#include "core/VelQueryRules.h"
#include "import/StagingVerification.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/GbkText.h"
#include "platform/ScopeGuards.h"
#include "platform/SilentAbort.h"
#include "platform/UpdateSql.h"
#include "platform/WorkbookTable.h"

namespace StagingImport {

namespace {

const QString NoRowsSql = QStringLiteral("SELECT * FROM VEL_TARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'G'");

// The record id of a row: the time stamp of the insert rule followed by the
// import's running counter, which goes back to 0 after 999.
constexpr int CounterLimit = 999;

bool isArchiveColumn(const QString &name)
{
    return FieldDefinitions::findColumn(FieldRecordKind::Master, name) != nullptr
           && name == name.trimmed().toUpper();
}

TInsertData insertRule(const char *field, const char *rule, int width, const QString &value = QString())
{
    TInsertData d;
    d.FieldName = QLatin1String(field);
    d.Rule = QLatin1String(rule);
    d.Width = width;
    d.Value = value;
    return d;
}

bool editing(const TVelQuery &q)
{
    return q.State() == DataSetState::Insert || q.State() == DataSetState::Edit;
}

} // namespace

QString mappingTitle(const QString &title)
{
    return Gbk::truncateToBytes(title.trimmed(), MaxTitleBytes).trimmed();
}

QList<ColumnPair> readPairs(Database &db)
{
    QList<ColumnPair> pairs;
    auto st = db.prepare(QStringLiteral("SELECT TABLE_FIELD_NAME, EXCEL_FIELD_NAME FROM VEL_INTO_ARCHIVE_FIELD_TABLE "
                                        "ORDER BY FIELD_ORDER"));
    while (st->step()) {
        const ColumnPair p{st->value(0).toString().trimmed(), st->value(1).toString()};
        if (isArchiveColumn(p.tableField))
            pairs << p;
    }
    return pairs;
}

void savePairs(Database &db, const QList<ColumnPair> &pairs)
{
    QList<std::pair<QString, QString>> rows;
    for (const ColumnPair &p : pairs)
        rows.append({p.tableField, mappingTitle(p.excelField)});
    ImportMapping::ReplaceRows(db, QStringLiteral("VEL_INTO_ARCHIVE_FIELD_TABLE"), rows);
}

void configureImportQuery(TVelQuery &query, Database &db)
{
    StagingVerification::configureRecordQuery(query, db, QLatin1String(StagingVerification::StagingTable), NoRowsSql);
    // The import only appends: each row goes in through the insert statement
    // alone (the query's own save would read the row back and reopen it).
    query.UpdateObject()->ModifySQL().setLines({});
    query.UpdateObject()->DeleteSQL().setLines({});
    // The year counter and the day text follow today's date, not the working date.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    query.YearMonth = today.left(4) + today.mid(5, 2);
    query.DayText = today.left(4) + today.mid(5, 2) + today.mid(8, 2);
    query.UserName = CurrentUserName;
    query.WorkDate = SessionDate;

    TCheckData id;
    id.Conditions[0].FieldName = id.Conditions[0].ColumnName = QStringLiteral("ARCHIVE_RECORD_ID");
    id.Conditions[0].FieldType = QStringLiteral("C");
    id.BaseSql = QStringLiteral("SELECT ARCHIVE_RECORD_ID FROM VEL_TARCHIVE_MASTER_TABLE WHERE ");
    id.KeyField = QStringLiteral("ARCHIVE_RECORD_ID");
    id.Message = QStringLiteral("纪录编号重复");
    id.FailIfFound = true;
    id.AlwaysCheck = true;
    auto checks = makeSharedArray<TCheckData>();
    checks->push_back(id);
    query.SetCheckData(checks);

    auto inserts = makeSharedArray<TInsertData>();
    *inserts = {insertRule("ARCHIVE_RECORD_ID", "T", 12), insertRule("CREATE_NAME", "A", 0, CurrentUserName),
                insertRule("CREATE_DATE", "A", 0, SessionDate), insertRule("ARCHIVE_ID", "Y", 10)};
    query.SetInsertData(inserts);
}

void deleteStagedOfTopType(Database &db, const QString &typeId)
{
    db.exec(QStringLiteral("DELETE FROM VEL_TARCHIVE_MASTER_TABLE WHERE  SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = ")
            + quoteSql(GetTopTypeId(typeId)));
}

PartlyImported::PartlyImported(std::exception_ptr cause, int kept)
    : std::runtime_error("import ended after some groups committed"), cause(std::move(cause)), kept(kept)
{
}

Result ImportSheet(Database &db, const WorkbookTable &sheet, const QList<ColumnPair> &pairs, TVelQuery &query,
                   const QString &typeId, bool replaceTopType, const std::function<void(int row)> &progress,
                   const CommitGroups::Limits &groups)
{
    // Which archive column every sheet column goes into: the first pair whose
    // sheet title matches the column's title as the mapping keeps it.
    struct Target
    {
        int column;
        QString field;
    };
    QList<Target> targets;
    for (int c = 0; c < sheet.columnCount(); ++c) {
        const QString title = mappingTitle(sheet.columnNames().at(c));
        for (const ColumnPair &p : pairs) {
            if (p.excelField.trimmed() == title) {
                if (isArchiveColumn(p.tableField))
                    targets.push_back({c, p.tableField});
                break;
            }
        }
    }

    // The sheet column of the archive number: the last going into ARCHIVE_ID,
    // whose value the record would keep. A failed row is named by it (with
    // its row number and its second column).
    int keyColumn = -1;
    for (const Target &t : targets)
        if (t.field == QLatin1String("ARCHIVE_ID"))
            keyColumn = t.column;

    // A mapped archive number replaces the one the year counter would give, so
    // the counter (a search of the staging table per row) is left out then.
    const TInsertDataArray rules = query.InsertData();
    if (keyColumn >= 0 && rules) {
        auto lean = makeSharedArray<TInsertData>();
        for (const TInsertData &d : *rules)
            if (d.FieldName != QLatin1String("ARCHIVE_ID"))
                lean->push_back(d);
        query.SetInsertData(lean);
    }

    Result result;
    const bool quiet = query.CollectMessages;
    query.CollectMessages = true;
    // The import's pages stay in memory until each group's commit (see
    // LargeWriteCache).
    const LargeWriteCache cache(db);
    int stored = 0;    // rows saved so far
    int committed = 0; // of those, the rows of the committed groups
    db.begin();
    try {
        const auto undo = onFailure([&] {
            db.rollback();
            query.SetInsertData(rules);
            query.CollectMessages = quiet;
            if (editing(query))
                query.CancelRecord();
        });
        if (replaceTopType) {
            try {
                deleteStagedOfTopType(db, typeId);
            } catch (const EngineError &e) {
                throw ReplaceError(e);
            }
        }
        query.CloseQuery();
        query.SQL().setText(NoRowsSql);
        query.OpenQuery();
        int counter = 0;
        int appended = 0;
        // The fields of the targets, found by name once for every opening.
        std::vector<Field *> targetFields;
        auto store = [&](int row) {
            if (++appended > StagingVerification::AppendsBeforeReopen) {
                query.CloseQuery();
                appended = 0;
                targetFields.clear();
            }
            if (!query.Active()) {
                query.OpenQuery();
                targetFields.clear();
            }
            {
                const auto cancel = onFailure([&] {
                    if (editing(query))
                        query.CancelRecord();
                });
                query.AddRecord();
                Field &id = query.FieldByName(QStringLiteral("ARCHIVE_RECORD_ID"));
                id.setAsString(id.AsString() + QString::number(counter));
                query.FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).setAsString(typeId);
                if (targetFields.size() != std::size_t(targets.size())) {
                    std::vector<Field *> found;
                    for (const Target &t : targets)
                        found.push_back(&query.FieldByName(t.field));
                    targetFields.swap(found);
                }
                for (int i = 0; i < int(targets.size()); ++i)
                    SheetRowWalk::putCell(*targetFields[std::size_t(i)], sheet.value(row, targets[i].column),
                                          sheet.isError(row, targets[i].column),
                                          sheet.columnNames().value(targets[i].column));
                if (++counter > CounterLimit)
                    counter = 0;
                query.SaveRecord();
                if (!query.Succeeded)
                    SilentAbort::raise();
                ++stored;
            }
        };
        // Between two rows, no record being edited: the group ends when it
        // is due, and the window's events are served before the next.
        CommitGroups::Pacer pacer(db, groups);
        auto beforeRow = [&](int row) {
            if (pacer.due()) {
                pacer.nextGroup();
                committed = stored;
            }
            pacer.rowDone();
            if (progress)
                progress(row);
        };
        auto failed = [&](int row, std::exception_ptr error) {
            result.failureLines << QStringLiteral("档案记录:") + SheetRowWalk::failedRowName(sheet, row, keyColumn);
            result.failureLines << QStringLiteral("该档案资料导入过程发生错误，没能导入到临时库中");
            result.failureLines << SheetRowWalk::reasonLine(SheetRowWalk::rowFailureReason(error, query.CollectedMessages));
            query.CollectedMessages.clear();
            result.failureLines << QString(50, QLatin1Char('-'));
        };
        result.rows = SheetRowWalk::walk(sheet, store, failed, beforeRow);
        if (result.rows.unread > 0) {
            result.failureLines << SheetRowWalk::unreadRowsLine(sheet.sheetRow(result.rows.firstUnreadRow),
                                                                result.rows.unread);
            result.failureLines << QString(50, QLatin1Char('-'));
        }
        if (result.rows.notHeld > 0) {
            result.failureLines << SheetRowWalk::notHeldRowsLine(result.rows.notHeld);
            result.failureLines << QString(50, QLatin1Char('-'));
        }
        db.commit();
    } catch (...) {
        // Not a clean-up: a failure after some groups committed is told as
        // a partial import, with its cause.
        const std::exception_ptr cause = std::current_exception();
        if (committed > 0)
            throw PartlyImported(cause, committed);
        std::rethrow_exception(cause);
    }
    query.SetInsertData(rules);
    query.CollectMessages = quiet;
    return result;
}

QString failureText(const std::exception &error)
{
    if (const auto *partly = dynamic_cast<const PartlyImported *>(&error)) {
        QString why;
        try {
            std::rethrow_exception(partly->cause);
        } catch (const std::exception &e) {
            why = refusalCause(e);
        } catch (...) {
        }
        const QString kept = QStringLiteral("档案资料导入过程发生错误，本次导入只保存了前 %1 条档案资料，"
                                            "档案临时中转库该类别下原有的档案记录已经删除")
                                 .arg(partly->kept);
        return why.isEmpty() ? kept : kept + QStringLiteral("\r\n") + why;
    }
    const auto *e = dynamic_cast<const EngineError *>(&error);
    if (e && e->lockedByOtherProgram())
        return QStringLiteral("档案库正被其它程序使用，不能写入，档案资料没有导入，档案临时中转库没有改变。"
                              "请关闭正在使用档案库的其它程序后重新导入");
    if (const QString cause = refusalCause(error); !cause.isEmpty())
        return QStringLiteral("档案资料导入过程发生错误(%1)，档案临时中转库没有改变").arg(cause);
    if (dynamic_cast<const ReplaceError *>(&error))
        return QStringLiteral("档案临时中转库现有的记录删除过程发生错误");
    return QStringLiteral("档案资料导入过程发生错误,档案临时中转库没有改变");
}

} // namespace StagingImport
