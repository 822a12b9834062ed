/*
 * Builds the text access that a VelTextBinding uses for a plain QLineEdit and defines the two
 * bound button edits, whose behaviour lives in the VelBoundButtonEdit template.
 */
#include "framework/VelDBComboEdit.h"

VelTextBinding::Access lineEditAccess(QLineEdit *edit, VelTypedInput *input, std::function<void(bool)> readOnly)
{
    // Every accessor captures the raw edit pointer, so the access must not outlive the edit.
    return VelTextBinding::Access{
        edit,
        [edit] { return edit->text(); },
        [edit](const QString &t) { edit->setText(t); },
        [edit] { edit->selectAll(); },
        std::move(readOnly),
        [edit] { return edit->alignment(); },
        [edit](Qt::Alignment a) { edit->setAlignment(a); },
        input,
    };
}

TVelDBComboEdit::TVelDBComboEdit(QWidget *parent)
    : VelBoundButtonEdit(parent)
{
}

TVelDBComboEdit::~TVelDBComboEdit() = default;

TVelLDBComboEdit::TVelLDBComboEdit(QWidget *parent)
    : VelBoundButtonEdit(parent)
{
}

TVelLDBComboEdit::~TVelLDBComboEdit() = default;
