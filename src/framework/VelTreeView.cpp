/*
 * A tree whose nodes each carry a pointer, stored as an integer in item data, to a TTreeData
 * record. The records form a doubly linked list headed by DataHead, and ClearData, DeleteNode and
 * unlinkRecord free them, not the items. Children load lazily: a node that may have children gets
 * a placeholder child, and expanding it runs LoadChildren, which replaces the placeholder with one
 * node per row of a query built from slot(0, …), while AddTreeNode checks each new node through
 * slot(1, …). HookEvents moves the caller's handlers aside so that the tree's own expand and
 * change handling runs first and then calls them.
 */
#include "framework/VelTreeView.h"

#include <QStyledItemDelegate>

#include "core/ExceptionHandler.h"
#include "core/VelFun.h"
#include "core/OtherFunUnit.h"
#include "platform/DataEngine.h"

namespace {

constexpr int DataRole = Qt::UserRole + 1;
constexpr int ImageRole = Qt::UserRole + 2;


} // namespace

// Paints the selected node in the tree's own colour, with white text, also
// while the tree has no focus.
class TVelTreeView::SelectedColours : public QStyledItemDelegate
{
public:
    explicit SelectedColours(TVelTreeView *tree) : QStyledItemDelegate(tree), m_tree(tree) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool selected = option->state & QStyle::State_Selected;
        if (selected) {
            for (auto group : {QPalette::Active, QPalette::Inactive}) {
                option->palette.setColor(group, QPalette::Highlight, m_tree->m_selectColor);
                option->palette.setColor(group, QPalette::HighlightedText, Qt::white);
            }
        }
        // Only a hooked tree calls the saved custom-draw handler, and it runs after the selection
        // colours are set, so the handler can still change the palette.
        if (m_tree->m_hooked && m_tree->SavedOnCustomDrawItem)
            m_tree->SavedOnCustomDrawItem(m_tree->itemFromIndex(index), option->palette, selected);
    }

private:
    TVelTreeView *m_tree;
};

TVelTreeView::TVelTreeView(QWidget *parent)
    : QTreeWidget(parent), m_selectColor(DefaultSelectColor())
{
    setHeaderHidden(true);
    setColumnCount(1);
    setItemDelegate(new SelectedColours(this));
    // An error of the loading never unwinds through Qt's view: it waits for
    // ExpandNode's caller, or is shown when the user expanded the node.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *node) {
        try {
            if (m_hooked)
                DoExpanding(node);
            else if (OnExpanding)
                OnExpanding(node);
        } catch (...) {
            // Outside ExpandNode, e.g. when the user expands a node, the error is shown here;
            // inside ExpandNode only the first error is kept, for ExpandNode to rethrow.
            if (m_expandDepth == 0)
                HandleAppException(this, std::current_exception());
            else if (!m_expandError)
                m_expandError = std::current_exception();
        }
    });
    // Moving to another node opens what it stands for: what that raises is
    // shown at once, and the tree's own move goes on as after any handler.
    connectHandled(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        if (m_hooked)
            DoChange(current);
        else if (OnChange)
            OnChange(current);
    });
}

TVelTreeView::~TVelTreeView()
{
    // The records go before the items; no handler may run while the tree goes.
    blockSignals(true);
    OnExpanding = std::move(SavedOnExpanding);
    OnChange = std::move(SavedOnChange);
    OnCustomDrawItem = std::move(SavedOnCustomDrawItem);
    m_hooked = false;
    // Frees the records while the items still exist; the base class removes the items later.
    ClearData();
}

void TVelTreeView::setSelectColor(const QColor &colour)
{
    m_selectColor = colour;
    viewport()->update();
}

void TVelTreeView::setImages(const QList<QIcon> &images)
{
    m_images = images;
    QTreeWidgetItemIterator it(this);
    for (; *it; ++it)
        SetImageIndex(*it, ImageIndex(*it));
}

int TVelTreeView::ImageIndex(const QTreeWidgetItem *node) const
{
    if (!node)
        return -1;
    const QVariant v = node->data(0, ImageRole);
    return v.isValid() ? v.toInt() : -1;
}

void TVelTreeView::SetImageIndex(QTreeWidgetItem *node, int index)
{
    if (!node)
        return;
    node->setData(0, ImageRole, index);
    // Index 5 with three images gives no icon, but the index stays stored for a later setImages.
    node->setIcon(0, index >= 0 && index < m_images.size() ? m_images.at(index) : QIcon());
}

