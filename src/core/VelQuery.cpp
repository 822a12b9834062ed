#include "core/VelQuery.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "core/QueryRoutines.h"
#include "core/VelQueryRules.h"
#include "platform/Checks.h"
#include "platform/DataEngine.h"
#include "platform/DataSource.h"
#include "platform/ScopeGuards.h"
#include "platform/SilentAbort.h"

using QueryRoutines::AskYesNo;
using QueryRoutines::AskYesNoDefaultNo;
using QueryRoutines::ShowWarning;

namespace {

const QString kDatabaseError = QStringLiteral("数据库操作过程发生错误");

} // namespace

TVelQuery::TVelQuery(QObject *owner)
    : SqlQuery(owner)
    , m_owner(owner)
    , m_inner(std::make_unique<SqlQuery>())
    , m_innerUpdate(std::make_unique<UpdateSql>())
{
    m_inner->setParamCheck(false);
    m_inner->setCachedUpdates(true);
    // The save's own statement reads one row, writes it and closes, all
    // inside the save's transaction: read whole, it needs no list by key.
    m_inner->setReadWhole(true);
    m_inner->setUpdateObject(m_innerUpdate.get());
}

TVelQuery::~TVelQuery()
{
    if (m_inner)
        m_inner->Close();
}

Database &TVelQuery::usedDatabase() const { return database() ? *database() : Database::instance(); }

// ---- properties -------------------------------------------------------------------------

void TVelQuery::setTableName(const QString &name)
{
    if (m_loading) {
        m_tableName = name;
        return;
    }
    if (name == m_tableName)
        return;
    m_tableName = name;
    SQL().setText(QStringLiteral("SELECT  *  FROM  ") + name);
}

void TVelQuery::setStatusEditValue(const QString &value)
{
    if (!m_statusAllowed)
        m_statusAllowed = std::make_unique<QStringList>();
    m_statusAllowed->append(value);
}

void TVelQuery::setStatusEditEndValue(const QString &value)
{
    if (!m_statusRefused)
        m_statusRefused = std::make_unique<QStringList>();
    m_statusRefused->append(value);
}

// ---- opening ------------------------------------------------------------------------------

void TVelQuery::retitleUpdateStatements()
{
    UpdateSql *u = UpdateObject();
    if (!CachedUpdates() || !u || m_tableName.trimmed().isEmpty())
        return;
    auto retitle = [](SqlLines &lines, const QString &head) {
        if (lines.count() > 0)
            lines.setLine(0, head);
    };
    retitle(u->InsertSQL(), QStringLiteral("insert into ") + m_tableName);
    retitle(u->ModifySQL(), QStringLiteral("update ") + m_tableName);
    retitle(u->DeleteSQL(), QStringLiteral("delete from ") + m_tableName);
}

void TVelQuery::installHooks()
{
    if (m_hooked)
        return;
    m_hooked = true;
    m_keptBeforeInsert = BeforeInsert;
    m_keptBeforeEdit = BeforeEdit;
    m_keptAfterOpen = AfterOpen;
    m_keptAfterScroll = AfterScroll;
    m_keptBeforePost = BeforePost;
    m_keptUpdateError = OnUpdateError;
    BeforeInsert = [this](DataSet &) { CheckBeforeInsert(); };
    BeforeEdit = [this](DataSet &) { CheckBeforeEdit(); };
    AfterOpen = [this](DataSet &ds) {
        if (m_keptAfterOpen)
            m_keptAfterOpen(ds);
    };
    AfterScroll = [this](DataSet &) { HookAfterScroll(); };
    BeforePost = [this](DataSet &ds) {
        if (!m_ownStatementRan && m_keptBeforePost)
            m_keptBeforePost(ds);
    };
    OnUpdateError = [this](DataSet &ds, const std::exception &e, UpdateKind kind, UpdateAction &action) {
        HandleUpdateError(ds, e, kind, action);
    };
}

