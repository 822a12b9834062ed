/*
 * Guards page changes of a tab widget. An event filter on the tab bar and keyPressEvent catch
 * clicks, arrow and Home/End keys, wheel turns and Ctrl+Tab, Ctrl+PageUp or Ctrl+PageDown, and
 * drop them when canChangePage says no. canChangePage runs OnChanging, which HookChanging replaces
 * with guardChanging while keeping the handler set before. guardChanging passes the editing state
 * of the seven linked data sources and the master's emptiness to decidePageChange, shows any
 * warning, and asks the kept handler only when the change is allowed.
 */
#include "framework/VelPageControl.h"

#include <QKeyEvent>
#include <QTabBar>

#include "platform/UserPrompts.h"

PageChangeDecision decidePageChange(const std::array<bool, 7> &sourcesEditing,
                                    std::optional<bool> masterEmpty, int currentPage)
{
    PageChangeDecision d;
    // Any source in Edit or Insert refuses the change on every page, and the kept handler is not
    // asked.
    for (bool editing : sourcesEditing) {
        if (editing) {
            d.allow = false;
            d.callKept = false;
            d.warning = QString::fromUtf8("必须先保存或取消新增的数据或修改后的数据");
            return d;
        }
    }
    // An unlinked master (nullopt) counts as not empty. An empty master refuses only on page 0; on
    // other pages the change is allowed but the kept handler is skipped.
    if (masterEmpty.value_or(false)) {
        d.callKept = false;
        if (currentPage == 0) {
            d.allow = false;
            d.warning = QString::fromUtf8("没有主档数据记录，不能改变页面");
        }
    }
    return d;
}

TVelPageControl::TVelPageControl(QWidget *parent)
    : QTabWidget(parent)
{
    tabBar()->installEventFilter(this);
}

void TVelPageControl::HookChanging()
{
    // A second call returns at once; otherwise the guard would keep itself as the earlier handler.
    if (m_hooked)
        return;
    m_hooked = true;
    m_kept = OnChanging;
    OnChanging = [this](bool &allow) { guardChanging(allow); };
    setCursor(Qt::PointingHandCursor);
}

bool TVelPageControl::canChangePage()
{
    bool allow = true;
    if (OnChanging)
        OnChanging(allow);
    return allow;
}

void TVelPageControl::guardChanging(bool &allow)
{
    const PageChangeDecision d = decidePageChange(sourcesEditing(), masterEmpty(), currentIndex());
    if (!d.warning.isEmpty()) {
        UserPrompts::Message m;
        m.kind = UserPrompts::Kind::Warning;
        m.title = QString::fromUtf8("提示信息");
        m.text = d.warning;
        m.parent = window();
        UserPrompts::show(m);
    }
    allow = d.allow;
    // allow is set before the kept handler runs, so that handler can still set it to false.
    if (d.allow && d.callKept && m_kept)
        m_kept(allow);
}

DataSource *TVelPageControl::dataSourceAt(int number) const
{
    // Numbers outside 1..7 give no source; a QPointer gives null once its source is destroyed.
    return number >= 1 && number <= 7 ? m_sources[std::size_t(number - 1)].data() : nullptr;
}

void TVelPageControl::setDataSourceAt(int number, DataSource *source)
{
    if (number >= 1 && number <= 7)
        m_sources[std::size_t(number - 1)] = source;
}

std::array<bool, 7> TVelPageControl::sourcesEditing() const
{
    std::array<bool, 7> editing{};
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        // An unset or destroyed source counts as Inactive.
        const DataSetState state = m_sources[i] ? m_sources[i]->State() : DataSetState::Inactive;
        editing[i] = state == DataSetState::Edit || state == DataSetState::Insert;
    }
    return editing;
}

std::optional<bool> TVelPageControl::masterEmpty() const
{
    if (!m_master)
        return std::nullopt;
    return m_master->IsEmpty();
}

bool TVelPageControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != tabBar())
        return QTabWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        const int index = tabBar()->tabAt(me->position().toPoint());
        // Only a left click on another enabled tab is checked; returning true drops the event so
        // the tab bar does not switch.
        if (me->button() == Qt::LeftButton && index >= 0 && index != currentIndex()
            && tabBar()->isTabEnabled(index) && !canChangePage())
            return true;
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // With a single page there is nowhere to go, so the guard and its warning do not run.
        if ((key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down
             || key == Qt::Key_Home || key == Qt::Key_End)
            && count() > 1 && !canChangePage())
            return true;
        break;
    }
    case QEvent::Wheel:
        if (count() > 1 && !canChangePage())
            return true;
        break;
    default:
        break;
    }
    return QTabWidget::eventFilter(watched, event);
}

void TVelPageControl::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    const int key = event->key();
    const bool pageKey = ctrl
        && (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_PageUp || key == Qt::Key_PageDown);
    // A refused Ctrl page key is accepted here, so the base class never switches the page.
    if (pageKey && count() > 1 && !canChangePage()) {
        event->accept();
        return;
    }
    QTabWidget::keyPressEvent(event);
}
