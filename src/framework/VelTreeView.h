#pragma once
// TVelTreeView: the tree of every window that shows the archive-type tree. It
// loads its nodes lazily: the root comes from RootId and RootName, and the
// children of a node are read only when the node is first expanded. Until
// then a node that has children in the database carries one placeholder child
// "temp", so that it shows as expandable.
//
// What is read is set in LevelSql, two slots of five texts: slot 0 the
// children query, slot 1 the has-children count. Each slot holds the SQL head,
// the SQL tail, the key kind, the caption suffix and the pad width. Key kinds:
// "" (the head runs without the node id), "C" (the id goes in as a quoted
// text), anything else (the id goes in as a number; an id that is no number is
// quoted all the same). In slot 1 the kind "A" gives every new node a
// placeholder. Windows set the slots for the level of the node being expanded
// in their own OnExpanding handler, which the tree calls before it loads.
//
// Each node carries a TTreeData record (its id and its name as read); the
// records form a doubly linked list whose newest record is DataHead.
// Placeholders carry none.
#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>
#include <QTreeWidget>
#include <array>
#include <exception>
#include <functional>

class Database;

struct TTreeData
{
    TTreeData *Prior = nullptr; // the record added after this one (null for the head)
    TTreeData *Next = nullptr;  // the record added before this one (null for the oldest)
    QString NodeId;
    QString NodeName;
};

using TSQLArray = std::array<QString, 25>;

class TVelTreeView : public QTreeWidget
{
    Q_OBJECT
public:
    // Text of the placeholder child of a node whose children are not read yet.
    static constexpr const char *PlaceholderText = "temp";
    // Node images: collapsed with children (and the root), expanded, leaf.
    enum { ImageCollapsed = 0, ImageExpanded = 1, ImageLeaf = 2 };
    // The default selection colour $C08000 (blue 192, green 128, red 0).
    static QColor DefaultSelectColor() { return QColor(0, 128, 192); }

    explicit TVelTreeView(QWidget *parent = nullptr);
    ~TVelTreeView() override;

    // Database name of the tree's queries; with none, nothing is counted or loaded.
    QString DataBaseName;
    // While true, the next selection change is not passed on to OnChange (and
    // the flag is then cleared).
    bool SetColor = false;
    // Level at which the children query may be restricted (-1: never); the
    // test RIGHT_SQL1 + the quoted node id runs there and, when it answers
    // nothing, RIGHT_SQL2 is added to the children query as a condition.
    int RIGHT_LEVEL = -1;
    QString RIGHT_SQL1;
    QString RIGHT_SQL2;

    QString RootId;
    QString RootName;
    QTreeWidgetItem *RootNode = nullptr;
    TTreeData *DataHead = nullptr;
    TSQLArray LevelSql;

    // The window's handlers. HookEvents moves them into the Saved members and
    // puts the tree's own handling in front of them.
    std::function<void(QTreeWidgetItem *node)> OnExpanding;
    std::function<void(QTreeWidgetItem *node)> OnChange;
    // Called for every item painted, after the tree set the selected colours.
    std::function<void(QTreeWidgetItem *node, QPalette &colours, bool selected)> OnCustomDrawItem;
    std::function<void(QTreeWidgetItem *node)> SavedOnExpanding;
    std::function<void(QTreeWidgetItem *node)> SavedOnChange;
    std::function<void(QTreeWidgetItem *node, QPalette &colours, bool selected)> SavedOnCustomDrawItem;

    QColor SelectColor() const { return m_selectColor; }
    void setSelectColor(const QColor &colour);

    // The pictures of the three node images (none: no pictures).
    void setImages(const QList<QIcon> &images);
    int ImageIndex(const QTreeWidgetItem *node) const;
    void SetImageIndex(QTreeWidgetItem *node, int index);

    // The connection the tree reads from; the data module's unless set.
    void setDatabase(Database *db) { m_db = db; }

    // Stores head, tail, key kind, suffix and pad width in slot `level` (0 or 1).
    void SetLevelSql(int level, const QString &head, const QString &tail, const QString &keyKind,
                     const QString &suffix, int padWidth);
    void HookEvents();
    // Expands the node as expandItem does; what loading its children raises
    // reaches the caller. An expansion the user makes shows it instead.
    void ExpandNode(QTreeWidgetItem *node);
    // Discards every node and record and builds the root from RootId and RootName;
    // a tree the window has not named takes the root's caption as its name.
    void BuildRoot();
    // Adds a child for a row the window has just inserted; null when the parent
    // has not been expanded yet (the row shows when it is).
    QTreeWidgetItem *AddNode(QTreeWidgetItem *parent, const QString &name, const QString &id);
    // Deletes a node and its record; a node with children only with `force`.
    bool DeleteNode(QTreeWidgetItem *node, bool force);
    // Sets the caption of every node whose id is `id`.
    void SetNodeTextById(const QString &id, const QString &text);
    QString GetNodeId(const QTreeWidgetItem *node) const;
    QString GetNodeName(const QTreeWidgetItem *node) const;
    // Stores the name in the node's record; the caption stays.
    void SetNodeName(QTreeWidgetItem *node, const QString &name);

    static TTreeData *NodeData(const QTreeWidgetItem *node);
    // 0 for a top-level node.
    static int NodeLevel(const QTreeWidgetItem *node);
    static bool IsPlaceholder(const QTreeWidgetItem *node);

private:
    QTreeWidgetItem *AddTreeNode(QTreeWidgetItem *parent, TTreeData *data, const QString &caption,
                                 const QString &id);
    void LoadChildren(QTreeWidgetItem *node);
    bool ClearData();
    void DoExpanding(QTreeWidgetItem *node);
    void DoChange(QTreeWidgetItem *node);

    TTreeData *newRecord(const QString &id, const QString &name);
    void unlinkRecord(TTreeData *record);
    void addPlaceholder(QTreeWidgetItem *node);
    QString slot(int slot, int k) const { return LevelSql[size_t(5 * slot + k)]; }
    // The node id as it goes into a statement for a key kind.
    static QString keyText(const QString &keyKind, const QString &id);
    Database &database() const;

    QColor m_selectColor;
    QString m_rootAccessibleName; // the name BuildRoot gave the tree
    QList<QIcon> m_images;
    Database *m_db = nullptr;
    bool m_hooked = false;
    // Inside ExpandNode: an expansion's error waits there for the caller.
    int m_expandDepth = 0;
    std::exception_ptr m_expandError;
    class SelectedColours;
    friend class SelectedColours;
};
