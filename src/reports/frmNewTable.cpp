#include "reports/frmNewTable.h"

#include <QKeyEvent>

#include "platform/ConvertError.h"
#include "reports/ReportDialogs.h"
#include "ui_frmNewTable.h"

TfrmNewTable::TfrmNewTable(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::frmNewTable>())
{
    ui->setupUi(this);
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    BitBtn1 = ui->BitBtn1;
    BitBtn2 = ui->BitBtn2;
    setObjectName(QStringLiteral("frmNewTable"));
    report_dialogs::makeFixedDialog(this, true);
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmNewTable::~TfrmNewTable() = default;

static int countOf(const QLineEdit *edit)
{
    bool ok = false;
    const int n = edit->text().toInt(&ok);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(edit->text()));
    return n;
}

int TfrmNewTable::LineCount() const { return countOf(Edit1); }
int TfrmNewTable::ColumnCount() const { return countOf(Edit2); }

bool TfrmNewTable::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == Edit1 || watched == Edit2) && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent *>(event)->text();
        // Keys that type no character (arrows, Delete) pass; of the typed
        // characters only digits, backspace and Enter do.
        if (!text.isEmpty()) {
            const QChar c = text.at(0);
            const bool allowed = text.size() == 1
                                 && ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('\b')
                                     || c == QLatin1Char('\r') || c == QLatin1Char('\n'));
            if (!allowed)
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
