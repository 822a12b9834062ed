#include "app/HelpWindow.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

THelpForm::THelpForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("档案管理系统帮助"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(720, 560);
    auto *layout = new QVBoxLayout(this);
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setAccessibleName(QStringLiteral("帮助内容"));
    Browser->setOpenLinks(true);
    layout->addWidget(Browser);
}

// The pages are compiled into the program's library; the resource must be
// named from the global namespace.
static void initHelpPages() { Q_INIT_RESOURCE(Help); }

namespace Help {

namespace {

QPointer<THelpForm> &helpWindow()
{
    static QPointer<THelpForm> window;
    return window;
}

// F1 that no shortcut of the window took opens the help of the window it
// was pressed in.
class F1Filter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        QWidget *window = widget->window();
        if (window == helpWindow())
            return true;
        Show(window->objectName(), window);
        return true;
    }
};

} // namespace

void Install()
{
    initHelpPages();
    static F1Filter *filter = nullptr;
    if (!filter) {
        filter = new F1Filter(qApp);
        qApp->installEventFilter(filter);
    }
}

QUrl PageOf(const QString &windowName)
{
    const QString page = QStringLiteral(":/help/%1.html").arg(windowName);
    if (!windowName.isEmpty() && QFile::exists(page))
        return QUrl(QStringLiteral("qrc") + page);
    return QUrl(QStringLiteral("qrc:/help/index.html"));
}

THelpForm *Show(const QString &windowName, QWidget *over)
{
    Install();
    QPointer<THelpForm> &window = helpWindow();
    // A modal window blocks every window but its own: the help then opens as
    // a window of the modal one.
    QWidget *modal = QApplication::activeModalWidget();
    if (window && modal && window->parentWidget() != modal) {
        window->close();
        window = nullptr;
    }
    if (!window) {
        // A modal window blocks every other window: the help opens over it.
        QWidget *owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : over;
        window = new THelpForm(owner ? owner->window() : nullptr);
    }
    window->Browser->setSource(PageOf(windowName));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace Help
