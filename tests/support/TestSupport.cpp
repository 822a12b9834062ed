/*
 * Fixtures and helpers shared by the tests. TempFolderTest points the default alias at a temporary
 * folder; SignedInTest and MainWindowFixture build on it, so its SetUp must run first and its
 * TearDown last. PromptRecorder replaces the program's message, file and dialog prompts with
 * queued answers and records what was asked. Further helpers read the database through connections
 * of their own, dump its whole content, corrupt a unique index on purpose, and trace the
 * statements of every SQLite connection opened while a NewConnectionStatements lives. The lowered
 * hash cost and the connection tracer keep process-wide state in this file.
 */
#include "TestSupport.h"

#include "app/MainForm.h"
#include "app/ProgramEntry.h"
#include "core/GlobalVarUnit.h"
#include "framework/WindowMessages.h"
#include "platform/AliasConfig.h"
#include "platform/LocalSql.h"
#include "platform/SettingsStore.h"
#include "platform/SilentAbort.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>

namespace testing_support {

QString testRoot() { return qEnvironmentVariable("VEL_TEST_ROOT"); }

namespace {
// Keeps the cost in force before the first lowering; later lowerings leave it untouched, so it
// stays the program's own cost.
std::optional<PasswordHash::Cost> startCost; // set once the cost was lowered
} // namespace

void lowerPasswordHashCost()
{
    // setCost returns the cost it replaced.
    const PasswordHash::Cost before = PasswordHash::setCost(PasswordHash::Cost::Minimum);
    if (!startCost)
        startCost = before;
}

PasswordHash::Cost programHashCost()
{
    if (startCost)
        return *startCost;
    // Without a lowering, the current cost is read by setting a cost and putting the returned one
    // straight back.
    const PasswordHash::Cost now = PasswordHash::setCost(PasswordHash::Cost::Minimum);
    PasswordHash::setCost(now);
    return now;
}

void TempFolderTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    // The database of each test then opens inside this test's temporary folder.
    ASSERT_TRUE(AliasConfig::setAlias(AliasConfig::DefaultAlias, m_dir.path()));
}

void TempFolderTest::TearDown()
{
    // Removes the alias file so the next test does not inherit this folder.
    QFile::remove(AliasConfig::filePath());
}

void click(QAbstractButton *button)
{
    // A SilentAbort raised by the click's handlers ends the action quietly, so the test goes on
    // after it.
    try {
        button->click();
    } catch (const SilentAbort &) {
    }
}

QList<QPointer<QWidget>> guardedTopLevels()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    // Guarded pointers become null when a window is deleted while the list is walked, as deleting
    // one window can delete its child windows.
    return QList<QPointer<QWidget>>(widgets.cbegin(), widgets.cend());
}

void SignedInTest::SetUp()
{
    TempFolderTest::SetUp();
    ResetGlobalState();
    CurrentUserID = QStringLiteral("u01");
    CurrentUserName = u8("张三");
    // Opens only after the alias was set by TempFolderTest::SetUp.
    db().open(dbFolder());
}

void SignedInTest::TearDown()
{
    // Closed before the alias file is removed.
    db().close();
    TempFolderTest::TearDown();
}

FakeFunctionWindow::FakeFunctionWindow(QWidget *owner, const QString &name) : QWidget(owner, Qt::Window)
{
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose);
}

void FakeFunctionWindow::closeEvent(QCloseEvent *event)
{
    // Tells the main form, through a posted message carrying this window's id, that the function
    // window is closing.
    PostWindowMessage(RegisterWindowMessage(QLatin1String(CloseFormMessageName)), WindowId(this));
    QWidget::closeEvent(event);
}

void MainWindowFixture::SetUp()
{
    TempFolderTest::SetUp();
    ResetGlobalState();
    QFile::remove(SettingsStore::filePath());
    // Answers the start-up choice by signing in user U1 and returning true, so start() needs no
    // prompt.
    SetStartupChoiceHook([](StartupChoice) {
        CurrentUserID = QStringLiteral("U1");
        CurrentUserName = u8("用户一");
        return true;
    });
}

void MainWindowFixture::TearDown()
{
    // The application is finished before the hook is cleared and the settings file removed.
    stop();
    SetStartupChoiceHook({});
    QFile::remove(SettingsStore::filePath());
    TempFolderTest::TearDown();
}

void MainWindowFixture::prepareDatabase(const QString &folder)
{
    Database &db = Database::instance();
    db.open(folder);
    // Leaves no users or rights and one company, '000001'.
    db.exec("DELETE FROM SYS_USER_TABLE");
    db.exec("DELETE FROM SYS_RIGHT_TABLE");
    db.exec(u8("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000001','测试单位')"));
}

