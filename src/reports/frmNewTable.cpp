/*
 * Asks for the line and column counts of a new table. The constructor makes the dialog its own
 * event filter on both edits. The filter selects an edit's text when it gains focus and swallows
 * typed characters other than digits, backspace and Enter. LineCount and ColumnCount parse the
 * edits' current text when called, and throw instead of returning a value when it is not an
 * integer.
 */
#include "reports/frmNewTable.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QTimer>

#include "core/ExceptionHandler.h"
#include "platform/ConvertError.h"
#include "reports/ReportDialogs.h"
#include "ui_frmNewTable.h"

TfrmNewTable::TfrmNewTable(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::frmNewTable>())
{
    ui->setupUi(this);
    // The public pointers alias widgets that ui owns, so they are valid only after setupUi and for
    // as long as the dialog lives.
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;
    setObjectName(QStringLiteral("frmNewTable"));
    report_dialogs::makeFixedDialog(this, true);
    // Without these filters, eventFilter never sees the edits' focus and key events.
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    Edit1->setAccessibleName(QStringLiteral("行"));
    Edit2->setAccessibleName(QStringLiteral("列"));
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    Edit1->setFocus();
    Edit1->selectAll();
    connectHandled(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connectHandled(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmNewTable::~TfrmNewTable() = default;

static int countOf(const QLineEdit *edit)
{
    bool ok = false;
    // toInt fails on "", on "12a" and on digit strings beyond int range such as "99999999999", so
    // digit-only typing still reaches the throw.
    const int n = edit->text().toInt(&ok);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(edit->text()));
    return n;
}

int TfrmNewTable::LineCount() const { return countOf(Edit1); }
int TfrmNewTable::ColumnCount() const { return countOf(Edit2); }

bool TfrmNewTable::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if ((edit == Edit1 || edit == Edit2) && event->type() == QEvent::FocusIn) {
        // A count is typed over, not appended to: entering a field selects it
        // (after the click that brought the focus has placed the cursor).
        QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
    }
    if ((edit == Edit1 || edit == Edit2) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Keys that type no character (arrows, Delete), Tab and the editing
        // shortcuts pass; of the typed characters only digits, backspace and
        // Enter do.
        const bool moves = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        const bool shortcut = key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy)
                              || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo)
                              || key->matches(QKeySequence::Redo);
        if (!text.isEmpty() && !moves && !shortcut) {
            const QChar c = text.at(0);
            // The text must be exactly one character, so input that arrives as several characters
            // at once is refused whole.
            const bool allowed = text.size() == 1
                                 && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('\b')
                                     || c == QLatin1Char('\r') || c == QLatin1Char('\n'));
            if (!allowed)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
