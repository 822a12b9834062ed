// velarchives: the archives register (档案管理系统).
#include "core/ProgramEntry.h"
#include "core/VelApplication.h"
#include "platform/ChineseFonts.h"

int main(int argc, char **argv)
{
    // Exceptions raised by event handlers end in the exception handler.
    VelApplication app(argc, argv);
    QApplication::setApplicationName("VelArchives");
    ChineseFonts::install();
    return ProgramEntry();
}
