/*
 * Runs a modal dialog in which the user picks one archive type from a tree loaded level by level
 * from VEL_ARCHIVE_TYPE_TABLE, plus free routines that other windows use to set up and drive the
 * same kind of tree. The constructor wires the tree's expand, change, collapse and double-click
 * events, then FormCreate sets the root and builds it. Expanding a node rewrites the tree's two
 * query slots for that node's level. Changing the current node copies its id and name into TypeId
 * and TypeName, which the caller reads after an accepted run.
 */
#include "framework/SelectArchivesTypeForm.h"

#include <QKeyEvent>
#include <QShowEvent>
#include <QStyle>

#include "core/ExceptionHandler.h"
#include "core/VelFun.h"
#include "framework/DialogSupport.h"
#include "ui_SelectArchivesTypeForm.h"

namespace {

const QString RootTypeId = QStringLiteral("G001");
const QString RootTypeName = QStringLiteral("档案类别");
const QString ChildrenHead =
    QStringLiteral("SELECT ARCHIVE_TYPE_ID,ARCHIVE_TYPE_NAME,ORDER_ID FROM VEL_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = ");
const QString CountHead = QStringLiteral("SELECT Count(ARCHIVE_TYPE_ID) FROM VEL_ARCHIVE_TYPE_TABLE WHERE PRIOR_ID = ");

} // namespace

