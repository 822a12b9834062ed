// velarchives: the archives register (档案管理系统).
#include <QApplication>

#include "core/ProgramEntry.h"
#include "platform/ChineseFonts.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("VelArchives");
    ChineseFonts::install();
    return ProgramEntry();
}
