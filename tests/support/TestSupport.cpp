#include "TestSupport.h"

#include "platform/AliasConfig.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>

namespace testing_support {

QString testRoot() { return qEnvironmentVariable("VEL_TEST_ROOT"); }

void TempFolderTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(AliasConfig::setAlias(AliasConfig::DefaultAlias, m_dir.path()));
}

void TempFolderTest::TearDown()
{
    QFile::remove(AliasConfig::filePath());
}

PromptRecorder::PromptRecorder()
{
    UserPrompts::setMessageHandler([this](const UserPrompts::Message &m) {
        m_messages.push_back(m);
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
    UserPrompts::setFileHandler([this](const UserPrompts::FileRequest &r) {
        m_fileRequests.push_back(r);
        if (m_files.empty())
            return QString();
        QString f = m_files.front();
        m_files.pop_front();
        return f;
    });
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

} // namespace testing_support
