// The archive window's jobs on many records and on what a record owns: the
// batch menu (move all listed records to another type, delete them with
// everything they own), the move of the current record, and the cascade that
// runs before a single record is deleted.
//
// A record and everything it owns go in one transaction (ObsoleteData), so a
// failure leaves the record whole and names the step that failed; the
// attachment files go only after that transaction has committed. The batch
// delete runs its records in groups through core/CommitGroups: each record a
// savepoint of its group, the files of a group removed after its commit.
#include "framework/WindowRoutines.h"
#include "platform/ScopeGuards.h"
#include "records/ArchiveForm.h"

#include <QPointer>
#include <QToolButton>

#include <optional>

#include "core/CommitGroups.h"
#include "core/GlobalVarUnit.h"
#include "core/AttachmentStore.h"
#include "core/ObsoleteData.h"
#include "core/VelFun.h"
#include "core/VelQuery.h"
#include "framework/ComponentHelpers.h"
#include "framework/ListedRecords.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/VelNDBGrid.h"
#include "framework/VelThread.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/SilentAbort.h"
#include "platform/UserPrompts.h"

namespace {

bool isEditing(const DataSet &ds) { return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert; }

Database &mainDatabase() { return DatabaseByName(QLatin1String(MainDatabaseName)); }

// The record ids of the listed records that are still there, in list order.
QStringList listedRecordIds(DataSet &query)
{
    QStringList ids;
    for (const QStringList &key : ListedKeyValues(query, {QStringLiteral("ARCHIVE_RECORD_ID")}))
        ids << key.first();
    return ids;
}

} // namespace

QString TArchiveForm::deleteFailureText(ObsoleteData::RecordStep step) const
{
    using ObsoleteData::RecordStep;
    switch (step) {
    case RecordStep::Documents:
        return QStringLiteral("该档案的电子文档记录删除过程发生错误");
    case RecordStep::Pictures:
        return QStringLiteral("该档案的图片资料删除过程发生错误");
    case RecordStep::DetailDocuments:
        return QStringLiteral("该档案的") + DetailTitle + QStringLiteral("的电子文档记录删除过程发生错误");
    case RecordStep::DetailPictures:
        return QStringLiteral("该档案的") + DetailTitle + QStringLiteral("的图片资料删除过程发生错误");
    case RecordStep::Details:
        return QStringLiteral("该档案的") + DetailTitle + QStringLiteral("删除过程发生错误");
    case RecordStep::Lendings:
        return QStringLiteral("该档案借阅记录删除过程发生错误");
    case RecordStep::Record:
        break;
    }
    return QStringLiteral("该档案记录删除过程发生错误");
}

void TArchiveForm::startBusy(const QString &caption, int kind, int count)
{
    VelThread->Caption = caption;
    VelThread->Kind = TOptionKind(kind);
    VelThread->SetMax(count);
    VelThread->SetPosition(0);
    VelThread->SetProgressBar1(true);
    VelThread->CanStop = true;
    VelThread->Start();
    Query->DisableControls();
}

void TArchiveForm::button_saveClick()
{
    if (!requireRecords(QStringLiteral("没有档案记录")))
        return;
    if (!AskYesNo(QStringLiteral("请在批处理前做个数据备份，以便批处理过程中发生错误时用数据备份恢复数据，是否已经备份过数据")))
        return;
    const int choice = SelectItemQueryOf2(QStringLiteral("批量移动"), QStringLiteral("批量删除"), QStringLiteral("操作选择"),
                                          this);
    if (choice == 1)
        BatchMove();
    else if (choice == 2)
        BatchDelete();
}