void TVelQuery::applyGridSteps()
{
    if (m_memoGrid && !m_listGrid)
        m_memoGrid->ApplyFieldsData();
    if (m_listGrid) {
        m_listGrid->setLayoutApplied(false);
        m_listGrid->ApplyColumnSettings();
    }
}

void TVelQuery::totalFooterFields()
{
    // The fields the grid's footers sum are totalled when the list opens.
    if (!m_fields)
        return;
    QStringList names;
    for (const TFieldsData &e : *m_fields)
        if (e.FooterKind == QLatin1String("@Sum"))
            names << (e.FooterField.isEmpty() ? e.FieldName : e.FooterField);
    setTotalledFields(names);
}

void TVelQuery::OpenQuery()
{
    retitleUpdateStatements();
    installHooks();
    if (m_listGrid)
        m_listGrid->setSetColWidthChange(false);
    if (m_detail)
        m_detail->CloseQuery();

    if (!Active()) {
        m_repositioning = true;
        bool disabled = false;
        try {
            {
                const auto after = onScopeExit([&] {
                    if (disabled)
                        EnableControls();
                    applyGridSteps();
                    if (Active())
                        m_repositioning = false;
                });
                ApplyStoredLayout();
                ApplyFieldsData();
                totalFooterFields();
                if (m_listGrid)
                    m_listGrid->setSetColWidthChange(false);
                DisableControls();
                disabled = true;
                Open();
            }
            WarnHugeResult();
        } catch (const SilentAbort &) {
            throw;
        } catch (const TransactionLostError &) {
            throw; // the caller's unit of work is lost; it tells the user
        } catch (const std::exception &) {
            ShowWarning(kDatabaseError);
            SilentAbort::raise();
        }
    }
    if (m_keptAfterScroll)
        m_keptAfterScroll(*this);
    EnableControls();
    applyGridSteps();
}

void TVelQuery::CloseQuery()
{
    if (m_listGrid)
        m_listGrid->setSetColWidthChange(false);
    Close();
}

void TVelQuery::ApplyStoredLayout()
{
    if (!m_listGrid || !m_fields)
        return;
    m_listGrid->LoadColumnSettings();
    TGridLayoutLists *layout = m_listGrid->LoadedLayout();
    if (!layout || layout->LayoutNames.isEmpty())
        return;

    if (m_listGrid->StoreOrder()) {
        // The lists sorted together by their order value (a stable sort, as
        // the neighbour swaps of a bubble sort are).
        const qsizetype n = layout->LayoutNames.size();
        std::vector<qsizetype> perm(std::size_t(n), 0);
        std::iota(perm.begin(), perm.end(), 0);
        auto orderOf = [&](qsizetype i) {
            return i < layout->LayoutOrders.size() ? layout->LayoutOrders[i].trimmed().toDouble() : 0.0;
        };
        std::stable_sort(perm.begin(), perm.end(), [&](qsizetype a, qsizetype b) { return orderOf(a) < orderOf(b); });
        for (QStringList *list : {&layout->LayoutWidths, &layout->LayoutNames, &layout->LayoutOrders,
                                  &layout->StoredWidths, &layout->StoredNames, &layout->StoredOrders}) {
            if (list->size() != n)
                continue;
            QStringList sorted;
            sorted.reserve(n);
            for (qsizetype i : perm)
                sorted << (*list)[i];
            *list = sorted;
        }
        for (qsizetype p = 0; p < n; ++p)
            for (Field *f : std::vector<Field *>(fieldList()))
                if (f->FieldName() == layout->LayoutNames[p])
                    f->setIndex(int(std::min<qsizetype>(p, FieldCount() - 1)));
    }

    for (qsizetype i = 0; i < layout->LayoutNames.size(); ++i) {
        const QString name = layout->LayoutNames[i];
        for (TFieldsData &entry : *m_fields) {
            if (entry.FieldName.isEmpty() || entry.FieldName != name || entry.DisplayWidth == -1)
                continue;
            const double pixels = i < layout->LayoutWidths.size() ? layout->LayoutWidths[i].trimmed().toDouble() : 0;
            const int w = int(std::lround(pixels * 0.13917));
            if (w >= 2) {
                entry.DisplayWidth = w;
            } else {
                entry.DisplayWidth = 0;
                if (entry.FooterKind != QLatin1String("@Count") && entry.FooterKind != QLatin1String("@Sum")) {
                    entry.Visible = false;
                    m_listGrid->DeleteFieldSetting(entry.FieldName);
                }
            }
        }
    }
    for (TFieldsData &entry : *m_fields)
        if (!layout->LayoutNames.contains(entry.FieldName))
            entry.Visible = false;
}