Database &TVelTreeView::database() const
{
    return m_db ? *m_db : DatabaseByName(DataBaseName);
}

void TVelTreeView::SetLevelSql(int level, const QString &head, const QString &tail, const QString &keyKind,
                               const QString &suffix, int padWidth)
{
    if (level != 0 && level != 1)
        return;
    // Level 1 fills entries 5 to 9; levels other than 0 and 1 are ignored above.
    const size_t base = size_t(5 * level);
    LevelSql[base + 0] = head;
    LevelSql[base + 1] = tail;
    LevelSql[base + 2] = keyKind;
    LevelSql[base + 3] = suffix;
    LevelSql[base + 4] = QString::number(padWidth);
}

void TVelTreeView::HookEvents()
{
    // A second call would overwrite the saved handlers with the fields already cleared.
    if (m_hooked)
        return;
    SavedOnExpanding = std::move(OnExpanding);
    SavedOnChange = std::move(OnChange);
    SavedOnCustomDrawItem = std::move(OnCustomDrawItem);
    OnExpanding = nullptr;
    OnChange = nullptr;
    OnCustomDrawItem = nullptr;
    m_hooked = true;
}

TTreeData *TVelTreeView::NodeData(const QTreeWidgetItem *node)
{
    if (!node)
        return nullptr;
    return reinterpret_cast<TTreeData *>(node->data(0, DataRole).value<quintptr>());
}

int TVelTreeView::NodeLevel(const QTreeWidgetItem *node)
{
    int level = 0;
    for (const QTreeWidgetItem *p = node ? node->parent() : nullptr; p; p = p->parent())
        ++level;
    return level;
}

bool TVelTreeView::IsPlaceholder(const QTreeWidgetItem *node)
{
    // A node with a record is never a placeholder, even when its text matches.
    return node && !NodeData(node) && node->text(0) == QLatin1String(PlaceholderText);
}

TTreeData *TVelTreeView::newRecord(const QString &id, const QString &name)
{
    auto *r = new TTreeData;
    r->NodeId = id;
    r->NodeName = name;
    r->Next = DataHead;
    if (DataHead)
        DataHead->Prior = r;
    DataHead = r;
    return r;
}

void TVelTreeView::unlinkRecord(TTreeData *record)
{
    if (!record)
        return;
    if (record->Prior)
        record->Prior->Next = record->Next;
    if (record->Next)
        record->Next->Prior = record->Prior;
    if (DataHead == record)
        DataHead = record->Next;
    delete record;
}

void TVelTreeView::addPlaceholder(QTreeWidgetItem *node)
{
    for (int i = 0; i < node->childCount(); ++i)
        if (IsPlaceholder(node->child(i)))
            return;
    new QTreeWidgetItem(node, QStringList{QLatin1String(PlaceholderText)});
}

QString TVelTreeView::keyText(const QString &keyKind, const QString &id)
{
    // Kind C always quotes; otherwise "12" and " 7 " go in as 12 and 7, and "A1" is quoted.
    if (keyKind == QLatin1String("C"))
        return quoteSql(id);
    // Unquoted ids must be numbers; anything else goes in as a text literal.
    bool number = false;
    id.trimmed().toDouble(&number);
    return number ? id.trimmed() : quoteSql(id);
}

