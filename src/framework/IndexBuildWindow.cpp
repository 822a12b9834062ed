#include "framework/IndexBuildWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWindow>

#include "core/FieldDefinitions.h"
#include "core/VelFun.h"
#include "framework/ThreadForm.h"
#include "framework/VelThread.h"
#include "platform/DataEngine.h"
#include "platform/JobEvents.h"
#include "platform/DatabaseSchema.h"
#include "platform/SilentAbort.h"

namespace IndexBuildWindow {

namespace {

// Handles events until the busy window is on the screen and painted: the
// build that follows handles none. A window server that never shows it is
// not waited for longer than half a second.
void paintBeforeTheBuild(TThreadForm *form)
{
    if (!form)
        return;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        JobEvents::serve();
        const QWindow *window = form->windowHandle();
        if ((window && window->isExposed()) || waited.elapsed() >= 500)
            break;
        QThread::msleep(10);
    }
    form->repaint();
    JobEvents::serve();
}

} // namespace

namespace {
// Set while a QuietOpening lives: whether a full disk ended an opening.
bool *quietNoRoom = nullptr;
bool quietNoRoomValue = false;
} // namespace

QuietOpening::QuietOpening()
{
    quietNoRoomValue = false;
    quietNoRoom = &quietNoRoomValue;
}

QuietOpening::~QuietOpening() { quietNoRoom = nullptr; }

bool QuietOpening::noRoom() const { return quietNoRoomValue; }

QString caption() { return QStringLiteral("正在建立档案库索引，以加快列表显示......"); }

QString diskFullAtOpeningText()
{
    return QStringLiteral("磁盘空间不足：档案库升级需要更多的可用磁盘空间。\n档案库没有改变，"
                          "请腾出磁盘空间后重新启动本系统。");
}

QString diskFullText()
{
    return QStringLiteral("磁盘空间不足：建立档案库索引需要更多的可用磁盘空间。\n档案库没有改变。");
}

void present(const std::function<void()> &build, bool opening)
{
    TVelThread busy;
    busy.Caption = caption();
    busy.Kind = crCopy;
    busy.Start();
    paintBeforeTheBuild(busy.Form());
    try {
        build();
    } catch (const EngineError &e) {
        busy.Finish();
        if (!e.diskFull())
            throw;
        // The build's transaction was rolled back: nothing of it is kept.
        if (opening && quietNoRoom)
            *quietNoRoom = true;
        else
            ShowWarning(opening ? diskFullAtOpeningText() : diskFullText());
        if (opening)
            SilentAbort::raise();
        return;
    }
    busy.Finish();
}

void install()
{
    DatabaseSchema::setIndexSource(&FieldDefinitions::definedIndexes);
    DatabaseSchema::setIndexBuildPresenter(&present);
}

void uninstall()
{
    DatabaseSchema::setIndexSource({});
    DatabaseSchema::setIndexBuildPresenter({});
}

} // namespace IndexBuildWindow
