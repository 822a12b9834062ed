#include "framework/ErrorMsgForm.h"

#include "ui_ErrorMsgForm.h"

#include <QSaveFile>

#include "core/ExceptionHandler.h"
#include "platform/UserPrompts.h"

TErrorMsgForm::TErrorMsgForm(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::ErrorMsgForm>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    connectHandled(ui->Button_Save, &QPushButton::clicked, this, &TErrorMsgForm::Button_SaveClick);
    connectHandled(ui->Button_Close, &QPushButton::clicked, this, &TErrorMsgForm::Button_CloseClick);
}

TErrorMsgForm::~TErrorMsgForm() = default;

QPlainTextEdit *TErrorMsgForm::Memo1() const { return ui->Memo1; }

void TErrorMsgForm::addLine(const QString &line) { ui->Memo1->appendPlainText(line); }

QStringList TErrorMsgForm::lines() const
{
    const QString text = ui->Memo1->toPlainText();
    if (text.isEmpty())
        return {};
    return text.split(QLatin1Char('\n'));
}

int TErrorMsgForm::showModalIfAny()
{
    if (lines().isEmpty())
        return QDialog::Rejected;
    return UserPrompts::execDialog(this);
}

void TErrorMsgForm::Button_SaveClick()
{
    UserPrompts::FileRequest request;
    request.mode = UserPrompts::FileRequest::SaveFile;
    request.filter = QStringLiteral("txt (*.txt)");
    request.parent = this;
    const QString path = UserPrompts::chooseFile(request);
    if (path.isEmpty())
        return;

    QByteArray body;
    for (const QString &line : lines())
        body += line.toUtf8() + '\n';
    // Written to a temporary name and renamed into place, so that a failed save
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(body) != body.size() || !file.commit()) {
        UserPrompts::Message m;
        m.kind = UserPrompts::Kind::Error;
        m.title = QStringLiteral("错误信息");
        m.text = QStringLiteral("文件\"%1\"保存过程发生错误").arg(path);
        m.parent = this;
        UserPrompts::show(m);
    }
}

void TErrorMsgForm::Button_CloseClick() { close(); }
