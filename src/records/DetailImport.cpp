#include "records/DetailImport.h"

#include <vector>

#include "core/CommitGroups.h"
#include "core/FieldDefinitions.h"
#include "core/ImportMapping.h"
#include "core/SheetRowWalk.h"
#include "core/VelQuery.h"
#include "core/VelQueryRules.h"
#include "platform/DataEngine.h"
#include "platform/Field.h"
#include "platform/ScopeGuards.h"
#include "platform/SilentAbort.h"
#include "platform/WorkbookTable.h"

namespace DetailImport {

namespace {

const QString kFailedRow = QStringLiteral("该档案明细导入过程发生错误，没能导入到数据库中");

bool editing(const TVelQuery &q)
{
    return q.State() == DataSetState::Edit || q.State() == DataSetState::Insert;
}

// The number rule (C) of the target, counted here instead of by the query:
// the greatest number of the archive record is read once, and every row the
// import writes is taken into account as it is saved, which gives each row
// the number the rule would give it without searching the rows again.
class NumberCounter
{
public:
    NumberCounter(TVelQuery &target, Database &db)
        : m_target(target)
    {
        const TInsertDataArray &rules = target.InsertData();
        if (!rules)
            return;
        for (std::size_t i = 0; i < rules->size(); ++i) {
            const TInsertData &r = (*rules)[i];
            if (r.Rule == QLatin1String("C") && r.Width > 0 && target.FindField(r.FieldName)) {
                m_rule = r;
                m_field = target.FindField(r.FieldName);
                m_active = true;
                auto without = makeSharedArray<TInsertData>();
                for (std::size_t k = 0; k < rules->size(); ++k)
                    if (k != i)
                        without->push_back((*rules)[k]);
                m_kept = rules;
                target.SetInsertData(without);
                break;
            }
        }
        if (m_active)
            m_maximum = db.scalar(VelQueryRules::counterStatement(target.SqlType(), m_rule.Rule, m_rule.FieldName,
                                                                  target.TableName(), m_rule.Prefix, m_rule.Width,
                                                                  QString(), m_rule.WhereText))
                            .toString();
    }
    ~NumberCounter()
    {
        if (m_active)
            m_target.SetInsertData(m_kept);
    }
    // Gives the new record its number; "" or the reason it has none.
    QString number()
    {
        if (!m_active)
            return QString();
        // Worked out again only when the greatest number changed: rows
        // whose number comes from the worksheet leave it as it was.
        if (!m_nextKnown || m_nextFor != m_maximum) {
            m_next = VelQueryRules::nextCounter(m_maximum, m_rule.Width, m_exhausted);
            m_nextFor = m_maximum;
            m_nextKnown = true;
        }
        if (m_exhausted)
            return m_rule.DisplayLabel + QStringLiteral("字段的编号已达到最大值，不能再增加新的编号");
        m_field->setAsString(m_rule.Prefix + m_next);
        return QString();
    }
    // A saved row's number counts from now on.
    void saved()
    {
        if (!m_active)
            return;
        const QString value = m_field->AsString();
        if (!value.startsWith(m_rule.Prefix))
            return;
        const QString part = value.mid(m_rule.Prefix.size(), m_rule.Width);
        if (part > m_maximum)
            m_maximum = part;
    }

private:
    TVelQuery &m_target;
    TInsertData m_rule;
    Field *m_field = nullptr; // the numbered field (persistent: it outlives the query's reopening)
    TInsertDataArray m_kept;
    QString m_maximum;
    QString m_next, m_nextFor; // the number after m_nextFor, once worked out
    bool m_exhausted = false;
    bool m_nextKnown = false;
    bool m_active = false;
};

bool blankRow(const WorkbookTable::Row &row)
{
    for (const auto &cell : row.cells)
        if (!cell.second.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

QList<Pair> readMapping(Database &db)
{
    QList<Pair> pairs;
    auto st = db.prepare(QStringLiteral(
        "SELECT TABLE_FIELD_NAME, EXCEL_FIELD_NAME FROM VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE ORDER BY FIELD_ORDER"));
    while (st->step()) {
        const QString field = st->value(0).toString().trimmed();
        if (FieldDefinitions::findColumn(FieldRecordKind::Detail, field))
            pairs.append({field, st->value(1).toString()});
    }
    return pairs;
}

void saveMapping(Database &db, const QList<Pair> &pairs)
{
    QList<std::pair<QString, QString>> rows;
    for (const Pair &p : pairs)
        rows.append({p.tableField, p.excelField});
    ImportMapping::ReplaceRows(db, QStringLiteral("VEL_INTO_ARCHIVE_DETAIL_FIELD_TABLE"), rows);
}

Result run(TVelQuery &target, const WorkbookTable &table, const QList<Pair> &pairs, const QString &archiveRecordId,
           const std::function<bool(int)> &progress, const std::function<void(const QString &)> &tell,
           const CommitGroups::Limits &groups)
{
    Result result;
    result.untitledValues = table.untitledValues();
    // The field each worksheet column goes into: the first pair naming it
    // (blanks around either name do not count).
    // (The target's fields are persistent: they outlive its reopening.)
    std::vector<Field *> fieldOfColumn(std::size_t(table.columnCount()), nullptr);
    for (int c = 0; c < table.columnCount(); ++c) {
        const QString name = table.columnNames().at(c).trimmed();
        for (const Pair &p : pairs)
            if (p.excelField.trimmed() == name) {
                fieldOfColumn[std::size_t(c)] = target.FindField(p.tableField);
                break;
            }
    }
    // A failed row is named by its row number, its number as the sheet
    // gives it (the value of the last column going into DETAIL_ARCHIVE_ID,
    // which is the one the record would keep) and its second column.
    int keyColumn = -1;
    if (const Field *key = target.FindField(QStringLiteral("DETAIL_ARCHIVE_ID")))
        for (int c = 0; c < table.columnCount(); ++c)
            if (fieldOfColumn[std::size_t(c)] == key)
                keyColumn = c;
    // Looked up once each time the query opens, not once a row.
    Field *recordId = nullptr;
    Field *archiveId = nullptr;

    Database &db = target.database() ? *target.database() : Database::instance();
    const auto &rows = table.storedRows();
    std::size_t next = 0; // next stored row
    int blankRun = 0;
    int sinceReopen = 0;
    int idCounter = 0;
    int visited = 0;
    int committed = 0; // rows imported and committed: by the groups, or before a check message was told

    // The import's pages stay in memory until each group's commit (see
    // LargeWriteCache).
    const LargeWriteCache cache(db);
    db.begin();
    CommitGroups::Pacer pacer(db, groups);
    const auto undo = onFailure([&] {
        target.CollectMessages = false;
        if (editing(target))
            target.CancelRecord();
        db.rollback();
    });
    try {
        NumberCounter counter(target, db);
        for (int r = 0; r < table.rowCount(); ++r) {
            // Between two rows, none being edited: the group ends when it is
            // due, and the window's events are served before the next.
            if (pacer.due()) {
                pacer.nextGroup();
                committed = result.imported;
            }
            ++visited;
            const WorkbookTable::Row *row = nullptr;
            if (next < rows.size() && rows[next].index == r)
                row = &rows[next++];
            if (!row || blankRow(*row)) {
                ++result.blankSkipped;
                if (++blankRun >= BlankRunLimit) {
                    result.stoppedAtBlankRun = r + 1 < table.rowCount();
                    if (result.stoppedAtBlankRun) {
                        result.stopRow = r + 1;
                        for (std::size_t k = next; k < rows.size(); ++k)
                            if (!blankRow(rows[k]))
                                ++result.unreadRows;
                    }
                    break;
                }
                if (progress && !progress(visited))
                    break;
                continue;
            }
            blankRun = 0;

            QString reason;
            std::exception_ptr error;
            try {
                if (++sinceReopen > 50) {
                    // The rows written so far need not stay in the query.
                    target.CloseQuery();
                    sinceReopen = 1;
                }
                if (!target.Active()) {
                    target.OpenQuery();
                    recordId = nullptr;
                }
                if (!recordId) {
                    recordId = &target.FieldByName(QStringLiteral("DETAIL_RECORD_ID"));
                    archiveId = &target.FieldByName(QStringLiteral("ARCHIVE_RECORD_ID"));
                }
                target.AddRecord();
                reason = counter.number();
                if (!reason.isEmpty())
                    throw SilentAbort();
                // Rows added within the same second still differ.
                recordId->setAsString(recordId->AsString() + QString::number(idCounter));
                idCounter = (idCounter + 1) % 1000;
                archiveId->setAsString(archiveRecordId);
                for (const auto &cell : row->cells)
                    if (Field *f = fieldOfColumn[std::size_t(cell.first)])
                        SheetRowWalk::putCell(*f, cell.second, table.isError(r, cell.first),
                                              table.columnNames().value(cell.first));
                target.CollectMessages = true;
                target.CollectedMessages.clear();
                target.SaveRecord();
                if (target.Succeeded)
                    counter.saved();
                else
                    reason = target.CollectedMessages;
            } catch (const TransactionLostError &) {
                throw; // the whole import is lost, not this row alone
            } catch (const SilentAbort &) {
                if (reason.isEmpty())
                    reason = target.CollectedMessages;
            } catch (const SheetRowWalk::ValueNotHeld &e) {
                ++result.notHeldRows;
                reason = QString::fromUtf8(e.what());
            } catch (const std::exception &e) {
                reason = QString::fromUtf8(e.what());
                error = std::current_exception();
            }
            target.CollectMessages = false;
            db.checkTransaction();
            if (editing(target))
                target.CancelRecord();
            if (target.Succeeded && reason.isEmpty() && !editing(target)) {
                ++result.imported;
            } else {
                ++result.failed;
                result.failureLines << QStringLiteral("档案明细:") + SheetRowWalk::failedRowName(table, r, keyColumn);
                result.failureLines << kFailedRow;
                // Why, in the list's words: the check's messages, the cell
                // refused, or the number counter's own reason.
                QString why = SheetRowWalk::rowFailureReason(error, target.CollectedMessages);
                if (why.isEmpty() && !error)
                    why = reason;
                result.failureLines << SheetRowWalk::reasonLine(why);
                result.failureLines << QString(50, QLatin1Char('-'));
                // The checks' own messages are told as they occur. The rows
                // so far are committed first: no transaction stays open while
                // a message waits for the user.
                const QString told = target.CollectedMessages;
                if (tell && !told.isEmpty()) {
                    db.commit();
                    committed = result.imported;
                    for (const QString &message : told.split(QStringLiteral("\n\r"), Qt::SkipEmptyParts))
                        tell(message);
                    db.begin();
                    pacer.restart();
                }
            }
            target.CollectedMessages.clear();
            target.Succeeded = false;
            pacer.rowDone();
            if (progress && !progress(visited))
                break;
        }
        if (result.notHeldRows > 0) {
            result.failureLines << SheetRowWalk::notHeldRowsLine(result.notHeldRows);
            result.failureLines << QString(50, QLatin1Char('-'));
        }
        db.commit();
    } catch (const TransactionLostError &e) {
        throw Lost(e, committed);
    }
    return result;
}

QString lostText(const Lost &lost)
{
    if (lost.lockedByOtherProgram()) {
        if (lost.kept == 0)
            return QString::fromUtf8(LockedText);
        return QStringLiteral("档案库正被其它程序使用，不能写入，本次导入只保存了前 %1 条档案明细。"
                              "请关闭正在使用档案库的其它程序后导入其余的档案明细")
            .arg(lost.kept);
    }
    if (lost.kept == 0)
        return QString::fromUtf8(LostText);
    return QStringLiteral("档案明细资料导入过程发生错误(磁盘已满或读写错误)，本次导入只保存了前 %1 条档案明细")
        .arg(lost.kept);
}

QString unreadableFileText(const QString &path, const QString &reason)
{
    const QString text =
        QStringLiteral("Excel文件:") + path + QStringLiteral("\r\n") + QStringLiteral("该文件打开过程发生错误,数据不能导入");
    return reason.isEmpty() ? text : text + QStringLiteral("\r\n") + reason;
}

} // namespace DetailImport
