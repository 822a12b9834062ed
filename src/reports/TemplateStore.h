#pragma once
// The template store: report templates are listed by report group in
// SYS_PRINT_NAME_TABLE (PRINT_INDEX group, PRINT_NAME title, PRINT_TYPE "M" or
// "MD", PRINT_ID id); their bodies, template streams, are kept in one of two
// places that the caller of the report dialog chooses:
//
//   file store (PrintFilePath set)   a file named by PRINT_ID, without
//                                    extension, in that folder (the database
//                                    folder, so bodies go into backups)
//   blob store (PrintFilePath empty) column PRINT_TABLE of the row PRINT_ID
//                                    of the table PrintTableName
//
// A template id becomes a file name, so an id that could reach outside the
// folder (a separator, a leading dot, control characters) is refused; the
// table name is checked against the database before it goes into SQL. Files
// are written to a temporary name and renamed into place, so a failed save
// leaves the old body whole.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class Database;
class TReportTemplate;

// One row of SYS_PRINT_NAME_TABLE.
struct TemplateEntry
{
    QString PrintIndex;
    QString PrintName;
    QString PrintType;
    QString PrintId;
    bool operator==(const TemplateEntry &) const = default;
};

class TemplateStore
{
public:
    enum class Status {
        Ok,
        NoStore,  // neither a folder nor a table
        BadId,    // empty, or not usable as a file name
        BadTable, // not a table of the database with PRINT_ID and PRINT_TABLE
        Missing,  // no body file, or no row
        Failed,   // the file or the database failed (ErrorText says how)
        Exists,   // a body is stored already, and was left as it is
    };

    // The data module's connection unless another is given.
    TemplateStore(const QString &printFilePath, const QString &printTableName);
    TemplateStore(const QString &printFilePath, const QString &printTableName, Database &db);

    QString PrintFilePath() const { return m_filePath; }
    QString PrintTableName() const { return m_tableName; }
    // The folder wins when both are set.
    bool IsFileStore() const { return !m_filePath.isEmpty(); }
    bool IsBlobStore() const { return m_filePath.isEmpty() && !m_tableName.isEmpty(); }

    // Whether an id can name a body file: not empty, at most 255 bytes, no
    // "/" or "\", no control character, no leading ".".
    static bool IsSafeId(const QString &id);
    // The body file of a template in the file store ("" in the blob store or
    // for an unsafe id). The report run time loads file-store templates by it.
    QString BodyPath(const QString &id) const;

    // ---- bodies, without messages ----------------------------------------
    bool BodyExists(const QString &id) const;
    Status ReadBody(const QString &id, QByteArray &body) const;
    // Replaces the body, or adds it.
    Status WriteBody(const QString &id, const QByteArray &body);
    // Adds the body where none is stored; a stored body is never replaced
    // (Exists). A file is written under a temporary name and renamed into
    // place by a rename that refuses to replace a file.
    Status AddBody(const QString &id, const QByteArray &body);
    // A body that is already gone is no error.
    Status RemoveBody(const QString &id);
    // What failed, for the last Failed status.
    QString ErrorText() const { return m_error; }

    // ---- bodies, with the messages the windows show --------------------------
    // Loads the body into the template. A missing body: "报表模版文件:" + path +
    // CR LF + "没有找到报表模版文件" (file store) or "数据库里没有找到报表模版文件"
    // (blob store); a damaged one is refused by the template ("格式不正确").
    bool LoadTemplate(const QString &id, TReportTemplate &target);
    // Reads the body as it is stored, with the same messages when it cannot.
    bool LoadBody(const QString &id, QByteArray &body);
    // Writes the template as the body ("没有报表模板记录编号,报表模板不能保存"
    // without an id, "报表模板保存过程发生错误" when the table refuses it).
    bool SaveTemplate(const QString &id, TReportTemplate &source);
    // Removes the body ("报表模板删除过程发生错误" when that fails).
    bool DeleteBody(const QString &id);

    // ---- the template list -------------------------------------------------------
    // A new template id: "BX" and the local time as yymmddhhnnss.
    static QString NewTemplateId(const QDateTime &now = QDateTime::currentDateTime());
    // The templates of a report group (of one kind when a type is given) in
    // PRINT_TYPE order, rows of one type in the order they were added.
    static QList<TemplateEntry> ListTemplates(Database &db, const QString &printIndex,
                                              const QString &printType = QString());

private:
    Status check(const QString &id) const;
    // The table's name as the database spells it, or "" when it is unfit.
    QString blobTable() const;
    enum class Action { Open, Save, Delete };
    void showFailure(Status status, const QString &id, Action action) const;

    QString m_filePath;
    QString m_tableName;
    Database *m_db;
    mutable QString m_error;
};
