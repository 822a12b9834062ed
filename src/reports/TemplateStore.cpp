/*
 * Keeps the bodies of report templates either as files in one folder or as PRINT_TABLE values in a
 * database table, and lists the template rows of SYS_PRINT_NAME_TABLE. Every body operation first
 * runs check, which clears the last error and validates the id for the chosen store, then branches
 * on IsFileStore. The blob branch resolves the table through blobTable before any SQL is built.
 * The Status methods show no message and leave details in m_error, while LoadTemplate, LoadBody,
 * SaveTemplate and DeleteBody turn a Status into a message through showFailure.
 */
#include "reports/TemplateStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include "core/VelFun.h"
#include "platform/DataEngine.h"
#include "reports/ReportTemplate.h"

namespace {

// Chosen by showFailure for NoStore: the first when opening, the second for both saving and
// deleting.
const char *const kNoStoreToOpen = "没有保存模板的文件或数据表,不能打开报表模板文件";
const char *const kNoStoreToSave = "没有保存模板文件的路经或数据表,不能保存报表模板文件";

} // namespace

TemplateStore::TemplateStore(const QString &printFilePath, const QString &printTableName)
    : TemplateStore(printFilePath, printTableName, Database::instance())
{
}

// The table name is trimmed here, so a name made only of blanks counts as no table in check and
// IsBlobStore; the folder path is kept as given.
TemplateStore::TemplateStore(const QString &printFilePath, const QString &printTableName, Database &db)
    : m_filePath(printFilePath), m_tableName(printTableName.trimmed()), m_db(&db)
{
}

bool TemplateStore::IsSafeId(const QString &id)
{
    // The size is counted in UTF-8 bytes, not characters: an id of 100 Chinese characters is 300
    // bytes and is refused. The leading-dot rule refuses "." and ".." as well as hidden names.
    if (id.isEmpty() || id.startsWith('.') || id.toUtf8().size() > 255)
        return false;
    // Any separator, any character below 0x20 and 0x7F refuse the id, so the name cannot lead into
    // another folder.
    for (const QChar c : id)
        if (c == '/' || c == '\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

QString TemplateStore::BodyPath(const QString &id) const
{
    if (!IsFileStore() || !IsSafeId(id))
        return QString();
    return QDir(m_filePath).filePath(id);
}

QString TemplateStore::blobTable() const
{
    // The name is pasted into SQL text, so it must be a plain identifier. It must also match,
    // ignoring case, a table of the open database that has both PRINT_ID and PRINT_TABLE columns;
    // the database's own spelling is returned. A closed database gives "", which callers report as
    // BadTable.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!identifier.match(m_tableName).hasMatch() || !m_db->isOpen())
        return QString();
    for (const QString &t : m_db->tables()) {
        if (t.compare(m_tableName, Qt::CaseInsensitive) != 0)
            continue;
        const QStringList cols = m_db->columns(t);
        if (cols.contains(QStringLiteral("PRINT_ID"), Qt::CaseInsensitive) &&
            cols.contains(QStringLiteral("PRINT_TABLE"), Qt::CaseInsensitive))
            return t;
    }
    return QString();
}

TemplateStore::Status TemplateStore::check(const QString &id) const
{
    // Cleared on every call, so ErrorText describes only the latest operation.
    m_error.clear();
    // In the file store the id becomes a file name and must pass IsSafeId; in the blob store it is
    // bound as a parameter, so only an empty id is refused there.
    if (IsFileStore())
        return IsSafeId(id) ? Status::Ok : Status::BadId;
    // Neither a folder nor a table gives NoStore.
    if (m_tableName.isEmpty())
        return Status::NoStore;
    if (id.isEmpty())
        return Status::BadId;
    return Status::Ok;
}

bool TemplateStore::BodyExists(const QString &id) const
{
    if (check(id) != Status::Ok)
        return false;
    if (IsFileStore())
        return QFileInfo(BodyPath(id)).isFile();
    const QString table = blobTable();
    if (table.isEmpty())
        return false;
    try {
        // A failing query is recorded in m_error but still answers false, the same as an absent
        // body.
        return m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE PRINT_ID = :ID").arg(table), {{"ID", id}})
                   .toLongLong() > 0;
    } catch (const EngineError &e) {
        m_error = e.message();
        return false;
    }
}

TemplateStore::Status TemplateStore::ReadBody(const QString &id, QByteArray &body) const
{
    // Cleared first, so the body is empty whenever the status is not Ok.
    body.clear();
    const Status s = check(id);
    if (s != Status::Ok)
        return s;
    if (IsFileStore()) {
        const QString path = BodyPath(id);
        // A path that is absent or a folder gives Missing; a file that exists but cannot be opened
        // or read gives Failed.
        if (!QFileInfo(path).isFile())
            return Status::Missing;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            m_error = file.errorString();
            return Status::Failed;
        }
        body = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            m_error = file.errorString();
            body.clear();
            return Status::Failed;
        }
        return Status::Ok;
    }
    const QString table = blobTable();
    if (table.isEmpty())
        return Status::BadTable;
    try {
        auto st = m_db->prepare(QStringLiteral("SELECT PRINT_TABLE FROM %1 WHERE PRINT_ID = :ID").arg(table));
        st->bind(QStringLiteral("ID"), id);
        // No row gives Missing. Only the first matching row is read; a NULL body converts to an
        // empty array and still counts as Ok.
        if (!st->step())
            return Status::Missing;
        body = st->value(0).toByteArray();
        return Status::Ok;
    } catch (const EngineError &e) {
        m_error = e.message();
        return Status::Failed;
    }
}

