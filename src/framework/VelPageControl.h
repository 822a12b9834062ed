#pragma once
// A page control that refuses to leave its page while a linked data source is
// being edited, or while the master query has no record (on the first page).
#include <QColor>
#include <QPointer>
#include <QTabWidget>
#include <array>
#include <functional>
#include <optional>

// Called before the user leaves the current page; set AllowChange false to stay.
using TTabChangingEvent = std::function<void(bool &AllowChange)>;

// The guard's rules on what it knows of the linked data: whether each linked
// data source (in order) edits or inserts, whether a master query is linked
// and empty, and the current page.
struct PageChangeDecision
{
    bool allow = true;
    QString warning;         // shown when the change is refused
    bool callKept = true;    // whether the handler kept by the guard decides further
};
PageChangeDecision decidePageChange(const std::array<bool, 7> &sourcesEditing,
                                    std::optional<bool> masterEmpty, int currentPage);

class TVelPageControl : public QTabWidget
{
    Q_OBJECT
    Q_PROPERTY(int Tag READ Tag WRITE setTag)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)

public:
    explicit TVelPageControl(QWidget *parent = nullptr);

    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // Stored for forms that set it; the page control does not use it.
    QColor Color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }

    // Asked whenever the user is about to change the page.
    TTabChangingEvent OnChanging;

    // Installs the page-change guard as OnChanging, keeping the handler set
    // before to be asked after the guard's own rules; gives the control the
    // hand cursor. A window calls it once, after linking its data.
    void HookChanging();

    // True when the user may leave the current page now (runs OnChanging).
    bool canChangePage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    // What the guard knows of the linked data; see the data-aware part.
    virtual std::array<bool, 7> sourcesEditing() const;
    virtual std::optional<bool> masterEmpty() const;

private:
    void guardChanging(bool &allow);

    int m_tag = 0;
    QColor m_color;
    TTabChangingEvent m_kept;
    bool m_hooked = false;
};
