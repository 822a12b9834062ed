#pragma once
// Shared test fixtures and helpers: a fresh database folder per test, a
// signed-in clerk on it, the started main window, a recorder that stands in
// for the user at message boxes, file dialogs and modal windows, a button
// press, and readable failure messages for Qt texts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <ostream>

#include "core/PasswordHash.h"
#include "platform/DataEngine.h"
#include "platform/UserPrompts.h"

class TMainForm;
struct sqlite3;

// Readable failure messages for Qt texts; in the global namespace, where
// argument-dependent lookup finds them for QString.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(", ").toStdString() << ']'; }

namespace testing_support {

// A literal of the (UTF-8) test source as a QString.
inline QString u8(const char *s) { return QString::fromUtf8(s); }

// A press of a button, as the event loop sees it: a refusal (SilentAbort)
// ends there unseen, as in the program; every other exception, a database
// error included, reaches the test and fails it.
void click(QAbstractButton *button);

// The top-level widgets, each held by a guarded pointer: closing or deleting
// one window (or handling events after it closed) frees the windows it owns,
// which are in the list as well, so a walk that closes or deletes skips the
// pointers that became null.
QList<QPointer<QWidget>> guardedTopLevels();

// The temporary root that the test main set up for configuration and data.
QString testRoot();

// The titles of the visible columns of `grid` that are narrower than their
// header needs to show the whole title (each with its width and the need).
QStringList clippedTitles(const QTableView &grid);

// The test main hashes passwords at the least cost, so that the many
// enrolments of the tests stay quick; programHashCost() is the cost the
// program itself started with, for the test that checks it.
void lowerPasswordHashCost();
PasswordHash::Cost programHashCost();

// Each test gets an empty database folder of its own; the alias
// "DodovaroZovi" points at it for the duration of the test.
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    QString dbFolder() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The clerk u01 (张三) signed in, the global state of the program reset, and
// the database of the test's folder open; closed again after the test.
class SignedInTest : public TempFolderTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    static Database &db() { return Database::instance(); }
};

// A function window as the subsystems build them: owned by the main window,
// freed on close, reporting the close to the window manager.
class FakeFunctionWindow : public QWidget
{
public:
    FakeFunctionWindow(QWidget *owner, const QString &name);

protected:
    void closeEvent(QCloseEvent *event) override;
};

// The program's main window on a database whose users and rights are the
// test's: the start-up signs in U1 (用户一) of the company 测试单位. The
// settings file is removed before and after; stop() closes the program and
// frees the fake function windows.
class MainWindowFixture : public TempFolderTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens the database of `folder` and leaves it with the seeded program
    // groups and programs, no users, no rights and the one company.
    static void prepareDatabase(const QString &folder);
    void start();
    void stop();

    TMainForm *main = nullptr;
};

// Records every message shown and answers from a queue (default: the default
// button, else Yes, else Ok). Restores the real handlers when destroyed.
class PromptRecorder
{
public:
    PromptRecorder();
    ~PromptRecorder();
    // Puts the recorder back in place of whatever replaced its handlers.
    void install();

    void answer(QMessageBox::StandardButton next) { m_answers.push_back(next); }
    void answerFile(const QString &path) { m_files.push_back(path); }
    // Drives the next modal dialog(s); without one, a dialog is rejected.
    void onDialog(std::function<int(QDialog *)> driver) { m_dialogs.push_back(std::move(driver)); }
    // Runs for every message as it is shown, before it is answered.
    void onMessage(std::function<void(const UserPrompts::Message &)> observer) { m_observer = std::move(observer); }

    const std::vector<UserPrompts::Message> &messages() const { return m_messages; }
    const std::vector<UserPrompts::FileRequest> &fileRequests() const { return m_fileRequests; }
    QStringList texts() const;
    QString lastText() const { return m_messages.empty() ? QString() : m_messages.back().text; }
    void clear() { m_messages.clear(); }

private:
    std::vector<UserPrompts::Message> m_messages;
    std::deque<QMessageBox::StandardButton> m_answers;
    std::deque<QString> m_files;
    std::vector<UserPrompts::FileRequest> m_fileRequests;
    std::deque<std::function<int(QDialog *)>> m_dialogs;
    std::function<void(const UserPrompts::Message &)> m_observer;
};

// Another program reading the register: a second SQLite connection to the
// file with a read transaction open, so that a commit of the program waits
// for it and, past the busy timeout, is refused ("database is locked").
// It also reads what the file holds, committed rows only.
class OtherReader
{
public:
    explicit OtherReader(const QString &databaseFile);
    ~OtherReader();
    OtherReader(const OtherReader &) = delete;
    OtherReader &operator=(const OtherReader &) = delete;

    void hold();    // begins a read transaction and reads
    void release(); // ends it
    // The first column of the first row of `sql` as the file holds it.
    QString value(const QString &sql);

private:
    sqlite3 *m_db = nullptr;
};

// Tells `seen` every statement that connections opened from now on run, on
// whatever thread runs them (a job's own connection among them), until it
// is destroyed. One at a time.
class NewConnectionStatements
{
public:
    explicit NewConnectionStatements(std::function<void(const QString &sql)> seen);
    ~NewConnectionStatements();
    NewConnectionStatements(const NewConnectionStatements &) = delete;
    NewConnectionStatements &operator=(const NewConnectionStatements &) = delete;
};

// What the database file `file` holds, whatever its header's counters say:
// its schema, then every row of every table in rowid order, one line each.
QStringList databaseContent(const QString &file);

// Every row of `sql` on `db` as "a|b|c", a null column as `nullText`.
QStringList statementRows(Database &db, const QString &sql, const QString &nullText = QString());

// Table T made by `createTable`, with a unique index T_A on A that has lost
// its entries while the table holds the rows of `insertRows`, A repeated: the
// damage a rebuild repairs and re-indexing refuses. `db` is closed and opened
// again on `folder` (the schema read afresh).
void damageUniqueIndex(Database &db, const QString &folder, const char *createTable, const char *insertRows);

} // namespace testing_support