TemplateStore::Status TemplateStore::WriteBody(const QString &id, const QByteArray &body)
{
    const Status s = check(id);
    if (s != Status::Ok)
        return s;
    if (IsFileStore()) {
        QSaveFile file(BodyPath(id));
        // QSaveFile writes beside the target and replaces it only on commit, so a failure at open,
        // a short write or commit leaves the old file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
            m_error = file.errorString();
            return Status::Failed;
        }
        return Status::Ok;
    }
    const QString table = blobTable();
    if (table.isEmpty())
        return Status::BadTable;
    try {
        // The update runs first, and a row is inserted only when the update changed none, so an
        // existing row keeps its place and a new id gets exactly one row. Both statements run
        // inside one inTransaction call.
        inTransaction(*m_db, [&] {
            const SqlParams params{{"ID", id}, {"BODY", body}};
            if (m_db->exec(QStringLiteral("UPDATE %1 SET PRINT_TABLE = :BODY WHERE PRINT_ID = :ID").arg(table),
                           params) == 0)
                m_db->exec(QStringLiteral("INSERT INTO %1 (PRINT_ID, PRINT_TABLE) VALUES (:ID, :BODY)").arg(table),
                           params);
        });
        return Status::Ok;
    } catch (const EngineError &e) {
        m_error = e.message();
        return Status::Failed;
    }
}

TemplateStore::Status TemplateStore::AddBody(const QString &id, const QByteArray &body)
{
    const Status s = check(id);
    if (s != Status::Ok)
        return s;
    if (IsFileStore()) {
        const QString path = BodyPath(id);
        // Checked first to spare a temporary file; if another writer creates the file meanwhile,
        // the rename below still refuses to replace it.
        if (QFileInfo::exists(path))
            return Status::Exists;
        // The temporary name is the body path plus a random six-character suffix, in the same
        // folder, so the rename stays within that folder.
        QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
        if (!file.open() || file.write(body) != body.size() || !file.flush()) {
            m_error = file.errorString();
            return Status::Failed;
        }
        file.close();
        // QFile::rename never replaces an existing file.
        if (!file.rename(path)) {
            // The target appeared after the check: the stored body wins, and the temporary file is
            // removed when file goes out of scope.
            if (QFileInfo::exists(path))
                return Status::Exists;
            m_error = file.errorString();
            return Status::Failed;
        }
        // Without this the QTemporaryFile destructor would delete the file that now carries the
        // body's name.
        file.setAutoRemove(false);
        return Status::Ok;
    }
    const QString table = blobTable();
    if (table.isEmpty())
        return Status::BadTable;
    try {
        // A single statement inserts only when no row has the id, so a stored body is never
        // overwritten; zero affected rows means Exists.
        const int added = m_db->exec(QStringLiteral("INSERT INTO %1 (PRINT_ID, PRINT_TABLE) SELECT :ID, :BODY "
                                                    "WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE PRINT_ID = :ID)")
                                         .arg(table),
                                     {{"ID", id}, {"BODY", body}});
        return added > 0 ? Status::Ok : Status::Exists;
    } catch (const EngineError &e) {
        m_error = e.message();
        return Status::Failed;
    }
}

TemplateStore::Status TemplateStore::RemoveBody(const QString &id)
{
    const Status s = check(id);
    if (s != Status::Ok)
        return s;
    if (IsFileStore()) {
        QFile file(BodyPath(id));
        // A body that is not there counts as removed; only a remove that fails gives Failed.
        if (!QFileInfo(file.fileName()).isFile() || file.remove())
            return Status::Ok;
        m_error = file.errorString();
        return Status::Failed;
    }
    const QString table = blobTable();
    if (table.isEmpty())
        return Status::BadTable;
    try {
        // Deleting no row is also Ok.
        m_db->exec(QStringLiteral("DELETE FROM %1 WHERE PRINT_ID = :ID").arg(table), {{"ID", id}});
        return Status::Ok;
    } catch (const EngineError &e) {
        m_error = e.message();
        return Status::Failed;
    }
}