void TVelQuery::ApplyFieldsData()
{
    if (!m_listGrid || !m_fields || FieldCount() < 2)
        return;
    for (Field *f : fieldList()) {
        const TFieldsData *match = nullptr;
        for (const TFieldsData &entry : *m_fields)
            if (entry.FieldName == f->FieldName()) {
                match = &entry;
                break;
            }
        if (!match) {
            f->setVisible(false);
            continue;
        }
        const QString type = match->FieldType;
        if (type == QLatin1String("N") && f->Tag() == 0)
            f->setDisplayWidth(13);
        if (type == QLatin1String("D") && f->Tag() == 0)
            f->setDisplayWidth(10);
        if (type == QLatin1String("N"))
            f->setDisplayFormat(QStringLiteral("0.########"));
        f->setDisplayLabel(match->DisplayLabel);
        if (match->DisplayWidth > 0)
            f->setDisplayWidth(match->DisplayWidth);
        f->setVisible(match->Visible);
        if (match->DisplayWidth == -1) {
            // Never shown: no column of the list's grids at all, so that
            // nothing (a screen reader among them) is given it.
            f->setVisible(false);
        } else if (match->DisplayWidth < 1) {
            f->setVisible(true);
            f->setDisplayWidth(0);
        }
    }
}

void TVelQuery::WarnHugeResult()
{
    if (CountFieldName.isEmpty() || !Active() || RecordCount() < HugeResultRows)
        return;
    const QString sql = VelQueryRules::hugeResultCountSql(SQL().text(), CountFieldName);
    auto st = usedDatabase().prepare(sql);
    for (const QString &name : st->parameterNames())
        if (Param *p = FindParam(name))
            st->bind(name, p->Value());
    qint64 count = 0;
    if (st->step()) {
        QString text = st->value(0).toString().trimmed();
        text.remove(QLatin1Char(','));
        count = std::llround(text.toDouble());
    }
    ShowWarning(QStringLiteral("记录总数是：") + QString::number(count) + QStringLiteral(",\n\r")
                + QStringLiteral("实际显示记录数量是：261632。"));
}

// ---- hooks ----------------------------------------------------------------------------

void TVelQuery::CheckBeforeInsert()
{
    if (m_master) {
        if (m_master->IsEmpty()) {
            ShowWarning(QStringLiteral("主数据库页面没有数据纪录，从数据页面不能有新的纪录"));
            SilentAbort::raise();
        }
        checkMasterStatus(StatusCheck::Add);
    }
    if (!QuietMode)
        FocusActiveControl();
    if (m_keptBeforeInsert)
        m_keptBeforeInsert(*this);
}

void TVelQuery::CheckBeforeEdit()
{
    if (QuietMode) {
        if (m_velDS)
            m_velDS->setActiveColor(false);
    } else {
        checkOwnStatus(StatusCheck::Edit);
        checkMasterStatus(StatusCheck::Edit);
        FocusActiveControl();
    }
    keepCheckOldValues();
    if (m_keptBeforeEdit)
        m_keptBeforeEdit(*this);
}

void TVelQuery::keepCheckOldValues()
{
    if (!m_checks)
        return;
    for (TCheckData &rule : *m_checks) {
        if (!FieldExists(rule.KeyField) || rule.BaseSql.trimmed().isEmpty())
            continue;
        for (TCheckFieldsData &c : rule.Conditions)
            if (!c.FieldName.isEmpty() && !c.ColumnName.isEmpty())
                c.OldValue = FieldByName(c.FieldName).AsString();
    }
}

