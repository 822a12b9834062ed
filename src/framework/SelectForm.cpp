#include "framework/SelectForm.h"

#include "ui_SelectForm.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "core/ExceptionHandler.h"
#include "core/VelFun.h"
#include "framework/DialogSupport.h"
#include "framework/KeyboardFocus.h"
#include "framework/VelNDBGrid.h"
#include "platform/DataSetTableModel.h"
#include "platform/DataSource.h"
#include "platform/Field.h"
#include "platform/SqlQuery.h"

namespace {

// The grid the columns are fitted to, in characters.
constexpr int kGridChars = 102;

} // namespace

TSelectForm::TSelectForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::SelectForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("SelectForm"));
    DBGrid = ui->DBGrid;
    Button_OK = ui->Button_OK;
    Button_Cancel = ui->Button_Cancel;

    Query_Select = new SqlQuery(this);
    Query_Select->setObjectName(QStringLiteral("Query_Select"));
    Source_Select = new DataSource(Query_Select, this);
    Source_Select->setObjectName(QStringLiteral("Source_Select"));
    DBGrid->setDataSource(Source_Select);
    DBGrid->setForce100Rows(true);

    connectHandled(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connectHandled(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Enter chooses the row from any control, 关闭 included (FormKeyDown).
    KeyboardFocus::setWindowGivesEnter(this);
    // The form sees every key before the control that has the focus.
    const auto children = findChildren<QWidget *>();
    for (QWidget *w : children)
        w->installEventFilter(this);
}

TSelectForm::~TSelectForm()
{
    // The grid lets go of the query before the query closes and goes.
    DBGrid->setDataSource(nullptr);
    delete Source_Select;
    Query_Select->Close();
    delete Query_Select;
}

std::vector<int> TSelectForm::FitColumnWidths(const std::vector<int> &widths)
{
    std::vector<int> out = widths;
    const qint64 n = qint64(out.size());
    if (n == 0)
        return out;
    qint64 sum = 0;
    for (int w : out)
        sum += w;
    if (sum < kGridChars) {
        // d = round((102 - sum) / n - 1)
        const int d = roundHalfEven(kGridChars - sum - n, n);
        for (int &w : out)
            w += d;
    } else {
        // d = round((sum - 102) / n - 1); the widest columns give up most.
        const qint64 d = roundHalfEven(sum - kGridChars - n, n);
        for (int &w : out) {
            if (w > 10 * d)
                w -= int(4 * d);
            else if (w > 8 * d)
                w -= int(3 * d);
            else if (w > 6 * d)
                w -= int(2 * d);
            else if (w > 3 * d)
                w -= int(d);
        }
    }
    // Many columns of a narrow list can make d negative: a column keeps at
    // least one character instead of vanishing.
    for (int &w : out)
        if (w < 1)
            w = 1;
    return out;
}

void TSelectForm::FitColumns()
{
    std::vector<int> widths;
    const int count = Query_Select->FieldCount();
    widths.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        widths.push_back(Query_Select->Fields(i)->DisplayWidth());
    const std::vector<int> fitted = FitColumnWidths(widths);
    for (int i = 0; i < count; ++i)
        Query_Select->Fields(i)->setDisplayWidth(fitted[std::size_t(i)]);
    SizeGridColumns();
}

DataSetTableModel *TSelectForm::gridModel() const { return DBGrid->tableModel(); }

void TSelectForm::SizeGridColumns()
{
    for (int c = 0; c < DBGrid->ColumnCount(); ++c)
        if (const Field *f = DBGrid->ColumnField(c))
            DBGrid->setColumnWidth(c, DBGrid->DefaultColumnWidth(f));
}

void TSelectForm::FormShow()
{
    DialogSupport::centreOnScreen(this);
    FitColumns();
    DBGrid->setFocus();
}

bool TSelectForm::FormKeyDown(int key)
{
    switch (key) {
    case Qt::Key_F3:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Button_OK->click();
        return true;
    case Qt::Key_F12:
        Button_Cancel->click();
        return true;
    default:
        return false;
    }
}

void TSelectForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TSelectForm::keyPressEvent(QKeyEvent *event)
{
    if (!FormKeyDown(event->key()))
        QDialog::keyPressEvent(event);
}

bool TSelectForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent *>(event)->key()))
        return true;
    if (event->type() == QEvent::MouseButtonDblClick && watched == DBGrid->viewport()
        && Query_Select->Active() && !Query_Select->IsEmpty()) {
        // The row under the mouse is the one chosen, as the first click of
        // the double click made it current.
        const QModelIndex at = DBGrid->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        if (at.isValid() && at.row() < Query_Select->RecordCount())
            gridModel()->setCurrentRow(at.row());
        Button_OK->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
