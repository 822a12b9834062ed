#include "import/StagingVerification.h"

#include <QRegularExpression>

#include <QCoreApplication>
#include <QSet>
#include <QStringList>

#include "core/GlobalVarUnit.h"
#include "core/VelCommonFunUnit.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/VelThread.h"
#include "core/FieldDefinitions.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/SilentAbort.h"
#include "platform/UpdateSql.h"

namespace StagingVerification {

namespace {

bool editing(const TVelQuery &q)
{
    return q.State() == DataSetState::Insert || q.State() == DataSetState::Edit;
}

// The staged values go into the appended archive row by column name; they
// replace what the insert rules filled, empty ones included (but for an empty
// number where automatic numbering gave one). The values are
// copied as they are (a null stays null, a number keeps its precision).
void copyByName(const TVelQuery &staged, TVelQuery &archive)
{
    for (const Field *f : staged.fieldList()) {
        if (f->Kind() != FieldKind::Data)
            continue;
        Field *target = archive.FindField(f->FieldName());
        if (!target)
            continue;
        // A staged record without a number keeps the one automatic numbering
        // gave it.
        if (f->FieldName() == QLatin1String("ARCHIVE_ID") && f->AsString().trimmed().isEmpty()
            && !target->AsString().trimmed().isEmpty())
            continue;
        target->setValue(f->Value());
    }
}

// Saves the appended archive row and deletes the staged one as one step.
// On any failure both tables are as they were, the archive query is out of
// its insert state and shows no row of the failed attempt; true when moved.
bool saveAndRemove(TVelQuery &staged, TVelQuery &archive)
{
    Database *db = archive.database();
    if (!db) {
        if (editing(archive))
            archive.CancelRecord();
        return false;
    }
    bool saved = false;
    db->begin();
    try {
        copyByName(staged, archive);
        archive.SaveRecord();
        if (!archive.Succeeded)
            SilentAbort::raise();
        saved = true;
        staged.NoDeleteConfirm = true;
        staged.RemoveRecord();
        if (!staged.Succeeded)
            SilentAbort::raise();
        db->commit();
        return true;
    } catch (...) {
        db->rollback();
        staged.NoDeleteConfirm = false;
        // The unit the caller holds open is lost: not this record alone, the
        // caller restores the queries and reports it.
        if (db->transactionLost())
            throw;
        try {
            if (editing(archive))
                archive.CancelRecord();
            if (saved) {
                // The saved row was rolled back with the transaction: reopen the
                // archive query so that it no longer shows it.
                archive.CloseQuery();
                archive.OpenQuery();
            }
        } catch (const SilentAbort &) {
        }
        return false;
    }
}

} // namespace

QString archiveQuerySql()
{
    return QStringLiteral("SELECT  *  FROM  VEL_ARCHIVE_MASTER_TABLE WHERE ARCHIVE_RECORD_ID = 'G'");
}

QString stagedListSql(const QString &condition)
{
    QString sql = QStringLiteral("SELECT * FROM VEL_TARCHIVE_MASTER_TABLE");
    if (!condition.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    return sql + QStringLiteral(" ORDER BY ARCHIVE_RECORD_ID");
}

UpdateSql *recordStatements(Database &db, const QString &table, QObject *parent)
{
    // The column names come from the file, which a restored backup may have
    // brought: only plain names are used, and each goes in quoted as a name.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList columns;
    for (const QString &c : db.columns(table))
        if (plainName.match(c).hasMatch())
            columns << c;
    auto *u = new UpdateSql(parent);
    SetTableStatements(*u, table, columns, QStringLiteral("ARCHIVE_RECORD_ID"));
    return u;
}

void configureRecordQuery(TVelQuery &query, Database &db, const QString &table, const QString &sql)
{
    query.setDatabase(&db);
    query.setSqlType(urStandard);
    query.setCachedUpdates(true);
    query.setUpdateObject(recordStatements(db, table, &query));
    query.setTableName(table);
    query.SQL().setText(sql);
}

TCheckDataArray BuildCheckRules(Database &db, int scope, const QString &numberCaption, bool autoNumber)
{
    return FieldDefinitions::archiveCheckRules(db, scope, numberCaption, autoNumber);
}

std::optional<QString> ScopeCondition(const QString &typeId, int scope)
{
    switch (scope) {
    case 1:
        return QStringLiteral(" AND  SUBSTRING(ARCHIVE_TYPE_ID FROM 1 FOR 3) = ") + quoteSql(GetTopTypeId(typeId));
    case 2:
        if (typeId.isEmpty())
            return std::nullopt;
        return QStringLiteral(" AND ARCHIVE_TYPE_ID = ") + quoteSql(typeId);
    default:
        return QString();
    }
}

void SpreadScopeCondition(const TCheckDataArray &rules)
{
    if (!rules || rules->size() < 3)
        return;
    const QString suffix = rules->front().SqlSuffix;
    for (std::size_t i = 1; i + 1 < rules->size(); ++i)
        (*rules)[i].SqlSuffix = suffix;
}

bool ApplyScope(const TCheckDataArray &rules, const QString &typeId, int scope)
{
    if (scope == 3)
        return true;
    const std::optional<QString> condition = ScopeCondition(typeId, scope);
    if (!condition) {
        ShowWarning(QString::fromUtf8(WrongTypeMessage));
        return false;
    }
    if (rules && !rules->empty()) {
        rules->front().SqlSuffix = *condition;
        SpreadScopeCondition(rules);
    }
    return true;
}

bool VerifyStagedRecord(const QString &typeId, TVelQuery &staged, TVelQuery &archive, const TCheckDataArray &rules)
{
    if (!staged.Active() || staged.IsEmpty())
        return false;
    if (!archive.Active())
        archive.OpenQuery();
    if (!ApplyScope(rules, typeId, ArchiveIdScope))
        return false;
    try {
        archive.AddRecord();
    } catch (const SilentAbort &) {
        return false; // the append was cancelled and said what it had to say
    }
    if (saveAndRemove(staged, archive))
        return true;
    ShowWarning(QString::fromUtf8(SaveFailedMessage));
    return false;
}

BatchResult VerifyAllStagedRecords(const QString &typeId, TVelQuery &staged, TVelQuery &archive,
                                   const TCheckDataArray &rules, TVelThread *busy)
{
    BatchResult result;
    if (!ApplyScope(rules, typeId, ArchiveIdScope)) {
        result.failed = true;
        return result;
    }
    Database *db = archive.database();
    if (!db) {
        result.failed = true;
        return result;
    }
    if (!staged.Active())
        staged.OpenQuery();
    if (busy) {
        busy->Kind = crCopy;
        busy->SetProgressBar1(true);
        busy->CanStop = true;
        busy->SetMax(std::max(0, staged.RecordCount() - 1));
    }
    archive.CollectMessages = true;
    archive.CollectedMessages.clear();
    int movedSinceReload = 0;
    int position = 0;
    QSet<QString> refused;
    bool finished = false;

    // The records move in groups, one transaction each; every record is its
    // own savepoint in it (saveAndRemove), so a refused one leaves the rest of
    // its group alone. Only the records of a committed group count as moved.
    CommitGroups groups(*db);
    auto commitGroup = [&] { result.moved += groups.commit(); };

    auto cleanUp = [&] {
        if (busy) {
            busy->CanStop = false;
            busy->Finish();
        }
        archive.CollectMessages = false;
        result.collected = archive.CollectedMessages;
    };
    try {
        while (!staged.IsEmpty() && !finished) {
            ++result.passes;
            staged.First();
            int appended = 0;
            if (busy)
                busy->Start();
            const int count = staged.RecordCount();
            bool reloaded = false;
            for (int i = 0; i < count && !staged.IsEmpty(); ++i) {
                // After a delete the list may stand on a record already
                // refused: every record is tried once, the refused ones
                // (asked about already) are passed over, also in a later pass.
                while (!staged.Eof() && refused.contains(staged.FieldByName(QStringLiteral("ARCHIVE_RECORD_ID")).AsString()))
                    staged.Next();
                if (staged.Eof())
                    break;
                QCoreApplication::processEvents();
                if (busy && busy->IsStopped()) {
                    commitGroup();
                    result.stopped = true;
                    cleanUp();
                    return result;
                }
                result.moved += groups.next();
                if (++appended > AppendsBeforeReopen) {
                    archive.CloseQuery();
                    appended = 0;
                }
                if (!archive.Active()) {
                    archive.OpenQuery();
                    ++result.archiveOpens;
                }
                try {
                    archive.AddRecord();
                } catch (const SilentAbort &) {
                    commitGroup();
                    result.failed = true;
                    cleanUp();
                    return result;
                }
                if (busy)
                    busy->SetPosition(position);
                if (saveAndRemove(staged, archive)) {
                    groups.done();
                    ++movedSinceReload;
                    ++position;
                } else {
                    refused.insert(staged.FieldByName(QStringLiteral("ARCHIVE_RECORD_ID")).AsString());
                    staged.Next();
                }
                if (movedSinceReload > MovesBeforeReload) {
                    staged.CloseQuery();
                    staged.OpenQuery();
                    movedSinceReload = 0;
                    reloaded = true;
                    break;
                }
            }
            // A pass that was not cut short by a reload has tried every
            // record; the refused ones stay staged and are not tried again.
            finished = !reloaded;
        }
        commitGroup();
    } catch (const TransactionLostError &e) {
        // SQLite ended the group's transaction (a full disk, an I/O error):
        // none of its records moved. The earlier groups stay committed; the
        // queries are read again so that they show what the file holds.
        groups.rollback();
        result.lost = true;
        if (editing(archive))
            archive.CancelRecord();
        archive.CloseQuery();
        staged.CloseQuery();
        cleanUp();
        ShowWarning(e.message());
        staged.OpenQuery();
        archive.OpenQuery();
        return result;
    } catch (...) {
        // Each record of the open group is whole: keep them, then pass the
        // failure on.
        if (groups.open() && db->transactionDepth() == 1) {
            if (editing(archive))
                archive.CancelRecord();
            commitGroup();
        } else {
            groups.rollback();
        }
        cleanUp();
        throw;
    }
    cleanUp();
    if (result.collected.isEmpty())
        ShowWarning(QString::fromUtf8(BatchDoneMessage));
    else
        ShowWarning(QString::fromUtf8(BatchRefusedHead) + result.collected);
    return result;
}

} // namespace StagingVerification
