#pragma once
// Shared test fixtures: a fresh database folder per test, and a recorder that
// stands in for the user at message boxes, file dialogs and modal windows.
#include <gtest/gtest.h>

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QTableView>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>

#include "platform/UserPrompts.h"

namespace testing_support {

// The temporary root that the test main set up for configuration and data.
QString testRoot();

// The titles of the visible columns of `grid` that are narrower than their
// header needs to show the whole title (each with its width and the need).
QStringList clippedTitles(const QTableView &grid);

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

// Records every message shown and answers from a queue (default: the default
// button, else Yes, else Ok). Restores the real handlers when destroyed.
class PromptRecorder
{
public:
    PromptRecorder();
    ~PromptRecorder();

    void answer(QMessageBox::StandardButton next) { m_answers.push_back(next); }
    void answerFile(const QString &path) { m_files.push_back(path); }
    // Drives the next modal dialog(s); without one, a dialog is rejected.
    void onDialog(std::function<int(QDialog *)> driver) { m_dialogs.push_back(std::move(driver)); }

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
};

} // namespace testing_support