void TArchiveForm::BatchMove()
{
    TSelectArchivesTypeForm *chooser = typeChooser();
    ForceForeground(chooser);
    if (UserPrompts::execDialog(chooser) != QDialog::Accepted)
        return;
    const QString newType = chooser->TypeId;
    const QStringList ids = listedRecordIds(*Query);

    startBusy(QStringLiteral("正在移动....."), crCopy, int(ids.size()));
    auto finish = [this] {
        if (isEditing(*Query))
            Query->CancelRecord();
        Query->CloseQuery();
        Query->EnableControls();
        VelThread->CanStop = false;
        if (VelThread->Active())
            VelThread->Finish();
    };
    // The records are moved in groups of one transaction each, every record
    // in its own savepoint: the busy window and its Stop are served between
    // groups, with nothing open. A record whose UPDATE fails stays where it
    // was and the job goes on.
    Database &db = mainDatabase();
    int next = 0;
    int refused = 0;
    CommitGroups::Job job;
    job.more = [&] { return next < ids.size(); };
    job.record = [&](QStringList &) {
        VelThread->SetPosition(next + 1);
        const QString id = ids[next++];
        try {
            auto st = db.prepare(QStringLiteral("UPDATE VEL_ARCHIVE_MASTER_TABLE SET ARCHIVE_TYPE_ID = :TYPE,"
                                                "EDIT_NAME = :NAME,EDIT_DATE = :DAY WHERE ARCHIVE_RECORD_ID = :ID"));
            st->bind(QStringLiteral("TYPE"), newType);
            st->bind(QStringLiteral("NAME"), CurrentUserName);
            st->bind(QStringLiteral("DAY"), SessionDate);
            st->bind(QStringLiteral("ID"), id);
            st->step();
        } catch (const TransactionLostError &) {
            throw; // the group is lost, not this record alone
        } catch (const EngineError &) {
            ++refused;
            return CommitGroups::Step::Refused;
        }
        return CommitGroups::Step::Done;
    };
    job.stopRequested = [this] { return VelThread->IsStopped(); };
    CommitGroups::Outcome outcome;
    {
        const auto finished = onScopeExit(finish);
        outcome = CommitGroups::run(db, job, BatchGroups);
    }
    const bool listed = reopenAfterJob();
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    if (outcome.ending == CommitGroups::Ending::Lost)
        ShowWarning(QStringLiteral("档案记录移动过程发生错误") + QLatin1Char('\n') + outcome.lostCause + QLatin1Char('\n')
                    + QStringLiteral("已移动%1条档案记录；最后一组的%2条档案记录没有移动，恢复原样")
                          .arg(outcome.committed)
                          .arg(outcome.lostRecords));
    else if (refused > 0)
        ShowWarning(QStringLiteral("档案记录移动过程发生错误") + QLatin1Char('\n')
                    + QStringLiteral("%1条档案记录没有移动").arg(refused));
    if (!listed)
        ShowWarning(ListReopen::RefusedAfterJob);
}

bool TArchiveForm::reopenAfterJob()
{
    m_queryCurrent = false; // the same statement read again, not kept
    return m_listReopen->runAfterJob();
}

void TArchiveForm::BatchDelete()
{
    if (!AskYesNoDefaultNo(QStringLiteral("档案删除时，档案的电子文件和借阅记录也同时被删除，是否开始删除")))
        return;
    const QStringList ids = listedRecordIds(*Query);

    startBusy(QStringLiteral("正在删除....."), crDelete, int(ids.size()));
    m_batchRunning = true;
    Database &db = mainDatabase();
    const QString folder = AttachmentStore::Folder();

    // The records go in groups of one transaction each, every record in its
    // own savepoint; a group's files go only once the group has committed.
    int next = 0;
    std::optional<ObsoleteData::RecordStep> failedStep;
    ObsoleteData::RecordStep reached = ObsoleteData::RecordStep::Record;
    bool inRecord = false; // a loss raised while true was met by a step of the record
    CommitGroups::Job job;
    job.more = [&] { return next < ids.size(); };
    job.record = [&](QStringList &files) {
        VelThread->SetPosition(next + 1);
        inRecord = true;
        try {
            files = ObsoleteData::DeleteArchiveRecordRows(db, ids[next], &reached);
        } catch (const ObsoleteData::RecordStepError &e) {
            // This record stays whole; those done before stay deleted.
            inRecord = false;
            failedStep = e.step;
            return CommitGroups::Step::EndJob;
        }
        inRecord = false;
        ++next;
        return CommitGroups::Step::Done;
    };
    job.stopRequested = [this] { return VelThread->IsStopped(); };
    job.committed = [&](const QStringList &files) { ObsoleteData::RemoveAttachmentFiles(files, folder); };
    const CommitGroups::Outcome outcome = CommitGroups::run(db, job, BatchGroups);

    // Every ending: the list read again, the flag down, the busy window gone.
    Query->CloseQuery();
    m_batchRunning = false;
    Query->EnableControls();
    VelThread->CanStop = false;
    if (VelThread->Active())
        VelThread->Finish();
    if (outcome.error) {
        if (!reopenAfterJob())
            ShowWarning(ListReopen::RefusedAfterJob);
        std::rethrow_exception(outcome.error);
    }
    if (outcome.ending == CommitGroups::Ending::Lost) {
        // The step that met the loss (the record's own row when the group's
        // commit was refused), what the engine said, and what is so now.
        ShowWarning(deleteFailureText(inRecord ? reached : ObsoleteData::RecordStep::Record) + QLatin1Char('\n') + outcome.lostCause + QLatin1Char('\n')
                    + QStringLiteral("已删除%1条档案记录；最后一组的%2条档案记录没有删除，恢复原样")
                          .arg(outcome.committed)
                          .arg(outcome.lostRecords));
    } else if (failedStep) {
        ShowWarning(deleteFailureText(*failedStep));
    }
    if (!reopenAfterJob())
        ShowWarning(ListReopen::RefusedAfterJob);
}