void TVelQuery::HookAfterScroll()
{
    if (ChildOpen.Enabled && ChildOpen.ChildDataSet) {
        SqlQuery *child = ChildOpen.ChildDataSet;
        child->Close();
        QStringList parts;
        for (const TFieldName &link : ChildOpen.Links) {
            if (link.FieldName.trimmed().isEmpty() || link.ParamName.trimmed().isEmpty())
                continue;
            const QString letter = link.FieldType.toUpper();
            if (letter != QLatin1String("N") && letter != QLatin1String("C") && letter != QLatin1String("D"))
                continue;
            parts << link.ParamName + QLatin1Char('=')
                         + VelQueryRules::conditionValue(letter, FieldByName(link.FieldName).AsString());
        }
        child->SQL().setText(ChildOpen.Sql + parts.join(QStringLiteral(" and ")));
        child->Open();
    }
    if (!m_repositioning && m_keptAfterScroll)
        m_keptAfterScroll(*this);
}

void TVelQuery::HandleUpdateError(DataSet &ds, const std::exception &e, UpdateKind kind, UpdateAction &action)
{
    if (m_keptUpdateError)
        m_keptUpdateError(ds, e, kind, action);
    if (!IsEmpty()) {
        m_notEdit = true;
        EditRecord();
    }
}

// ---- focus and colour ------------------------------------------------------------------
// The query says which field or control; the window side finds the controls.

VelQueryWindowSide *TVelQuery::s_windowSide = nullptr;

void TVelQuery::SetWindowSide(VelQueryWindowSide *side) { s_windowSide = side; }

void TVelQuery::FocusActiveControl()
{
    if (QuietMode || m_activeControl.isEmpty() || !s_windowSide)
        return;
    s_windowSide->focusNamed(*this, m_activeControl);
}

void TVelQuery::ColourActiveControl()
{
    if (QuietMode || m_activeControl.isEmpty() || !s_windowSide)
        return;
    s_windowSide->colourNamed(*this, m_activeControl, m_colorOnFocus);
}

void TVelQuery::FocusFieldEditor(const QString &fieldName)
{
    if (s_windowSide && !fieldName.isEmpty())
        s_windowSide->focusRefused(*this, TRefusedValue{fieldName, nullptr, QString()});
}

void TVelQuery::refuseValue(TRefusedValue refused)
{
    m_refused = std::move(refused);
    if (s_windowSide)
        s_windowSide->focusRefused(*this, m_refused);
}

void TVelQuery::UpdateGridEnabled()
{
    if (s_windowSide)
        s_windowSide->enableGrids(*this, !editingState());
}

// ---- status rules ------------------------------------------------------------------------

// The status text when this query's rules refuse it; "" when they allow it.
QString TVelQuery::refusedStatus(bool &byRefusedList) const
{
    byRefusedList = false;
    if (!m_activeStatus)
        return QString();
    const Field *f = FindField(QStringLiteral("STATUS"));
    const QString status = f ? f->AsString() : QString();
    if (status.trimmed().isEmpty())
        return QString();
    if (m_statusRefused) {
        byRefusedList = true;
        return m_statusRefused->contains(status) ? status : QString();
    }
    if (m_statusAllowed)
        return m_statusAllowed->contains(status) ? QString() : status;
    return QString();
}

void TVelQuery::checkOwnStatus(StatusCheck check)
{
    bool refusedList = false;
    const QString s = refusedStatus(refusedList);
    if (s.isEmpty())
        return;
    if (check == StatusCheck::Edit)
        ShowWarning(QStringLiteral("状态为： “ ") + s + QStringLiteral(" ”  的记录不能编辑"));
    else if (refusedList)
        ShowWarning(QStringLiteral("状态为：  “ ") + s + QStringLiteral(" ”   的记录不能删除"));
    else
        ShowWarning(QStringLiteral("状态为： “ ") + s + QStringLiteral(" ”   的记录不能删除"));
    SilentAbort::raise();
}

