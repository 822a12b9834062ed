// velarchives: the archives register (档案管理系统).
#include <QMainWindow>

#include "core/VelApplication.h"
#include "platform/ChineseFonts.h"

int main(int argc, char **argv)
{
    // Exceptions raised by event handlers end in the exception handler.
    VelApplication app(argc, argv);
    const QString title = QString::fromUtf8("档案管理系统");
    QApplication::setApplicationName("VelArchives");
    QApplication::setApplicationDisplayName(title);
    ChineseFonts::install();

    QMainWindow window;
    window.setObjectName("MainForm");
    window.setWindowTitle(title);
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
