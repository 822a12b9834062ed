/*
 * Shows the date window, set from a field's text or else from a default, and returns the picked
 * date as text, or "" on cancel.
 */
#include "framework/PickDate.h"
#include "core/VelFun.h"
#include "framework/DateForm.h"
#include "framework/WindowRoutines.h"
#include "platform/DataSetErrors.h"
#include "platform/OwnedDialog.h"
#include "platform/UserPrompts.h"


QString PickDate(const QString &fieldText, const QString &defaultText, QWidget *owner)
{
    UserPrompts::OwnedDialog form(new TDateForm(owner));
    QString text = fieldText;
    const int colon = text.indexOf(':');
    // With the colon at index 13, left(11) drops the two hour digits and the space before them.
    if (colon >= 0)
        text = text.left(qMax(0, colon - 2)).trimmed(); // drop " hh:" and what follows
    if (!text.isEmpty()) {
        const QDate d = StrToDate(text);
        if (d.isValid())
            form->SetDate(d);
    } else {
        // This runs only for an empty field, because a field that does not parse keeps the
        // window's own date.
        const QDate d = StrToDate(defaultText);
        if (!d.isValid())
            throw ConversionError("'" + defaultText + "' is not a valid date");
        form->SetDate(d);
    }
    ForceForeground(form.get());
    if (form.exec() != QDialog::Accepted)
        return QString();
    return DateToStr(form->Date());
}