void TVelQuery::checkMasterStatus(StatusCheck check)
{
    if (!m_master)
        return;
    bool refusedList = false;
    const QString s = m_master->refusedStatus(refusedList);
    if (s.isEmpty())
        return;
    const QString &msg = m_statusMsg;
    // Adding and editing are refused in the same words but for what cannot be done.
    const auto refusal = [&](const QString &cannot, const QString &recordCannot) {
        if (!msg.isEmpty())
            return msg + (refusedList ? QStringLiteral("的状态是 “") : QStringLiteral("的状态是 “ ")) + s
                   + QStringLiteral(" ” , ") + cannot;
        if (refusedList)
            return QStringLiteral("主档纪录状态为：  “") + s + QStringLiteral(" ”  的") + recordCannot;
        return QStringLiteral("主档纪录状态为： “ ") + s + QStringLiteral(" ”的") + recordCannot;
    };
    QString text;
    switch (check) {
    case StatusCheck::Add:
        text = refusal(QStringLiteral("不能增加新的记录"), QStringLiteral("从档不能增加新记录"));
        break;
    case StatusCheck::Edit:
        text = refusal(QStringLiteral("不能修改记录"), QStringLiteral("记录不能编辑"));
        break;
    case StatusCheck::Delete:
        if (!msg.isEmpty())
            text = msg + QStringLiteral("的状态是 “ ") + s + QStringLiteral(" ” , 该记录不能删除");
        else
            text = QStringLiteral("主档纪录状态为： “ ") + s + QStringLiteral(" ”   的记录不能删除");
        break;
    }
    ShowWarning(text);
    SilentAbort::raise();
}

// ---- the life of a record ---------------------------------------------------------------------

void TVelQuery::ClearOldValues()
{
    if (!m_checks)
        return;
    for (TCheckData &rule : *m_checks)
        for (TCheckFieldsData &c : rule.Conditions)
            c.OldValue.clear();
}

void TVelQuery::takeSnapshot()
{
    m_snapshot.clear();
    for (const Field *f : fieldList())
        m_snapshot << f->AsString();
}

void TVelQuery::AddRecord()
{
    if (m_velDS && QuietMode)
        m_velDS->setActiveColor(false);
    bool applied = true;
    try {
        Append();
        ClearOldValues();
        UpdateGridEnabled();
        applied = ApplyInsertRules();
    } catch (...) {
        if (editingState())
            CancelRecord();
        SilentAbort::raise();
    }
    // The rule has told the user why; the record stays as the rule left it.
    if (!applied)
        SilentAbort::raise();
}

void TVelQuery::EditRecord()
{
    if (m_velDS && QuietMode)
        m_velDS->setActiveColor(false);
    // The list may hold the record as it was when its page was read: an edit
    // written by the query's own statements starts from the file, unless
    // the record holds a change of the query's cache not written yet.
    const bool starts = State() == DataSetState::Browse && !IsEmpty();
    const QString fileKey = starts && UpdateStatus() == RecordStatus::Unmodified ? ownSaveKey() : QString();
    Edit();
    if (starts) {
        m_editBaseKey.clear();
        m_editBase.clear();
    }
    if (!fileKey.isEmpty() && State() == DataSetState::Edit)
        startEditFromFile(fileKey);
    if (!QuietMode)
        UpdateGridEnabled();
    takeSnapshot();
    if (m_notEdit) {
        m_notEdit = false;
    } else if (m_edits) {
        for (const TEditData &e : *m_edits)
            FieldByName(e.FieldName).setAsString(e.Value);
    }
    m_editStart.clear();
    for (const Field *f : fieldList())
        m_editStart << f->AsString();
    if (!QuietMode)
        ColourActiveControl();
}

