#include "app/DeleteDataForm.h"

#include "ui_DeleteDataForm.h"
#include "ui_YearForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <exception>

#include "core/DataModule.h"
#include "app/DeleteArchivesForm.h"
#include "core/ExceptionHandler.h"
#include "core/GlobalVarUnit.h"
#include "core/AttachmentStore.h"
#include "core/ObsoleteData.h"
#include "core/VelFun.h"
#include "core/VelPackTable.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelThread.h"
#include "framework/VelChild.h"
#include "framework/VelEdit.h"
#include "platform/BesideEvents.h"
#include "platform/DataEngine.h"
#include "platform/JobEvents.h"
#include "platform/OwnedDialog.h"
#include "platform/ScopeGuards.h"
#include "platform/UserPrompts.h"

TDeleteDataForm *DeleteDataForm = nullptr;

namespace {

const QString successText = QStringLiteral("数据成功删除");
const QString failureText = QStringLiteral("数据删除过程发生错误");

// The deletion done, and the packing's failure after it when it failed.
QString deletedText(const QString &packing)
{
    return packing.isEmpty() ? successText : successText + QStringLiteral("\r\n") + packing;
}

Database &mainDatabase() { return DatabaseByName(QLatin1String(MainDatabaseName)); }

// Runs a deletion on a connection of its own to the register, on a thread of
// its own, while the window thread goes on serving its events (repaints, the
// busy window, timers; keyboard and mouse input to the windows open before
// the job is dropped): a large deletion, or
// one that waits on another program's lock, would hold the window for
// seconds. Its one transaction is the job connection's, so nothing a window
// does meanwhile lands inside it; what it raises is raised here.
template <typename Deletion>
void deleteBesideEvents(Deletion &&deletion)
{
    Database job;
    job.open(mainDatabase().folder());
    BesideEvents::run([&] { deletion(job); });
}

} // namespace

// ---- TYearForm ------------------------------------------------------------------------------

TYearForm::TYearForm(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::YearForm>())
{
    ui->setupUi(this);
    YearEdit = ui->YearEdit;
    Button_ok = ui->Button_ok;
    Button_Close = ui->Button_Close;
    YearEdit->setEditType(VelEditTypes::etInteger);
    YearEdit->setMaxLength(4);
    YearEdit->setColor(EditColor);
    YearEdit->setColorOnFocus(FocusColor);
    YearEdit->installEventFilter(this);
    connectHandled(Button_ok, &QPushButton::clicked, this, &TYearForm::Button_okClick);
    connectHandled(Button_Close, &QPushButton::clicked, this, &TYearForm::Button_CloseClick);
}

TYearForm::~TYearForm() = default;

int TYearForm::Year() const { return YearEdit->text().trimmed().toInt(); }

void TYearForm::Button_okClick()
{
    const QString year = YearEdit->text().trimmed();
    if (year.isEmpty()) {
        ShowWarning(QStringLiteral("必须输入删除数据的年份"));
        YearEdit->setFocus();
        return;
    }
    bool digits = year.size() == 4;
    for (QChar c : year)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digits) {
        ShowWarning(QStringLiteral("错误的年份,正确的年份如2000年是:\"2000\""));
        YearEdit->setFocus();
        return;
    }
    accept();
}

void TYearForm::Button_CloseClick() { reject(); }

void TYearForm::keyPressEvent(QKeyEvent *event)
{
    // Esc leaves without deleting: it closes as "关闭" does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Button_Close->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TYearForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == YearEdit && KeyboardFocus::isEnterPress(event)) {
        focusNextChild();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- TDeleteDataForm --------------------------------------------------------------------------

TDeleteDataForm::TDeleteDataForm(QWidget *owner)
    : TVelBaseForm(owner), ui(std::make_unique<Ui::DeleteDataForm>())
{
    setupClientUi(*ui);
    RadioGroup1 = ui->RadioGroup1;
    Button_ok = ui->Button_ok;
    Button_Close = ui->Button_Close;
    m_items = {ui->RadioItem0, ui->RadioItem1, ui->RadioItem2};
    VelThread = new TVelThread(this);
    VelThread->Caption = QStringLiteral("正在处理数据.....");
    VelThread->Kind = crDelete;
    VelPackTable = new TVelPackTable(this);
    connectHandled(Button_ok, &QPushButton::clicked, this, &TDeleteDataForm::Button_okClick);
    connectHandled(Button_Close, &QPushButton::clicked, this, &TDeleteDataForm::Button_CloseClick);
}

TDeleteDataForm::~TDeleteDataForm()
{
    if (DeleteDataForm == this)
        DeleteDataForm = nullptr;
}

int TDeleteDataForm::ItemIndex() const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i]->isChecked())
            return i;
    return -1;
}