bool TVelTreeView::ClearData()
{
    if (!DataHead)
        return true;
    try {
        // Signals are blocked during clear so that no change handler runs on a half-emptied tree;
        // the earlier blocking state is restored afterwards, because the destructor has already
        // blocked them.
        const bool blocked = blockSignals(true);
        clear();
        blockSignals(blocked);
        RootNode = nullptr;
        while (DataHead) {
            TTreeData *next = DataHead->Next;
            delete DataHead;
            DataHead = next;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void TVelTreeView::BuildRoot()
{
    m_selectColor = DefaultSelectColor();
    if (RootId.isEmpty() || RootName.isEmpty()) {
        ShowOwnedWarning(nullptr, QStringLiteral("没有节点ID或没有节点名称，不能建立节点"));
        return;
    }
    if (RootNode)
        ClearData();
    clear();
    RootNode = nullptr;
    // The record comes first because AddTreeNode refuses to add anything while the list is empty.
    TTreeData *record = newRecord(RootId, RootName);
    RootNode = AddTreeNode(nullptr, record, RootName, RootId);
    if (!RootNode)
        return;
    SetImageIndex(RootNode, ImageCollapsed);
    // Expanding loads the root's children now, and an error from that loading reaches BuildRoot's
    // caller.
    ExpandNode(RootNode);
    // The accessible name follows RootName only while it is empty or is still the name set here,
    // so a name given elsewhere stays.
    if (accessibleName().isEmpty() || accessibleName() == m_rootAccessibleName) {
        m_rootAccessibleName = RootName;
        setAccessibleName(RootName);
    }
}

QTreeWidgetItem *TVelTreeView::AddTreeNode(QTreeWidgetItem *parent, TTreeData *data, const QString &caption,
                                           const QString &id)
{
    if (!DataHead) {
        ShowOwnedWarning(nullptr, QStringLiteral("必须有头节点数据及未节点数据"));
        return nullptr;
    }
    auto *node = parent ? new QTreeWidgetItem(parent, QStringList{caption})
                        : new QTreeWidgetItem(this, QStringList{caption});
    node->setData(0, DataRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
    // The first child added under a node opens that node.
    if (parent && parent->childCount() == 1)
        ExpandNode(parent);

    // No child check runs under a parent that has no record.
    if (parent && !NodeData(parent) && NodeLevel(node) != 0)
        return node;
    // Kind A, in any letter case, marks every new node as expandable without running a query.
    if (slot(1, 2).compare(QLatin1String("A"), Qt::CaseInsensitive) == 0)
        addPlaceholder(node);
    const QString head = slot(1, 0);
    if (head.isEmpty())
        return node;
    const QString kind = slot(1, 2);
    // With a kind, e.g. head "… WHERE pid=", id 12 and kind N, the query is the head, then 12, a
    // space and the tail; without a kind, the head runs alone.
    const QString sql = kind.isEmpty() ? head : head + keyText(kind, id) + QLatin1Char(' ') + slot(1, 1);
    if (DataBaseName.isEmpty())
        return node;
    auto st = database().prepare(sql);
    if (st->step() && st->columnCount() > 0) {
        const QString text = st->isNull(0) ? QString() : st->value(0).toString();
        // The first column of the first row is read through MoneyStrToFloat; a value above 0 gives
        // the node a placeholder, while null or 0 leaves it a leaf.
        if (MoneyStrToFloat(text) > 0)
            addPlaceholder(node);
    }
    return node;
}

void TVelTreeView::ExpandNode(QTreeWidgetItem *node)
{
    // Each call keeps an enclosing ExpandNode's pending error aside and puts it back afterwards,
    // so each call rethrows only what its own expansion raised; the depth tells the itemExpanded
    // handler to store errors instead of showing them.
    const std::exception_ptr outer = std::exchange(m_expandError, nullptr);
    ++m_expandDepth;
    expandItem(node);
    --m_expandDepth;
    if (const std::exception_ptr error = std::exchange(m_expandError, outer))
        std::rethrow_exception(error);
}

void TVelTreeView::DoExpanding(QTreeWidgetItem *node)
{
    // The saved handler runs only while the node's children are still unloaded.
    if (SavedOnExpanding && node->childCount() > 0 && IsPlaceholder(node->child(0)))
        SavedOnExpanding(node);
    LoadChildren(node);
    SetImageIndex(node, ImageExpanded);
}

void TVelTreeView::LoadChildren(QTreeWidgetItem *node)
{
    if (node->childCount() != 1 || !IsPlaceholder(node->child(0)))
        return;
    // The placeholder goes before the query runs, so an empty or failing query leaves the node
    // with no children, and the node is not loaded again.
    delete node->takeChild(0);

    const QString head = slot(0, 0);
    if (head.isEmpty())
        return;
    const QString tail = slot(0, 1);
    const QString kind = slot(0, 2);
    QString sql;
    if (kind.isEmpty()) {
        sql = head + QLatin1Char(' ') + tail;
    } else {
        const TTreeData *data = NodeData(node);
        if (!data) {
            ShowOwnedWarning(nullptr, QStringLiteral("节点空"));
            return;
        }
        const QString key = keyText(kind, data->NodeId);
        bool restricted = false;
        // At level RIGHT_LEVEL, when GetSqlText returns nothing for RIGHT_SQL1 plus the quoted id,
        // RIGHT_SQL2 is added as a further condition.
        if (NodeLevel(node) == RIGHT_LEVEL && !DataBaseName.isEmpty()) {
            const QString allowed = GetSqlText(
                DataBaseName, RIGHT_SQL1 + quoteSql(data->NodeId) + QLatin1Char(' '));
            restricted = allowed.isEmpty();
        }
        if (restricted)
            sql = kind == QLatin1String("C")
                      ? head + key + QStringLiteral(" AND ") + RIGHT_SQL2 + QLatin1Char(' ') + tail
                      : head + key + QStringLiteral("  AND ") + RIGHT_SQL2 + QLatin1Char(' ') + tail;
        else
            sql = head + key + QLatin1Char(' ') + tail;
    }
    if (DataBaseName.isEmpty())
        return;

    const QString suffix = slot(0, 3);
    const QString pad = slot(0, 4);
    // Captions are zero-padded only when the pad entry is neither empty nor "0"; the suffix is
    // always appended.
    const int padWidth = pad.toInt();
    auto st = database().prepare(sql);
    while (st->step()) {
        const QString id = st->isNull(0) ? QString() : st->value(0).toString();
        // Column 0 is the id and column 1 the name; with a single column, the names are empty.
        const QString name = st->columnCount() > 1 && !st->isNull(1) ? st->value(1).toString() : QString();
        TTreeData *record = newRecord(id, name);
        QString caption = name;
        if (pad != QLatin1String("0") && !pad.isEmpty())
            caption = PadZeros(caption, padWidth);
        caption += suffix;
        // Each child passes through AddTreeNode, whose own check decides whether it gets a
        // placeholder, and with it a collapsed image rather than a leaf image.
        QTreeWidgetItem *child = AddTreeNode(node, record, caption, id);
        if (child) {
            SetImageIndex(node, ImageCollapsed);
            SetImageIndex(child, child->childCount() == 0 ? ImageLeaf : ImageCollapsed);
        }
    }
}

void TVelTreeView::DoChange(QTreeWidgetItem *node)
{
    // SetColor swallows exactly one change notification and is cleared by it.
    if (SetColor) {
        SetColor = false;
        return;
    }
    if (SavedOnChange)
        SavedOnChange(node);
}

QTreeWidgetItem *TVelTreeView::AddNode(QTreeWidgetItem *parent, const QString &name, const QString &id)
{
    // Adding a node beside an unloaded placeholder would leave two children, and LoadChildren
    // loads only a node whose single child is a placeholder.
    if (parent && parent->childCount() == 1 && IsPlaceholder(parent->child(0)))
        return nullptr;
    TTreeData *record = newRecord(id, name);
    QTreeWidgetItem *node = AddTreeNode(parent, record, name, id);
    if (!node) {
        unlinkRecord(record);
        return nullptr;
    }
    if (parent)
        SetImageIndex(parent, ImageCollapsed);
    SetImageIndex(node, node->childCount() == 0 ? ImageLeaf : ImageCollapsed);
    return node;
}

bool TVelTreeView::DeleteNode(QTreeWidgetItem *node, bool force)
{
    if (!node)
        return false;
    if (node->childCount() > 0 && !force) {
        ShowOwnedWarning(nullptr, QStringLiteral("请先删除该节点的子节点"));
        return false;
    }
    const int children = node->childCount();
    // Always removes the first child, at most as many times as there were children; the recursive
    // calls pass force on.
    for (int i = 0; i < children && node->childCount() > 0; ++i)
        DeleteNode(node->child(0), force);
    unlinkRecord(NodeData(node));
    // The pointer is cleared before the item goes, since its record has just been freed.
    node->setData(0, DataRole, QVariant());
    if (node == RootNode)
        RootNode = nullptr;
    delete node;
    // Refreshes the current item's image, e.g. a current parent left without children now shows
    // the leaf image.
    if (QTreeWidgetItem *selected = currentItem())
        SetImageIndex(selected, selected->childCount() == 0 ? ImageLeaf : ImageCollapsed);
    return true;
}

void TVelTreeView::SetNodeTextById(const QString &id, const QString &text)
{
    QTreeWidgetItemIterator it(this);
    for (; *it; ++it) {
        const TTreeData *data = NodeData(*it);
        // Every node with that id is renamed, and only its shown text changes; NodeName keeps its
        // value.
        if (data && data->NodeId == id)
            (*it)->setText(0, text);
    }
}

QString TVelTreeView::GetNodeId(const QTreeWidgetItem *node) const
{
    const TTreeData *data = NodeData(node);
    return data ? data->NodeId : QString();
}

QString TVelTreeView::GetNodeName(const QTreeWidgetItem *node) const
{
    const TTreeData *data = NodeData(node);
    return data ? data->NodeName : QString();
}

void TVelTreeView::SetNodeName(QTreeWidgetItem *node, const QString &name)
{
    // Changes the record only; the shown text stays as it was.
    if (TTreeData *data = NodeData(node))
        data->NodeName = name;
}
