#include "import/SelectExcelFieldForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/ImportMapping.h"
#include "core/VelFun.h"
#include "framework/VelEdit.h"
#include "platform/DataEngine.h"

namespace {

QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return l;
}

} // namespace

TSelectExcelFieldForm::TSelectExcelFieldForm(QWidget *parent) : TImportDialog(parent)
{
    setObjectName(QStringLiteral("SelectExcelFieldForm"));
    setWindowTitle(QStringLiteral("EXCEL导入字段设置窗口"));
    resize(498, 423);

    VelComboBox1 = new TVelComboBox(this);
    VelComboBox1->setObjectName(QStringLiteral("VelComboBox1"));
    VelComboBox1->setEditable(false);
    VelComboBox2 = new TVelComboBox(this);
    VelComboBox2->setObjectName(QStringLiteral("VelComboBox2"));
    VelComboBox2->setEditable(false);
    VelListBox1 = new TVelListBox(this);
    VelListBox1->setObjectName(QStringLiteral("VelListBox1"));
    VelListBox1->setLayoutDirection(Qt::RightToLeft);
    VelListBox1->setAccessibleName(QStringLiteral("已设置的EXCEL字段"));
    VelListBox2 = new TVelListBox(this);
    VelListBox2->setObjectName(QStringLiteral("VelListBox2"));
    VelListBox2->setAccessibleName(QStringLiteral("已设置的档案字段"));

    Button_Right1 = new QToolButton(this);
    Button_Right1->setObjectName(QStringLiteral("Button_Right1"));
    Button_Right1->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    Button_Right1->setToolTip(QStringLiteral("增加导入字段"));
    Button_Right1->setAccessibleName(QStringLiteral("增加导入字段"));
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    SpeedButton1->setToolTip(QStringLiteral("删除导入字段"));
    SpeedButton1->setAccessibleName(QStringLiteral("删除导入字段"));

    Button_ok = new QPushButton(QStringLiteral("确定"), this);
    Button_ok->setObjectName(QStringLiteral("Button_ok"));
    Button_ok->setAutoDefault(false);
    Button_Close = new QPushButton(QStringLiteral("关闭"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    Button_Close->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->addWidget(caption(QStringLiteral("EXCEL字段"), VelComboBox1, this), 0, 0);
    grid->addWidget(caption(QStringLiteral("档案字段"), VelComboBox2, this), 0, 1);
    grid->addWidget(VelComboBox1, 1, 0);
    grid->addWidget(VelComboBox2, 1, 1);
    grid->addWidget(VelListBox1, 2, 0);
    grid->addWidget(VelListBox2, 2, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(Button_Right1);
    side->addWidget(SpeedButton1);
    side->addStretch();
    grid->addLayout(side, 1, 2, 2, 1);

    auto *note1 = new QLabel(QStringLiteral("注意: 档案的日期字段只能导入Excel 里的日期资料,数据字段只能导入Excel 里"), this);
    auto *note2 = new QLabel(QStringLiteral("的数据资料,字符字段可以导入任意类型的资料,包括日期和数据资料。"), this);
    for (QLabel *n : {note1, note2})
        n->setStyleSheet(QStringLiteral("color: red"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button_ok);
    buttons->addWidget(Button_Close);
    buttons->addStretch();

    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(note1);
    main->addWidget(note2);
    main->addLayout(buttons);

    connect(Button_Right1, &QToolButton::clicked, this, &TSelectExcelFieldForm::Button_Right1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TSelectExcelFieldForm::SpeedButton1Click);
    connect(Button_ok, &QPushButton::clicked, this, &TSelectExcelFieldForm::Button_okClick);
    connect(Button_Close, &QPushButton::clicked, this, [this] { Button_CloseClick(); });
    // A click in either list selects the other half of the same pair.
    connect(VelListBox1, &QListWidget::currentRowChanged, VelListBox2, [this](int row) { VelListBox2->setCurrentRow(row); });
    connect(VelListBox2, &QListWidget::currentRowChanged, VelListBox1, [this](int row) { VelListBox1->setCurrentRow(row); });
}

TSelectExcelFieldForm::~TSelectExcelFieldForm() = default;

void TSelectExcelFieldForm::showEvent(QShowEvent *event)
{
    if (!m_filled) {
        m_filled = true;
        fill();
    }
    QDialog::showEvent(event);
}

void TSelectExcelFieldForm::fill()
{
    for (QWidget *w : std::initializer_list<QWidget *>{VelComboBox1, VelComboBox2, VelListBox1, VelListBox2}) {
        w->setProperty("Color", EditColor);
        w->setProperty("ColorOnFocus", EditColor);
    }
    Database &db = DatabaseByName(QLatin1String(MainDatabaseName));
    for (const FieldDefinitions::FieldDefinition &d : FieldDefinitions::readDefinitions(db, FieldRecordKind::Master)) {
        VelComboBox2->addItem(d.displayName);
        DisplayNames << d.displayName;
        FieldNames << d.fieldName;
    }
    for (const QString &title : SheetColumns)
        VelComboBox1->addItem(title);
    VelComboBox1->setCurrentIndex(-1);
    VelComboBox2->setCurrentIndex(-1);
    // Saved pairs whose archive field is no longer defined are not shown; a
    // saved sheet column is shown even when this sheet lacks it.
    for (const StagingImport::ColumnPair &p : StagingImport::readPairs(db)) {
        const int i = FieldNames.indexOf(p.tableField);
        if (i < 0)
            continue;
        VelListBox1->addItem(p.excelField);
        VelListBox2->addItem(DisplayNames.at(i));
    }
}

QList<StagingImport::ColumnPair> TSelectExcelFieldForm::Pairs() const
{
    QList<StagingImport::ColumnPair> pairs;
    for (int i = 0; i < VelListBox1->count() && i < VelListBox2->count(); ++i) {
        const int j = DisplayNames.indexOf(VelListBox2->item(i)->text());
        if (j >= 0)
            pairs.push_back({FieldNames.at(j), VelListBox1->item(i)->text()});
    }
    return pairs;
}

void TSelectExcelFieldForm::Button_Right1Click()
{
    if (VelComboBox1->count() == 0 || VelComboBox2->count() == 0)
        return;
    auto refuse = [](const char *text, QWidget *focus) {
        ShowWarning(QString::fromUtf8(text));
        focus->setFocus();
    };
    if (VelComboBox1->currentIndex() < 0)
        return refuse("必须选择EXCEL导入字段", VelComboBox1);
    if (VelComboBox2->currentIndex() < 0)
        return refuse("必须选择档案资料导入字段", VelComboBox2);
    const QString title = StagingImport::mappingTitle(VelComboBox1->currentText());
    for (int i = 0; i < VelListBox1->count(); ++i)
        if (StagingImport::mappingTitle(VelListBox1->item(i)->text()) == title)
            return refuse("已有此项EXCEL导入字段", VelComboBox1);
    if (!VelListBox2->findItems(VelComboBox2->currentText(), Qt::MatchExactly).isEmpty())
        return refuse("已有此项档案导入字段", VelComboBox2);
    VelListBox1->addItem(title);
    VelListBox2->addItem(VelComboBox2->currentText());
}

void TSelectExcelFieldForm::SpeedButton1Click()
{
    const int row = VelListBox1->currentRow();
    if (row < 0)
        return;
    delete VelListBox1->takeItem(row);
    delete VelListBox2->takeItem(row);
}

void TSelectExcelFieldForm::Button_okClick()
{
    if (VelListBox1->count() == 0) {
        ShowWarning(QStringLiteral("没有设置要导入的字段"));
        return;
    }
    try {
        StagingImport::savePairs(DatabaseByName(QLatin1String(MainDatabaseName)), Pairs());
    } catch (const ImportMapping::SaveError &e) {
        ShowWarning(e.deletingOld ? QStringLiteral("旧的要导入的字段设置删除过程发生错误")
                                  : QStringLiteral("导入字段设置保存过程发生错误"));
        return;
    }
    done(QDialog::Accepted);
}
