#pragma once
// TSelectArchivesTypeForm: the modal picker of one archive type, a tree of the
// rows of VEL_ARCHIVE_TYPE_TABLE under the root "G001" "档案类别". A window
// creates it once and shows it (through UserPrompts::execDialog) as often as
// needed; the tree and the last selection stay between showings. After an
// accepted run TypeId and TypeName hold the chosen type.
#include <QDialog>
#include <QPushButton>
#include <QString>
#include <memory>

#include "framework/VelTreeView.h"

namespace Ui { class SelectArchivesTypeForm; }

// The two query slots of an archive-type tree for the node being expanded:
// the children of the root (PRIOR_ID 'G001') or of a node of levels 1 to 4,
// each child's own children counted down to level 4 (nodes of the fifth
// level are leaves), children in `orderClause` order (" ORDER BY ORDER_ID").
void SetArchiveTypeLevelSql(TVelTreeView *tree, QTreeWidgetItem *node, const QString &orderClause);

class TSelectArchivesTypeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectArchivesTypeForm(QWidget *parent = nullptr);
    ~TSelectArchivesTypeForm() override;

    TVelTreeView *VelTreeView = nullptr;
    QPushButton *Button_ok = nullptr;
    QPushButton *Button_Close = nullptr;

    QString TypeId;
    QString TypeName;
    QString OrderClause;

    void FormCreate();
    // Sets the tree's two query slots for the level of the node being expanded.
    void VelTreeViewExpanding(QTreeWidgetItem *node);
    void VelTreeViewChange(QTreeWidgetItem *node);
    void VelTreeViewCollapsing(QTreeWidgetItem *node);
    void VelTreeViewDblClick();
    // OK: only a node other than the root may be chosen.
    void Button_okClick();
    void Button_CloseClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::SelectArchivesTypeForm> ui;
};

// The archive-type tree as every archive window sets it up: root "G001"
// "档案类别" on the main database, which always shows an expander.
void ConfigureArchiveTypeTree(TVelTreeView &tree);
// The two query slots for expanding `node`: its children in `order` and
// whether each of them has children; nodes of the fifth level below the root
// get no expanders.
void SetArchiveTypeLevelSql(TVelTreeView &tree, QTreeWidgetItem *node, const QString &order);
// Expands the path to the type `id` (three characters a level) and selects
// its node; the root for an empty id. Null, and nothing selected, when a
// level has no such node.
QTreeWidgetItem *SelectArchiveTypeNode(TVelTreeView &tree, const QString &id);

