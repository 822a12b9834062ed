/*
 * Names controls in two stages. First, nameInputControls() maps every label that has a buddy to
 * its caption. Then each unnamed input control tries, in order, its buddy label, its form-layout
 * label, a neighbouring label, its placeholder text and finally its tool tip. The line edits
 * inside combo boxes and spin boxes are skipped at first and take their owner's name in a last
 * pass. install() puts an application-wide event filter in place that runs this naming whenever a
 * window is shown.
 */
#include "platform/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QPointer>
#include <QRegularExpression>

#include <climits>
#include <map>

namespace AccessibleNames {

QString captionName(const QString &caption)
{
    QString name = caption;
    // Example: "名称(&N)：" becomes "名称：" here, and the colon is dropped below.
    name.remove(QRegularExpression(QStringLiteral("\\(&.\\)"))); // "文件(&F)"
    name.remove(QLatin1Char('&'));
    name = name.trimmed();
    // Repeated ASCII and full-width colons all go, and the text is trimmed again so that "Name :"
    // ends as "Name".
    while (name.endsWith(QLatin1Char(':')) || name.endsWith(QChar(0xFF1A)))
        name.chop(1);
    return name.trimmed();
}

static bool isInputControl(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w)
        || qobject_cast<const QAbstractSpinBox *>(w);
}

// The line edit inside a spin box or combo box is named after its owner.
static QWidget *innerOwner(QWidget *w)
{
    QWidget *parent = w->parentWidget();
    if (qobject_cast<QLineEdit *>(w) && parent
        && (qobject_cast<QComboBox *>(parent) || qobject_cast<QAbstractSpinBox *>(parent)))
        return parent;
    return nullptr;
}

static QString labelCaption(const QLabel *label)
{
    // Rich-text captions go through an HTML fragment so that no markup ends up in the name.
    if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
        return captionName(QTextDocumentFragment::fromHtml(label->text()).toPlainText());
    return captionName(label->text());
}

// The label standing just left of `w` on its line, else the one just above
// it over its left edge; both in the same parent.
static const QLabel *neighbourLabel(const QWidget *w)
{
    const QWidget *parent = w->parentWidget();
    if (!parent)
        return nullptr;
    // Geometries are in parent coordinates, which is why only labels of the same parent are
    // compared.
    const QRect g = w->geometry();
    const QLabel *left = nullptr;
    const QLabel *above = nullptr;
    int leftGap = INT_MAX;
    int aboveGap = INT_MAX;
    for (QObject *o : parent->children()) {
        const auto *label = qobject_cast<const QLabel *>(o);
        if (!label || label->isHidden() || labelCaption(label).isEmpty())
            continue;
        const QRect l = label->geometry();
        // On the same line means the two overlap vertically and their centres lie within half the
        // taller height plus 2 px. For a 20 px control and a 16 px label, that is 12 px.
        const bool sameLine = l.top() < g.bottom() && l.bottom() > g.top()
            && std::abs(l.center().y() - g.center().y()) <= std::max(g.height(), l.height()) / 2 + 2;
        // The label's right edge may reach 4 px into the control; the nearest such label less than
        // 200 px away wins.
        if (sameLine && l.right() <= g.left() + 4) {
            const int gap = g.left() - l.right();
            if (gap < leftGap && gap < 200) {
                leftGap = gap;
                left = label;
            }
        } else if (l.bottom() <= g.top() + 2 && l.left() < g.right() && l.right() > g.left() - 8) {
            const int gap = g.top() - l.bottom();
            if (gap < aboveGap && gap < 40) {
                aboveGap = gap;
                above = label;
            }
        }
    }
    // A label on the left wins over one above, even when the one above is closer.
    return left ? left : above;
}

void nameInputControls(QWidget *window)
{
    if (!window)
        return;
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    // The buddy map is built in a full pass first, because a label can come after its buddy in the
    // child list.
    std::map<const QWidget *, QString> buddies;
    for (QWidget *w : widgets)
        if (auto *label = qobject_cast<QLabel *>(w); label && label->buddy())
            buddies.emplace(label->buddy(), labelCaption(label));

    for (QWidget *w : widgets) {
        // Names already set are kept, so a window shown again keeps the names it was given.
        if (!isInputControl(w) || !w->accessibleName().isEmpty())
            continue;
        // Inner line edits are left for the last pass, after their owner has a name.
        if (innerOwner(w))
            continue;
        QString name;
        if (auto it = buddies.find(w); it != buddies.end())
            name = it->second;
        // This only applies when the parent's layout is a QFormLayout that has a label for this
        // field.
        if (name.isEmpty())
            if (auto *form = w->parentWidget() ? qobject_cast<QFormLayout *>(w->parentWidget()->layout()) : nullptr)
                if (auto *label = qobject_cast<QLabel *>(form->labelForField(w)))
                    name = labelCaption(label);
        if (name.isEmpty())
            if (const QLabel *label = neighbourLabel(w))
                name = labelCaption(label);
        if (name.isEmpty()) {
            if (auto *edit = qobject_cast<QLineEdit *>(w))
                name = edit->placeholderText();
            else if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
                name = combo->lineEdit()->placeholderText();
        }
        if (name.isEmpty())
            name = captionName(w->toolTip());
        if (!name.isEmpty())
            w->setAccessibleName(name);
    }
    // This pass runs after all owners are handled; if an owner found no name, its line edit gets
    // the same empty name.
    for (QWidget *w : widgets)
        if (QWidget *owner = innerOwner(w); owner && w->accessibleName().isEmpty())
            w->setAccessibleName(owner->accessibleName());
}

namespace {
class ShowWatcher : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every widget's Show event arrives here, but only top-level windows are scanned.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow())
                nameInputControls(w);
        }
        // Returning false lets the event go on to the widget.
        return false;
    }
};
} // namespace

void install()
{
    // The QPointer becomes null if the watcher is deleted, so a later call can install a new one;
    // nothing is installed before the application object exists.
    static QPointer<QObject> watcher;
    if (watcher || !qApp)
        return;
    watcher = new ShowWatcher(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace AccessibleNames
