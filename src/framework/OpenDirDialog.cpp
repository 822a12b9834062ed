/*
 * Wraps a folder window that it owns: Execute captions it, sets its font and shows it modally, and
 * GetDirectory then reads its edit.
 */
#include "framework/OpenDirDialog.h"

#include <QLineEdit>

#include "framework/DirOpenForm.h"
#include "framework/FindSimpleFormDialog.h"
#include "platform/UserPrompts.h"

TOpenDirDialog::TOpenDirDialog(QObject *parent)
    : QObject(parent), m_form(std::make_unique<TDirOpenForm>())
{
    setObjectName(QStringLiteral("OpenDirDialog"));
}

TOpenDirDialog::~TOpenDirDialog() = default;

bool TOpenDirDialog::Execute()
{
    m_form->setWindowTitle(DialogType == Open ? QStringLiteral("选择要保存的目录")
                                              : QStringLiteral("选择要存放的目录"));
    m_form->setFont(TFindSimpleFormDialog::LanguageFont(Language));
    return UserPrompts::execDialog(m_form.get()) == QDialog::Accepted;
}

QString TOpenDirDialog::GetDirectory() const
{
    QString dir = m_form->Edit1->text().trimmed();
    // "  /data/x  " gives "/data/x/", and an empty edit stays empty instead of becoming "/".
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}
