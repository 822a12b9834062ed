#pragma once
// A page control that refuses to leave its page while a linked data source is
// being edited, or while the master query has no record (on the first page).
#include <QColor>
#include <QPointer>
#include <QTabWidget>
#include <array>
#include <functional>
#include <optional>

#include "platform/DataSource.h"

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

    // The data sources whose editing holds the page (DataSource1..7), and
    // the master query whose emptiness holds the first page.
    DataSource *dataSourceAt(int number) const;
    void setDataSourceAt(int number, DataSource *source);
    DataSource *DataSource1() const { return dataSourceAt(1); }
    void setDataSource1(DataSource *s) { setDataSourceAt(1, s); }
    DataSource *DataSource2() const { return dataSourceAt(2); }
    void setDataSource2(DataSource *s) { setDataSourceAt(2, s); }
    DataSource *DataSource3() const { return dataSourceAt(3); }
    void setDataSource3(DataSource *s) { setDataSourceAt(3, s); }
    DataSource *DataSource4() const { return dataSourceAt(4); }
    void setDataSource4(DataSource *s) { setDataSourceAt(4, s); }
    DataSource *DataSource5() const { return dataSourceAt(5); }
    void setDataSource5(DataSource *s) { setDataSourceAt(5, s); }
    DataSource *DataSource6() const { return dataSourceAt(6); }
    void setDataSource6(DataSource *s) { setDataSourceAt(6, s); }
    DataSource *DataSource7() const { return dataSourceAt(7); }
    void setDataSource7(DataSource *s) { setDataSourceAt(7, s); }
    DataSet *QyMaster() const { return m_master; }
    void setQyMaster(DataSet *query) { m_master = query; }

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

    // What the guard knows of the linked data.
    virtual std::array<bool, 7> sourcesEditing() const;
    virtual std::optional<bool> masterEmpty() const;

private:
    void guardChanging(bool &allow);

    int m_tag = 0;
    QColor m_color;
    TTabChangingEvent m_kept;
    std::array<QPointer<DataSource>, 7> m_sources;
    QPointer<DataSet> m_master;
    bool m_hooked = false;
};