void TVelQuery::recalcFooters(bool disableControls)
{
    if (!m_listGrid || !m_listGrid->HasActiveSumList() || editingState() || !Active())
        return;
    Bookmark home = GetBookmark();
    if (disableControls)
        DisableControls();
    m_repositioning = true;
    {
        const auto after = onScopeExit([&] {
            FreeBookmark(home);
            m_repositioning = false;
            if (disableControls)
                EnableControls();
        });
        m_listGrid->RecalcSumList();
        if (BookmarkValid(home))
            GotoBookmark(home);
    }
}

void TVelQuery::resetSwitches()
{
    QuietMode = false;
    CacheOnly = false;
}

// Writes the record the way the dialect and switches say; false when an own
// save refused (its message shown), so nothing may be kept of the attempt.
// After an own save `postAfterCommit` is set: the data set posts the row
// only once the transaction has committed, so that a refused commit leaves
// the record in its edit or insert state.
bool TVelQuery::writesOwnStatements(const QString &keyCondition) const
{
    const bool haveKey = !m_tableName.trimmed().isEmpty() && !keyCondition.isEmpty();
    const bool own = m_sqlType == urStandard ? haveKey : OwnStatements;
    if (own && !haveKey) {
        ShowWarning(QStringLiteral("没有TableName或LSQLEND"));
        SilentAbort::raise();
    }
    return own;
}

bool TVelQuery::writeRecord(const QString &keyCondition, bool editing, bool &postAfterCommit)
{
    if (!CachedUpdates() || CacheOnly) {
        Post();
        return true;
    }
    if (writesOwnStatements(keyCondition)) {
        if (!OwnSave(keyCondition, editing))
            return false;
        postAfterCommit = true;
        return true;
    }
    Post();
    ApplyUpdates();
    if (m_sqlType == urSql_Server)
        CommitUpdates();
    return true;
}

bool TVelQuery::insertsWithOneStatement() const
{
    const NotifyEvent &beforePost = m_hooked ? m_keptBeforePost : BeforePost;
    return State() == DataSetState::Insert && !CachedUpdates() && !beforePost && !AfterPost
           && usedDatabase().transactionDepth() > 0;
}

void TVelQuery::SaveRecord()
{
    VEL_ASSERT(State() != DataSetState::CalcFields);
    if (!editingState())
        SilentAbort::raise();
    Succeeded = false;
    m_refused = TRefusedValue();
    m_ownStatementRan = false;
    if (m_velDS && QuietMode)
        m_velDS->setActiveColor(false);

    Database &db = usedDatabase();
    bool written = false;
    bool postAfterCommit = false;
    {
        const auto after = onScopeExit([&] {
            UpdateGridEnabled();
            if (m_velDS)
                m_velDS->setActiveColor(true);
            recalcFooters(true);
            resetSwitches();
            m_acceptedWarning.clear();
        });
        // The controls hand over the texts typed into them first: the
        // checks and the own statements read the fields, and must see
        // what the user sees.
        UpdateRecord();
        // The checks and the write see and change the tables as one step;
        // a refused or failed write leaves nothing of itself behind. A
        // lone INSERT inside the caller's transaction is such a step by
        // itself (SQLite takes back a statement that fails): it takes no
        // savepoint, which would copy every page the row touches.
        std::optional<Database::StatementLevels> oneStatement;
        if (insertsWithOneStatement())
            oneStatement.emplace(db);
        db.begin();
        {
            const RollbackOnFailure rollback(db);
            if (!QuietMode && !ValidateRecord())
                SilentAbort::raise();
            const bool editing = State() != DataSetState::Insert;
            // Only updates applied from the cache find their row by the key.
            QString key;
            if (CachedUpdates() && !CacheOnly)
                key = BuildKeyCondition();
            else
                syncUpdateStatements();
            retitleUpdateStatements();
            written = writeRecord(key, editing, postAfterCommit);
        }
        // A commit the engine refuses (the file locked by another
        // program) is rolled back there and raised: the record stays in
        // its edit or insert state, and no later save runs inside it.
        if (written) {
            db.commit();
            m_editBaseKey.clear();
        }
        else
            db.rollback();
        // A refusal inside a larger unit of work whose transaction SQLite
        // ended is the loss of the whole unit, not of this record alone.
        db.checkTransaction();
        if (postAfterCommit) {
            // The row is in the table already: it goes into the cache
            // only to be shown, and must never be applied again.
            Post();
            CommitUpdates();
        }
    }
    Succeeded = written;
}

