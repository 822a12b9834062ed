#include "import/StagingVerification.h"

#include <QRegularExpression>

#include <QSet>
#include <QStringList>

#include "core/CommitGroups.h"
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
#include "platform/UserPrompts.h"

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
    bool removed = false;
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
        removed = true;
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
            if (removed) {
                // The commit was refused: the staged row is back in the file,
                // and the list shows it again.
                staged.CloseQuery();
                staged.OpenQuery();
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
                                   const TCheckDataArray &rules, TVelThread *busy, const CommitGroups::Limits &limits)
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
        busy->Start();
    }
    archive.CollectMessages = true;
    archive.CollectedMessages.clear();

    // The list is gone through in passes: a pass starts at the list's first
    // record and tries as many records as the list held then; after more
    // than MovesBeforeReload moves the list is read again and a new pass
    // starts. A pass that ran to its end finishes the job.
    int movedSinceReload = 0;
    int position = 0;
    int appended = 0;
    int passLeft = 0;
    bool passStarts = true;
    bool finished = false;
    QSet<QString> refused;
    auto recordId = [&] { return staged.FieldByName(QStringLiteral("ARCHIVE_RECORD_ID")).AsString(); };

    CommitGroups::Job job;
    job.more = [&] {
        if (finished || staged.IsEmpty())
            return false;
        if (passStarts) {
            passStarts = false;
            ++result.passes;
            staged.First();
            appended = 0;
            passLeft = staged.RecordCount();
        }
        // After a delete the list may stand on a record already refused:
        // every record is tried once, the refused ones (asked about already)
        // are passed over, also in a later pass.
        while (!staged.Eof() && refused.contains(recordId()))
            staged.Next();
        if (passLeft <= 0 || staged.Eof())
            finished = true;
        return !finished;
    };
    job.record = [&](QStringList &) {
        --passLeft;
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
            result.failed = true;
            return CommitGroups::Step::EndJob;
        }
        if (busy)
            busy->SetPosition(position);
        if (!saveAndRemove(staged, archive)) {
            refused.insert(recordId());
            staged.Next();
            return CommitGroups::Step::Refused;
        }
        ++position;
        if (++movedSinceReload > MovesBeforeReload) {
            staged.CloseQuery();
            staged.OpenQuery();
            movedSinceReload = 0;
            passStarts = true;
        }
        return CommitGroups::Step::Done;
    };
    if (busy)
        job.stopRequested = [busy] { return busy->IsStopped(); };

    const CommitGroups::Outcome outcome = CommitGroups::run(*db, job, limits);
    result.moved = outcome.committed;
    result.stopped = outcome.ending == CommitGroups::Ending::Stopped;
    result.lost = outcome.ending == CommitGroups::Ending::Lost;

    // Every ending: no append left open, the busy window gone, the messages
    // no longer collected.
    if (editing(archive))
        archive.CancelRecord();
    if (result.lost) {
        // The rows of the lost group are back where they were: the queries
        // are read again so that they show what the file holds.
        archive.CloseQuery();
        staged.CloseQuery();
    }
    if (busy) {
        busy->CanStop = false;
        busy->Finish();
    }
    archive.CollectMessages = false;
    result.collected = archive.CollectedMessages;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    // The job's messages serve the window it ran from, which has the
    // keyboard again once they close.
    QWidget *jobWindow = busy && busy->JobWindow() ? busy->JobWindow() : UserPrompts::servingWindow();
    if (result.lost) {
        ShowOwnedWarning(jobWindow, QString::fromUtf8(SaveFailedMessage) + QLatin1Char('\n') + outcome.lostCause + QLatin1Char('\n')
                    + QString::fromUtf8(BatchLostSummary).arg(outcome.committed).arg(outcome.lostRecords));
        staged.OpenQuery();
        archive.OpenQuery();
        return result;
    }
    if (result.stopped || result.failed)
        return result;
    if (result.collected.isEmpty())
        ShowOwnedWarning(jobWindow, QString::fromUtf8(BatchDoneMessage));
    else
        ShowOwnedWarning(jobWindow, QString::fromUtf8(BatchRefusedHead) + result.collected);
    return result;
}

} // namespace StagingVerification