void MainWindowFixture::start()
{
    ASSERT_TRUE(StartApplication());
    main = MainForm;
}

void MainWindowFixture::stop()
{
    // Only fake function windows are deleted; dynamic_cast on a pointer already nulled gives null,
    // so those are skipped.
    for (const QPointer<QWidget> &w : guardedTopLevels())
        if (dynamic_cast<FakeFunctionWindow *>(w.data()))
            delete w.data();
    FinishApplication();
    main = nullptr;
}

PromptRecorder::PromptRecorder() { install(); }

void PromptRecorder::install()
{
    // Each message is recorded and shown to the observer, then answered by the next queued answer;
    // else by its default button, else Yes when offered, else Ok. E.g. Yes|No with no default and
    // nothing queued gives Yes.
    UserPrompts::setMessageHandler([this](const UserPrompts::Message &m) {
        m_messages.push_back(m);
        if (m_observer)
            m_observer(m);
        if (!m_answers.empty()) {
            auto a = m_answers.front();
            m_answers.pop_front();
            return a;
        }
        if (m.defaultButton != QMessageBox::NoButton)
            return m.defaultButton;
        if (m.buttons & QMessageBox::Yes)
            return QMessageBox::Yes;
        return QMessageBox::Ok;
    });
    // Queued file names are handed out in order; with none left the request gets an empty string.
    UserPrompts::setFileHandler([this](const UserPrompts::FileRequest &r) {
        m_fileRequests.push_back(r);
        if (m_files.empty())
            return QString();
        QString f = m_files.front();
        m_files.pop_front();
        return f;
    });
    // Each dialog goes to the next queued driver, whose return value is the dialog's result; with
    // none left it counts as rejected.
    UserPrompts::setDialogHandler([this](QDialog *d) {
        if (m_dialogs.empty())
            return int(QDialog::Rejected);
        auto driver = std::move(m_dialogs.front());
        m_dialogs.pop_front();
        return driver(d);
    });
}

PromptRecorder::~PromptRecorder()
{
    // Resets all three handlers to empty ones.
    UserPrompts::setMessageHandler({});
    UserPrompts::setFileHandler({});
    UserPrompts::setDialogHandler({});
}

QStringList PromptRecorder::texts() const
{
    QStringList out;
    for (const auto &m : m_messages)
        out << m.text;
    return out;
}

QStringList clippedTitles(const QTableView &grid)
{
    QStringList clipped;
    const QHeaderView *header = grid.horizontalHeader();
    // Hidden and zero-width columns are skipped; a column narrower than its hint is reported as
    // e.g. "Name (60 < 72)".
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c) || header->sectionSize(c) == 0)
            continue;
        const int need = header->sectionSizeHint(c);
        if (header->sectionSize(c) < need)
            clipped << QStringLiteral("%1 (%2 < %3)")
                           .arg(grid.model()->headerData(c, Qt::Horizontal).toString())
                           .arg(header->sectionSize(c))
                           .arg(need);
    }
    return clipped;
}

OtherReader::OtherReader(const QString &databaseFile)
{
    const QByteArray path = QFile::encodeName(databaseFile);
    // A read-only connection separate from the program's own, for seeing the file as another
    // reader does.
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("the second connection cannot open " + path.toStdString());
    // The register's sort indexes are ordered by the GBK collation.
    LocalSql::registerCollation(m_db);
}

OtherReader::~OtherReader() { sqlite3_close(m_db); }

static void run(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    // The SQLite error text is copied before sqlite3_free, and "?" stands in when none was given.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(std::string(sql) + ": " + text);
    }
}

void OtherReader::hold()
{
    // BEGIN fails inside an open transaction, so hold() twice without release() throws.
    run(m_db, "BEGIN");
    run(m_db, "SELECT COUNT(*) FROM sqlite_master"); // takes the shared lock until the end
}

void OtherReader::release() { run(m_db, "COMMIT"); }

QString OtherReader::value(const QString &sql)
{
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql.toStdString() + ": " + sqlite3_errmsg(m_db));
    QString out;
    const int rc = sqlite3_step(st);
    // Only the first column of the first row is read; no rows gives an empty string.
    if (rc == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    // The statement is finalized before the error check, so it is never left open.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw std::runtime_error(sql.toStdString() + ": " + sqlite3_errmsg(m_db));
    return out;
}

