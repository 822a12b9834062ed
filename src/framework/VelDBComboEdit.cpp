#include "framework/VelDBComboEdit.h"

namespace {

VelTextBinding::Access lineAccess(QLineEdit *edit, VelTypedInput *input, std::function<void(bool)> readOnly)
{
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

} // namespace

// ---- TVelDBComboEdit ----

TVelDBComboEdit::TVelDBComboEdit(QWidget *parent)
    : TVelCustomComboEdit(parent)
    , m_binding(m_link, lineAccess(this, this, [this](bool) { applyTextReadOnly(); }))
{
    connect(this, &QLineEdit::textChanged, this, [this] { m_binding.textChanged(); });
}

TVelDBComboEdit::~TVelDBComboEdit() = default;

void TVelDBComboEdit::setReadOnly(bool on)
{
    m_link.setReadOnly(on);
    applyTextReadOnly();
}

void TVelDBComboEdit::enterControl()
{
    TVelCustomComboEdit::enterControl();
    m_binding.enter();
}

void TVelDBComboEdit::exitControl()
{
    if (!m_binding.leave()) {
        m_entered = true; // the focus comes back to correct the value
        return;
    }
    exitColor();
}

bool TVelDBComboEdit::handleSpecialKey(QKeyEvent *event)
{
    if (TVelCustomComboEdit::handleSpecialKey(event))
        return true;
    m_binding.editKey(event);
    return false;
}

void TVelDBComboEdit::showEvent(QShowEvent *event)
{
    TVelCustomComboEdit::showEvent(event);
    bindOnShow();
}

// ---- TVelLDBComboEdit ----

TVelLDBComboEdit::TVelLDBComboEdit(QWidget *parent)
    : TVelLCustomComboEdit(parent)
    , m_binding(m_link, lineAccess(this, this, [this](bool) { applyTextReadOnly(); }))
{
    connect(this, &QLineEdit::textChanged, this, [this] { m_binding.textChanged(); });
}

TVelLDBComboEdit::~TVelLDBComboEdit() = default;

void TVelLDBComboEdit::setReadOnly(bool on)
{
    m_link.setReadOnly(on);
    applyTextReadOnly();
}

void TVelLDBComboEdit::enterControl()
{
    TVelLCustomComboEdit::enterControl();
    m_binding.enter();
}

void TVelLDBComboEdit::exitControl()
{
    if (!m_binding.leave()) {
        m_entered = true;
        return;
    }
    exitColor();
}

bool TVelLDBComboEdit::handleSpecialKey(QKeyEvent *event)
{
    m_binding.editKey(event);
    return false;
}

void TVelLDBComboEdit::showEvent(QShowEvent *event)
{
    TVelLCustomComboEdit::showEvent(event);
    bindOnShow();
}
