// Fuzzes page building over templates from outside: a stream the run time
// accepts as a template is built into pages (counting and writing passes,
// with and without padding, and as one unbroken page), and every page
// written must read back with the page total the counting pass gave.
#include <QApplication>
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "platform/UserPrompts.h"
#include "reports/FixedReportCanvas.h"
#include "reports/ReportRunTime.h"

static FixedReportCanvas &canvas()
{
    static FixedReportCanvas c;
    return c;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_report_pages";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    ReportCanvas::setScreen(&canvas());
    UserPrompts::setMessageHandler([](const UserPrompts::Message &) { return QMessageBox::Ok; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TReportRunTime rt;
    rt.SetVarValue(QStringLiteral("单位名称"), QStringLiteral("档案室"));
    if (!rt.LoadFromBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size))))
        return 0;
    for (int mode = 0; mode < 3; ++mode) {
        rt.AddSpace = mode == 1;
        rt.NoPaging = mode == 2;
        const int count = rt.BuildPages(false, 0);
        rt.BuildPages(true, count);
        if (rt.PageCount() != count)
            std::abort(); // the passes disagree
        for (int n = 1; n <= rt.PageCount(); ++n)
            if (!rt.SelectPage(n))
                std::abort(); // a written page does not read back
    }
    return 0;
}