QStringList databaseContent(const QString &file)
{
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(file);
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, so it is closed before throwing.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path.toStdString());
    }
    QStringList out;
    const auto rows = [&](const QString &sql) {
        sqlite3_stmt *st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
            const std::string error = sqlite3_errmsg(db);
            // The connection is closed before throwing, since the exception leaves
            // databaseContent.
            sqlite3_close(db);
            throw std::runtime_error(sql.toStdString() + ": " + error);
        }
        QStringList lines;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList cells;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                cells << (sqlite3_column_type(st, i) == SQLITE_NULL
                              ? QStringLiteral("<null>")
                              : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i))));
            lines << cells.join('|');
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE) {
            const std::string error = sqlite3_errmsg(db);
            sqlite3_close(db);
            throw std::runtime_error(sql.toStdString() + ": " + error);
        }
        return lines;
    };
    // Schema lines first, e.g. "table|T|CREATE TABLE T(A INT)", then for each table "-- T" and its
    // rows in rowid order, cells joined by '|' and NULL shown as <null>.
    out << rows("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    for (const QString &table : rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        out << "-- " + table;
        // Double quotes inside a table name are doubled so the quoted identifier stays valid.
        out << rows("SELECT rowid, * FROM \"" + QString(table).replace('"', "\"\"") + "\" ORDER BY rowid");
    }
    sqlite3_close(db);
    return out;
}

QStringList statementRows(Database &db, const QString &sql, const QString &nullText)
{
    QStringList out;
    auto st = db.prepare(sql);
    while (st->step()) {
        QStringList cells;
        for (int i = 0; i < st->columnCount(); ++i)
            cells << (st->isNull(i) ? nullText : st->value(i).toString());
        out << cells.join('|');
    }
    return out;
}

// Expects `createTable` to make table T with column A. The index's schema row is removed so the
// rows inserted after reopening bypass the index, then put back pointing at the old index tree,
// which lacks those rows and never checked their uniqueness.
void damageUniqueIndex(Database &db, const QString &folder, const char *createTable, const char *insertRows)
{
    const auto raw = [&db](const QByteArray &sql) {
        if (sqlite3_exec(db.handle(), sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error("statement failed: " + sql.toStdString());
    };
    const auto reopen = [&] {
        db.close();
        db.open(folder);
    };
    raw(createTable);
    raw("CREATE UNIQUE INDEX T_A ON T (A)");
    // The root page is kept so the restored schema row points at the original index tree.
    const int root = db.scalar("SELECT rootpage FROM sqlite_master WHERE name = 'T_A'").toInt();
    raw("PRAGMA writable_schema = ON");
    raw("DELETE FROM sqlite_master WHERE name = 'T_A'");
    // Reopening makes the connection reread the schema without T_A.
    reopen();
    raw(insertRows);
    // writable_schema was reset by reopening, so it is switched on again.
    raw("PRAGMA writable_schema = ON");
    raw(QStringLiteral("INSERT INTO sqlite_master VALUES ('index', 'T_A', 'T', %1, 'CREATE UNIQUE INDEX T_A ON T (A)')")
            .arg(root)
            .toUtf8());
    // The reopened connection loads the restored, now stale, index.
    reopen();
}

namespace {

// Guards the single callback slot against statements traced from connections on other threads.
std::mutex newConnectionMutex;
std::function<void(const QString &)> newConnectionSeen;

int traceNewConnection(unsigned, void *, void *, void *sql)
{
    const std::lock_guard<std::mutex> lock(newConnectionMutex);
    if (newConnectionSeen)
        newConnectionSeen(QString::fromUtf8(static_cast<const char *>(sql)));
    return 0;
}

int onNewConnection(sqlite3 *db, const char **, const void *)
{
    // Every connection opened while the auto extension is registered gets the tracer.
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &traceNewConnection, nullptr);
    return SQLITE_OK;
}

} // namespace

NewConnectionStatements::NewConnectionStatements(std::function<void(const QString &sql)> seen)
{
    const std::lock_guard<std::mutex> lock(newConnectionMutex);
    // There is one callback slot, so a second live instance throws.
    if (newConnectionSeen)
        throw std::logic_error("NewConnectionStatements: one at a time");
    newConnectionSeen = std::move(seen);
    // Only connections opened after this point are traced.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&onNewConnection));
}

NewConnectionStatements::~NewConnectionStatements()
{
    // Cancelled before the callback is cleared; connections opened earlier keep the tracer, which
    // then finds an empty callback and does nothing.
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&onNewConnection));
    const std::lock_guard<std::mutex> lock(newConnectionMutex);
    newConnectionSeen = nullptr;
}

} // namespace testing_support
