#include "import/EditIntoArchivesForm.h"

#include <QPushButton>

#include "core/VelQuery.h"
#include "framework/VelDataSource.h"
#include "import/StagingVerification.h"

TEditIntoArchivesForm::TEditIntoArchivesForm(QWidget *owner) : TEditArchivesForm(owner)
{
    setObjectName(QStringLiteral("EditIntoArchivesForm"));
    // The rules are the staging window's: an edit here must not keep
    // verification from renumbering a taken archive number.
    SetsRenumbering = false;
    Button_Copy->hide();
    button_Ok->setText(QStringLiteral("审核[F3]"));
    button_Ok->show();
}

TEditIntoArchivesForm::~TEditIntoArchivesForm()
{
    releaseFocusControl();
}

void TEditIntoArchivesForm::FormCreate()
{
    TEditArchivesForm::FormCreate();
    auto own = DS->OnStateChange;
    DS->OnStateChange = [this, own](DataSource &source) {
        if (own)
            own(source);
        followVerifyRight();
    };
}

void TEditIntoArchivesForm::ApplyScopeSuffix(const QString &)
{
}

void TEditIntoArchivesForm::FormShow()
{
    TEditArchivesForm::FormShow();
    followVerifyRight();
}

void TEditIntoArchivesForm::FormDestroy()
{
    releaseFocusControl();
    TEditArchivesForm::FormDestroy();
}

void TEditIntoArchivesForm::followVerifyRight()
{
    // Like adding, verifying is for a record that is not being edited.
    button_Ok->setEnabled(Button_add->isEnabled() && CanVerify);
}

void TEditIntoArchivesForm::releaseFocusControl()
{
    // The rules outlive this window: a later failed check must not reach for
    // one of its controls.
    if (!CheckRules)
        return;
    for (TCheckData &rule : *CheckRules)
        if (auto *control = qobject_cast<QWidget *>(rule.FocusControl.data()); control && control->window() == this)
            rule.FocusControl = nullptr;
}

void TEditIntoArchivesForm::button_OkClick()
{
    if (!EditDataSet || !ArchiveQuery || !button_Ok->isEnabled())
        return;
    StagingVerification::VerifyStagedRecord(TypeId, *EditDataSet, *ArchiveQuery, CheckRules);
}