void TDeleteDataForm::SetItemIndex(int index)
{
    if (index >= 0 && index < m_items.size())
        m_items[index]->setChecked(true);
}

void TDeleteDataForm::FormCreate()
{
    TVelBaseForm::FormCreate();
    ComposeName = QStringLiteral("系统管理");
    ProgramName = QStringLiteral("过时数据删除");
    if (DM)
        VelPackTable->DataBase = DM->MainDatabase;
}

void TDeleteDataForm::FormShow()
{
    TVelBaseForm::FormShow();
    Rights = VelChild->GetRights(ComposeName, ProgramName, CurrentUserID);
    RadioGroup1->setEnabled(Rights.Add);
    if (DM) {
        DM->MainDatabase->CloseDataSets();
        DM->MainDatabase->KeepConnection = true;
    }
}

void TDeleteDataForm::FormDestroy()
{
    TVelBaseForm::FormDestroy();
    if (DM)
        DM->MainDatabase->KeepConnection = false;
    delete YearForm;
    YearForm = nullptr;
}

void TDeleteDataForm::keyPressEvent(QKeyEvent *event)
{
    // Esc leaves without deleting: it closes as "关闭" does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Button_Close->click();
        return;
    }
    TVelBaseForm::keyPressEvent(event);
}

void TDeleteDataForm::Button_okClick()
{
    const int item = ItemIndex();
    if (item < 0 || !RadioGroup1->isEnabled()) {
        ShowWarning(QStringLiteral("必须选择删除选项"));
        return;
    }
    VelThread->Caption = QStringLiteral("正在删除数据.....");
    switch (item) {
    case 0:
        DeleteLendings();
        break;
    case 1:
        DeleteByCondition();
        break;
    default:
        DeleteAll();
        break;
    }
}

void TDeleteDataForm::Button_CloseClick() { close(); }

void TDeleteDataForm::DeleteLendings()
{
    if (!YearForm)
        YearForm = new TYearForm(this);
    YearForm->raise();
    if (UserPrompts::execDialog(YearForm) != QDialog::Accepted)
        return;
    if (!WarnBeforeGoingOn(nullptr, QStringLiteral("如果借出的档案未归还，该档案借阅纪录就不能删除")))
        return;
    QString packing;
    try {
        BusyWhile busy(VelThread);
        const int year = YearForm->Year();
        deleteBesideEvents([year](Database &job) { ObsoleteData::DeleteReturnedLendings(job, year); });
        packing = packAfterDeletion();
    } catch (const std::exception &e) {
        ShowError(withRefusalCause(failureText, e));
        return;
    }
    ShowWarning(deletedText(packing));
}

void TDeleteDataForm::DeleteByCondition()
{
    QString condition;
    {
        UserPrompts::OwnedDialog list(TVelAppPopForm::Create<TDeleteArchivesForm>(this));
        const int result = list.exec();
        condition = list->Condition;
        if (result != QDialog::Accepted)
            return;
    }
    try {
        {
            BusyWhile busy(VelThread);
            const QString attachments = AttachmentStore::Folder();
            deleteBesideEvents([&](Database &job) { ObsoleteData::DeleteArchives(job, condition, attachments); });
        }
        ShowOwnedWarning(nullptr, successText);
    } catch (const std::exception &e) {
        ShowOwnedError(nullptr, withRefusalCause(failureText, e));
    }
}

void TDeleteDataForm::DeleteAll()
{
    if (!AskYesNoDefaultNo(QStringLiteral("删除全部档案资料(包括档案电子文档资料、档案借阅资料)")))
        return;
    QString packing;
    try {
        BusyWhile busy(VelThread);
        const QString attachments = AttachmentStore::Folder();
        deleteBesideEvents([&](Database &job) { ObsoleteData::DeleteAllArchives(job, attachments); });
        packing = packAfterDeletion();
    } catch (const std::exception &e) {
        ShowOwnedError(nullptr, withRefusalCause(failureText, e));
        return;
    }
    ShowOwnedWarning(nullptr, deletedText(packing));
}

QString TDeleteDataForm::packAfterDeletion()
{
    // The deletion is committed: a packing that fails after it (another
    // program reading the register, a full disk) takes nothing back, and is
    // told beside the deletion, with its cause.
    return VelPackTable->DataBase ? VelPackTable->TryPackTables() : QString();
}

void ShowDeleteDataForm(QWidget *owner)
{
    // The deletion is a job from its window to its last message: the year,
    // the list of records, the questions, the deletion and what it tells. No
    // command starts inside it, whatever delivers the command.
    const JobEvents::Running job;
    // Owned by the main window, where the keyboard goes back when it closes.
    UserPrompts::OwnedDialog form(DeleteDataForm = TVelBaseForm::Create<TDeleteDataForm>(owner));
    form.exec();
}