void TArchiveForm::QueryBeforeDelete()
{
    if (m_batchRunning)
        return;
    // Runs inside the delete's transaction: the rows go with the record or
    // not at all; the files wait for the commit (button_deleteClick).
    const QString id = Query->FieldByName(QStringLiteral("ARCHIVE_RECORD_ID")).AsString();
    try {
        m_pendingFiles = ObsoleteData::DeleteArchiveRecordDependants(mainDatabase(), id);
    } catch (const ObsoleteData::RecordStepError &e) {
        m_pendingFiles.clear();
        ShowWarning(deleteFailureText(e.step));
        SilentAbort::raise();
    }
}

void TArchiveForm::button_deleteClick()
{
    m_pendingFiles.clear();
    {
        const auto undo = onFailure([&] { m_pendingFiles.clear(); });
        TVelDForm::button_deleteClick();
    }
    if (Query->Succeeded)
        ObsoleteData::RemoveAttachmentFiles(m_pendingFiles, AttachmentStore::Folder());
    m_pendingFiles.clear();
}

void TArchiveForm::button_cancelClick()
{
    if (!requireRecords(QStringLiteral("没有档案记录")))
        return;
    TSelectArchivesTypeForm *chooser = typeChooser();
    // The chooser opens on the record's own type, whatever node an earlier
    // use left highlighted (a chooser left with Esc keeps its last node);
    // on the root should the type be gone from the tree.
    const QString ownType = Query->FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).AsString();
    if (!SelectArchiveTypeNode(*chooser->VelTreeView, ownType))
        SelectArchiveTypeNode(*chooser->VelTreeView, QString());
    ForceForeground(chooser);
    if (UserPrompts::execDialog(chooser) != QDialog::Accepted)
        return;
    // The list is off while the record is edited, which hands the keyboard
    // on to the next control: it comes back to the control that had it
    // (the list) once the move has ended, saved or not.
    const QPointer<QWidget> had = focusWidget();
    const auto refocus = onScopeExit([this, had] {
        QWidget *back = had && had->isEnabled() && had->isVisible() ? had.data() : static_cast<QWidget *>(DBGrid1);
        if (back && back->isEnabled() && back->isVisible())
            back->setFocus(Qt::OtherFocusReason);
    });
    {
        const auto undo = onFailure([&] {
            if (isEditing(*Query))
                Query->CancelRecord();
        });
        Query->QuietMode = true;
        Query->EditRecord();
        Query->FieldByName(QStringLiteral("ARCHIVE_TYPE_ID")).setAsString(chooser->TypeId);
        Query->SaveRecord();
    }
    if (isEditing(*Query))
        Query->CancelRecord();
}
