/*
 * Runs the modal pickers that find dialogs use to fill a value and its condition id, both passed
 * by reference. SelectArchiveType and PickLendStatus read a choice from a dialog. PickCodeValue
 * builds a LIKE query over a code table and lets the user choose a row. ShowPicture shows an image
 * viewer and gives the keyboard back to the asking window afterwards. The pickers that take a
 * value and an id leave both untouched when the user cancels.
 */
#include "framework/ArchivePickers.h"

#include <QDialog>
#include <QPointer>

#include "core/GlobalVarUnit.h"
#include "core/VelFun.h"
#include "framework/FindStatusForm.h"
#include "framework/SelectArchivesTypeForm.h"
#include "framework/SelectForm.h"
#include "framework/ShowPictureForm.h"
#include "framework/VelEdit.h"
#include "framework/VelNDBGrid.h"
#include "framework/WindowRoutines.h"
#include "platform/Field.h"
#include "platform/ScopeGuards.h"
#include "platform/SqlQuery.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"

bool SelectArchiveType(TSelectArchivesTypeForm *form, QString &value, QString &id, const QString &alias)
{
    // A null form counts as cancelled: the result is true and value and id are untouched.
    if (!form)
        return true;
    ForceForeground(form);
    if (UserPrompts::execDialog(form) != QDialog::Accepted)
        return true;
    // id comes from the dialog's TypeId and the alias, and value from its TypeName.
    id = BuildTypeIdCondition(form->TypeId, alias);
    value = form->TypeName;
    return false;
}

void PickCodeValue(const QString &column, QString &value, QString &id, const QString &caption)
{
    // Only the known columns name a table, so no outside text reaches the
    // statement except the quoted pattern.
    if (!IsCodeTableColumn(column))
        return;
    // For example, column TEXT_FIELD3 with the typed text ab queries VEL_TEXT_FIELD3_TABLE for the
    // rows whose TEXT_FIELD3 contains ab, sorted by that column.
    const QString table = QStringLiteral("VEL_") + column + QStringLiteral("_TABLE");
    const QString sql = QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table
                        + QStringLiteral(" WHERE  ") + column + QStringLiteral("  LIKE ")
                        + quoteSql(QLatin1Char('%') + value + QLatin1Char('%')) + QStringLiteral(" ORDER BY ")
                        + column;

    UserPrompts::OwnedDialog form(new TSelectForm());
    form->DBGrid->setColor(EditColor);
    SqlQuery &query = *form->Query_Select;
    query.setDatabaseName(QLatin1String(MainDatabaseName));
    query.SQL().setText(sql);
    query.Open();
    // The single selected column takes caption as its grid heading.
    if (query.FieldCount() > 0)
        query.Fields(0)->setDisplayLabel(caption);
    // With no match, the warning is shown and value and id keep their values.
    if (query.IsEmpty()) {
        ShowWarning(QStringLiteral("不能找到符合查找条件的") + caption);
        return;
    }
    ForceForeground(form.get());
    if (form.exec() == QDialog::Accepted) {
        // id becomes "0" and value takes the first column of the row the query stands on.
        id = QStringLiteral("0");
        value = query.Fields(0)->AsString();
    }
}

void ShowPicture(const QString &caption, const QString &file, const QString &name, QWidget *owner)
{
    // over is the viewer's parent and the owner of its messages, as promptOwner resolves it from
    // owner.
    QWidget *over = UserPrompts::promptOwner(owner);
    // The window that asked gets the keyboard back however the viewer ends.
    const auto giveBack = onScopeExit([window = QPointer<QWidget>(over)] {
        if (window && window->isVisible()) {
            window->raise();
            window->activateWindow();
        }
    });
    UserPrompts::OwnedDialog form(new TShowPictureForm(over));
    form->setWindowTitle(caption);
    if (!form->LoadPicture(file, name)) {
        ShowOwnedWarning(over, QStringLiteral("图片文件打开错误"));
        return;
    }
    ForceForeground(form.get());
    form.exec();
}

void PickLendStatus(QString &value, QString &id, const QString &alias)
{
    UserPrompts::OwnedDialog form(new TFindStatusForm());
    ForceForeground(form.get());
    if (form.exec() != QDialog::Accepted)
        return;
    const QString chosen = form->VelComboBox1->currentText();
    // For example, alias A gives A.RETURN_DATE, and an empty alias gives RETURN_DATE on its own.
    const QString column = alias.isEmpty() ? QStringLiteral("RETURN_DATE") : alias + QStringLiteral(".RETURN_DATE");
    if (chosen == QStringLiteral("未归还"))
        id = QStringLiteral(" (") + column + QStringLiteral(" IS NULL)@");
    else if (chosen == QStringLiteral("已归还"))
        id = QStringLiteral(" (NOT(") + column + QStringLiteral(" IS NULL))@");
    else
        return;
    value = chosen;
}