void TVelQuery::CancelRecord()
{
    m_editBaseKey.clear();
    if (CachedUpdates()
        && ((m_sqlType != urStandard && !OwnStatements) || (CacheOnly && OwnStatements)))
        CancelUpdates();
    Cancel();
    UpdateGridEnabled();
    if (m_velDS)
        m_velDS->setActiveColor(true);
    recalcFooters(!QuietMode);
    resetSwitches();
}

void TVelQuery::DeleteDetailRows()
{
    if (m_detailTable.isEmpty())
        return;
    if (m_detail)
        m_detail->CloseQuery();
    if (m_keyValue.isEmpty()) {
        ShowWarning(QStringLiteral("没有KeyValue 属性"));
        SilentAbort::raise();
    }
    const QString sql = QStringLiteral("DELETE FROM ") + m_detailTable + QStringLiteral(" WHERE ") + m_keyValue
                        + QStringLiteral(" = ") + quoteSql(m_deletedKeyValue);
    if (!QueryRoutines::ExecSql(usedDatabase(), sql)) {
        ShowWarning(m_detailError + QStringLiteral("删除过程发生错误"));
        SilentAbort::raise();
    }
}

// Deletes the current record (and its detail rows, which go first) in one
// transaction, so that a failure leaves both in place.
void TVelQuery::deleteRecordRows(const QString &keyCondition)
{
    Database &db = usedDatabase();
    if (!CachedUpdates()) {
        inTransaction(db, [&] {
            DeleteDetailRows();
            Delete();
        });
        return;
    }
    if (CacheOnly) {
        Delete();
        DeleteDetailRows();
        return;
    }
    if (writesOwnStatements(keyCondition)) {
        const Bookmark record = GetBookmark();
        {
            const auto undo = onFailure([&] {
                // Nothing was written (a statement failed, or another program
                // refused the commit): the record is listed and current again, and
                // no pending delete is left for a later apply to write.
                if (UpdatesPending()) {
                    CancelUpdates();
                    if (BookmarkValid(record))
                        GotoBookmark(record);
                }
            });
            inTransaction(db, [&] {
                DeleteDetailRows();
                OwnDelete(keyCondition);
                Delete();
            });
        }
        // The row is gone from the table already: its delete must never be applied.
        CommitUpdates();
        CancelRecord();
        return;
    }
    {
        const auto undo = onFailure([&] {
            CancelRecord();
            // The delete was not written: bring the record back rather than leave a
            // pending delete that a later apply would write without its details.
            if (UpdatesPending())
                CancelUpdates();
        });
        inTransaction(db, [&] {
            Delete();
            DeleteDetailRows();
            ApplyUpdates();
            if (m_sqlType == urSql_Server)
                CommitUpdates();
        });
    }
}

void TVelQuery::RemoveRecord()
{
    Succeeded = false;
    m_ownStatementRan = false;
    if (IsEmpty())
        SilentAbort::raise();
    {
        const auto after = onScopeExit([&] { resetSwitches(); });
        if (!QuietMode && !CacheOnly)
            checkOwnStatus(StatusCheck::Delete);
        checkMasterStatus(StatusCheck::Delete);
        if (!NoDeleteConfirm && !AskYesNoDefaultNo(QStringLiteral("请确认是否删除"))) {
            NoDeleteConfirm = false;
            SilentAbort::raise();
        }
        NoDeleteConfirm = false;
        m_editBaseKey.clear();
        takeSnapshot();
        const QString key = BuildKeyCondition();
        m_deletedKeyValue = m_keyValue.isEmpty() ? QString() : FieldByName(m_keyValue).AsString();
        deleteRecordRows(key);
    }
    Succeeded = true;
}
