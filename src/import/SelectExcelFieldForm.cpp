/*
 * Builds and runs the column-pairing dialog. The constructor lays out two choice boxes above two
 * lists; row i of the left list and row i of the right list form one pair. fill() loads the
 * master-kind archive fields into the right-hand choices and the sheet's titles into the left,
 * then lists the saved pairs. Button_Right1Click appends one pair to both lists, SpeedButton1Click
 * removes the current pair, and Button_okClick saves what the lists show through Pairs().
 * SheetColumns must be set before the first show, because fill() reads it only from firstShow().
 */
#include "import/SelectExcelFieldForm.h"

#include <utility>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/ExceptionHandler.h"
#include "core/FieldDefinitions.h"
#include "core/GlobalVarUnit.h"
#include "core/ImportMapping.h"
#include "core/VelFun.h"
#include "framework/VelEdit.h"
#include "platform/DataEngine.h"

namespace {

// Makes the label that names `buddy`, so the label's mnemonic moves focus to that widget, and
// gives the widget the same text as its accessible name.
QLabel *caption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return l;
}

} // namespace

TSelectExcelFieldForm::TSelectExcelFieldForm(QWidget *parent) : TImportMappingDialog(parent)
{
    setObjectName(QStringLiteral("SelectExcelFieldForm"));
    setWindowTitle(QStringLiteral("EXCEL导入字段设置窗口"));
    resize(498, 423);

    makePairLists(QStringLiteral("已设置的EXCEL字段"), QStringLiteral("已设置的档案字段"));
    // Not editable, so a pair can only name a listed sheet title and a defined archive field,
    // never typed text.
    VelComboBox1->setEditable(false);
    VelComboBox2->setEditable(false);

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

    makeButtons(QStringLiteral("确定"));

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

    QHBoxLayout *buttons = centredButtons();
    // Tab in reading order: the two choices, the button beside them that
    // adds the pair, the two lists, the button beside them that removes it.
    for (auto [a, b] : {std::pair<QWidget *, QWidget *>{VelComboBox1, VelComboBox2}, {VelComboBox2, Button_Right1},
                        {Button_Right1, VelListBox1}, {VelListBox1, VelListBox2}, {VelListBox2, SpeedButton1},
                        {SpeedButton1, Button_ok}, {Button_ok, Button_Close}})
        setTabOrder(a, b);

    auto *main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(note1);
    main->addWidget(note2);
    main->addLayout(buttons);

    connectHandled(Button_Right1, &QToolButton::clicked, this, &TSelectExcelFieldForm::Button_Right1Click);
    connectHandled(SpeedButton1, &QToolButton::clicked, this, &TSelectExcelFieldForm::SpeedButton1Click);
    connectHandled(Button_ok, &QPushButton::clicked, this, &TSelectExcelFieldForm::Button_okClick);
}

TSelectExcelFieldForm::~TSelectExcelFieldForm() = default;

void TSelectExcelFieldForm::firstShow()
{
    fill();
}

void TSelectExcelFieldForm::fill()
{
    // The colour does not change on focus, because ColorOnFocus is given the same EditColor.
    for (QWidget *w : std::initializer_list<QWidget *>{VelComboBox1, VelComboBox2, VelListBox1, VelListBox2}) {
        w->setProperty("Color", EditColor);
        w->setProperty("ColorOnFocus", EditColor);
    }
    Database &db = DatabaseByName(QLatin1String(MainDatabaseName));
    // Each definition puts its caption into the choices and into FieldCaptions, and its name into
    // FieldNames, at the same index, so index i of FieldCaptions and FieldNames describes one
    // field.
    for (const FieldDefinitions::FieldDefinition &d : FieldDefinitions::readDefinitions(db, FieldRecordKind::Master)) {
        VelComboBox2->addItem(d.displayName);
        FieldCaptions << d.displayName;
        FieldNames << d.fieldName;
    }
    for (const QString &title : SheetColumns)
        VelComboBox1->addItem(title);
    // No preselection: Button_Right1Click refuses while either index is -1, so the user must pick
    // both sides explicitly.
    VelComboBox1->setCurrentIndex(-1);
    VelComboBox2->setCurrentIndex(-1);
    // Runs after the choices, FieldCaptions and FieldNames are filled.
    listSavedPairs(StagingImport::readPairs(db));
}

QList<StagingImport::ColumnPair> TSelectExcelFieldForm::Pairs() const
{
    return listedPairs<StagingImport::ColumnPair>();
}

void TSelectExcelFieldForm::Button_Right1Click()
{
    // With no sheet titles or no defined fields there is nothing to pair, and the click is ignored
    // without a warning.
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
    // The title is compared and listed in its cut form. A second column whose title cuts to the
    // same text is therefore refused with 已有此项EXCEL导入字段, even if the full titles differ.
    const QString title = StagingImport::mappingTitle(VelComboBox1->currentText());
    for (int i = 0; i < VelListBox1->count(); ++i)
        if (StagingImport::mappingTitle(VelListBox1->item(i)->text()) == title)
            return refuse("已有此项EXCEL导入字段", VelComboBox1);
    // The archive side is matched by exact caption, so each archive field appears in at most one
    // pair.
    if (!VelListBox2->findItems(VelComboBox2->currentText(), Qt::MatchExactly).isEmpty())
        return refuse("已有此项档案导入字段", VelComboBox2);
    // Both lists grow by one row together, which keeps row i of each list as the same pair.
    VelListBox1->addItem(title);
    VelListBox2->addItem(VelComboBox2->currentText());
}

void TSelectExcelFieldForm::SpeedButton1Click()
{
    removeCurrentPair();
}

void TSelectExcelFieldForm::Button_okClick()
{
    // Pairs() reads the lists only when the lambda runs, so the saved pairs are exactly what the
    // lists show at 确定. The text passed in is the one used for a failure.
    savePairs([this] { StagingImport::savePairs(DatabaseByName(QLatin1String(MainDatabaseName)), Pairs()); },
              QStringLiteral("导入字段设置保存过程发生错误"));
}