// Turns a status into the message the windows show. Ok and Exists show nothing, so callers can
// pass any status through.
void TemplateStore::showFailure(Status status, const QString &id, Action action) const
{
    switch (status) {
    case Status::Ok:
    case Status::Exists:
        return;
    case Status::NoStore:
        // Delete uses the saving text too, as only Open picks the opening one.
        ShowWarning(QString::fromUtf8(action == Action::Open ? kNoStoreToOpen : kNoStoreToSave));
        return;
    case Status::BadId:
        ShowWarning(QString::fromUtf8("报表模版编号不正确:") + id);
        return;
    case Status::BadTable:
        ShowWarning(QString::fromUtf8("报表模板数据表不正确:") + m_tableName);
        return;
    case Status::Missing:
        if (IsFileStore())
            ShowWarning(QString::fromUtf8("报表模版文件:") + BodyPath(id) + QStringLiteral("\r\n") +
                        QString::fromUtf8("没有找到报表模版文件"));
        else
            ShowWarning(QString::fromUtf8("数据库里没有找到报表模版文件"));
        return;
    case Status::Failed:
        switch (action) {
        case Action::Open:
            // Only the file store shows the error text; a database failure shows a fixed message.
            if (IsFileStore())
                ShowError(QString::fromUtf8("无法打开文件“%1”：%2").arg(BodyPath(id), m_error));
            else
                ShowError(QString::fromUtf8("数据库操作过程发生错误"));
            return;
        case Action::Save:
            if (IsFileStore())
                ShowError(QString::fromUtf8("无法保存文件“%1”：%2").arg(BodyPath(id), m_error));
            else
                ShowWarning(QString::fromUtf8("报表模板保存过程发生错误"));
            return;
        case Action::Delete:
            ShowWarning(QString::fromUtf8("报表模板删除过程发生错误"));
            return;
        }
    }
}

bool TemplateStore::LoadTemplate(const QString &id, TReportTemplate &target)
{
    QByteArray body;
    const Status s = ReadBody(id, body);
    if (s != Status::Ok) {
        showFailure(s, id, Action::Open);
        return false;
    }
    // The body is read through an in-memory buffer; the result of LoadFromStream is returned with
    // no message from here.
    QBuffer buffer(&body);
    buffer.open(QIODevice::ReadOnly);
    return target.LoadFromStream(buffer, 0);
}

bool TemplateStore::LoadBody(const QString &id, QByteArray &body)
{
    const Status s = ReadBody(id, body);
    // Called for Ok as well, which shows nothing.
    showFailure(s, id, Action::Open);
    return s == Status::Ok;
}

bool TemplateStore::SaveTemplate(const QString &id, TReportTemplate &source)
{
    // Checked before anything is serialised; WriteBody would report an empty id only as BadId.
    if (id.isEmpty()) {
        ShowWarning(QString::fromUtf8("没有报表模板记录编号,报表模板不能保存"));
        return false;
    }
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    if (!source.SaveToStream(buffer, 0)) {
        ShowWarning(QString::fromUtf8("报表模板保存过程发生错误"));
        return false;
    }
    buffer.close();
    const Status s = WriteBody(id, body);
    showFailure(s, id, Action::Save);
    return s == Status::Ok;
}

bool TemplateStore::DeleteBody(const QString &id)
{
    const Status s = RemoveBody(id);
    showFailure(s, id, Action::Delete);
    return s == Status::Ok;
}

QString TemplateStore::NewTemplateId(const QDateTime &now)
{
    // The id has seconds resolution, "BX" plus twelve digits, fourteen characters in all, so two
    // ids made in the same second are equal. SaveAs in the designer looks for a duplicate before
    // inserting.
    return QStringLiteral("BX") + now.toString(QStringLiteral("yyMMddhhmmss"));
}

QList<TemplateEntry> TemplateStore::ListTemplates(Database &db, const QString &printIndex, const QString &printType)
{
    QString sql = QStringLiteral("SELECT PRINT_INDEX, PRINT_NAME, PRINT_TYPE, PRINT_ID FROM SYS_PRINT_NAME_TABLE "
                                 "WHERE PRINT_INDEX = :G");
    SqlParams params{{"G", printIndex}};
    // A null type means no filter; an empty but non-null string filters on PRINT_TYPE = ''.
    if (!printType.isNull()) {
        sql += QStringLiteral(" AND PRINT_TYPE = :T");
        params << std::pair<QString, QVariant>(QStringLiteral("T"), printType);
    }
    // Within one type, rows follow rowid.
    sql += QStringLiteral(" ORDER BY PRINT_TYPE, rowid");
    auto st = db.prepare(sql);
    st->bindAll(params);
    QList<TemplateEntry> out;
    // The columns come back in select order, group, name, type, id, matching the field order of
    // TemplateEntry.
    while (st->step())
        out << TemplateEntry{st->value(0).toString(), st->value(1).toString(), st->value(2).toString(),
                             st->value(3).toString()};
    return out;
}