TSelectArchivesTypeForm::TSelectArchivesTypeForm(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::SelectArchivesTypeForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("SelectArchivesTypeForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(504, 441);
    VelTreeView = ui->VelTreeView;
    Button_ok = ui->Button_ok;
    Button_Close = ui->Button_Close;

    // What every window's form stores on its tree.
    VelTreeView->SetColor = true;
    VelTreeView->setImages({style()->standardIcon(QStyle::SP_DirClosedIcon),
                            style()->standardIcon(QStyle::SP_DirOpenIcon),
                            style()->standardIcon(QStyle::SP_FileIcon)});
    // Expanding and current-node changes come in as the tree's own callbacks; collapse,
    // double-click and the buttons come in as Qt signals, the last three through connectHandled.
    VelTreeView->OnExpanding = [this](QTreeWidgetItem *node) { VelTreeViewExpanding(node); };
    VelTreeView->OnChange = [this](QTreeWidgetItem *node) { VelTreeViewChange(node); };
    connect(VelTreeView, &QTreeWidget::itemCollapsed, this, &TSelectArchivesTypeForm::VelTreeViewCollapsing);
    connectHandled(VelTreeView, &QTreeWidget::itemDoubleClicked, this, [this] { VelTreeViewDblClick(); });
    connectHandled(Button_ok, &QPushButton::clicked, this, &TSelectArchivesTypeForm::Button_okClick);
    connectHandled(Button_Close, &QPushButton::clicked, this, &TSelectArchivesTypeForm::Button_CloseClick);

    FormCreate();
}

TSelectArchivesTypeForm::~TSelectArchivesTypeForm() = default;

void TSelectArchivesTypeForm::FormCreate()
{
    OrderClause = QStringLiteral(" ORDER BY ORDER_ID");
    // Until the user moves, the root's id and name stand as the chosen type.
    TypeId = RootTypeId;
    TypeName = RootTypeName;
    // Hooking and configuration come before BuildRoot, so the root is built from the id, name and
    // database set just here.
    VelTreeView->HookEvents();
    ConfigureArchiveTypeTree(*VelTreeView);
    VelTreeView->BuildRoot();
    // This gives the tree a current node from the start.
    if (VelTreeView->topLevelItemCount() > 0)
        VelTreeView->setCurrentItem(VelTreeView->topLevelItem(0));
}

void TSelectArchivesTypeForm::VelTreeViewExpanding(QTreeWidgetItem *node)
{
    SetArchiveTypeLevelSql(*VelTreeView, node, OrderClause);
}

void TSelectArchivesTypeForm::VelTreeViewChange(QTreeWidgetItem *node)
{
    if (node) {
        TypeId = VelTreeView->GetNodeId(node);
        TypeName = VelTreeView->GetNodeName(node);
    } else {
        // With no current node the chosen type is empty, not the last one chosen.
        TypeId.clear();
        TypeName.clear();
    }
}

void TSelectArchivesTypeForm::VelTreeViewCollapsing(QTreeWidgetItem *node)
{
    VelTreeView->SetImageIndex(node, TVelTreeView::ImageCollapsed);
}

void TSelectArchivesTypeForm::VelTreeViewDblClick() { Button_okClick(); }

void TSelectArchivesTypeForm::Button_okClick()
{
    QTreeWidgetItem *node = VelTreeView->currentItem();
    // Both a current and a selected node are required, because an item can stay current after its
    // selection is cleared; the root is always refused.
    if (node && node != VelTreeView->RootNode && node->isSelected()) {
        accept();
        return;
    }
    ShowWarning(QStringLiteral("必须选择一个档案类别节点"));
}

void TSelectArchivesTypeForm::Button_CloseClick() { reject(); }

void TSelectArchivesTypeForm::keyPressEvent(QKeyEvent *event)
{
    // Enter on a node of the tree chooses it, as in any picker; Esc leaves
    // without choosing (as "关闭"), so nothing is moved to the node the
    // arrows reached.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter is taken only while the tree has the focus, so other controls keep their own Enter
    // handling.
    if (event->modifiers() == Qt::NoModifier && enter && VelTreeView->hasFocus()) {
        Button_ok->click();
        return;
    }
    if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        Button_Close->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSelectArchivesTypeForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show, such as the window system restoring the dialog, neither moves nor
    // refocuses it.
    if (event->spontaneous())
        return;
    // Each use starts on the tree, at the screen's centre, whatever the last
    // use left focused.
    DialogSupport::centreOnScreen(this);
    VelTreeView->setFocus(Qt::OtherFocusReason);
    if (QTreeWidgetItem *node = VelTreeView->currentItem())
        VelTreeView->scrollToItem(node);
}

void ConfigureArchiveTypeTree(TVelTreeView &tree)
{
    tree.RootId = RootTypeId;
    tree.RootName = RootTypeName;
    tree.DataBaseName = QLatin1String(MainDatabaseName);
    tree.SetLevelSql(1, QString(), QString(), QStringLiteral("A"), QString(), 0);
}

void SetArchiveTypeLevelSql(TVelTreeView &tree, QTreeWidgetItem *node, const QString &order)
{
    // Both slots are cleared first, so a level outside 0 to 4 loads nothing and level 4 keeps no
    // count query from an earlier expansion.
    tree.SetLevelSql(0, QString(), QString(), QString(), QString(), 0);
    tree.SetLevelSql(1, QString(), QString(), QString(), QString(), 0);
    const int level = TVelTreeView::NodeLevel(node);
    if (level == 0) {
        // The root's children are read with the root id written into the statement. Deeper levels
        // pass the head left open after "PRIOR_ID = ", with "C" as the fourth argument.
        tree.SetLevelSql(0, ChildrenHead + QStringLiteral("'G001'"), order, QString(), QString(), 0);
        tree.SetLevelSql(1, CountHead, QString(), QStringLiteral("C"), QString(), 0);
    } else if (level >= 1 && level <= 3) {
        tree.SetLevelSql(0, ChildrenHead, order, QStringLiteral("C"), QString(), 0);
        tree.SetLevelSql(1, CountHead, QString(), QStringLiteral("C"), QString(), 0);
    } else if (level == 4) {
        // Nodes of the fifth level below the root never get children.
        tree.SetLevelSql(0, ChildrenHead, order, QStringLiteral("C"), QString(), 0);
    }
}

QTreeWidgetItem *SelectArchiveTypeNode(TVelTreeView &tree, const QString &id)
{
    QTreeWidgetItem *node = tree.RootNode;
    if (!node)
        return nullptr;
    tree.ExpandNode(node);
    // Each pass matches one more three-character prefix among the current node's children. For id
    // "A01B02", "A01" is looked for under the root, then "A01B02" under that node, which is
    // selected without being expanded. Characters past the last full group of three are ignored,
    // and the last node matched is then expanded.
    for (int len = 3; len <= id.size(); len += 3) {
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < node->childCount() && !next; ++i)
            if (tree.GetNodeId(node->child(i)) == id.left(len))
                next = node->child(i);
        if (!next)
            return nullptr;
        node = next;
        if (len < id.size())
            tree.ExpandNode(node);
    }
    tree.setCurrentItem(node);
    return node;
}

