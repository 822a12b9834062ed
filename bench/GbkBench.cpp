// Encoding text to GBK is on the path of every input limit and archive name.
#include "BenchRegistry.h"

#include <QElapsedTimer>

#include "platform/GbkText.h"

static int gbkEncode(const QStringList &)
{
    const QString text = QString::fromUtf8("档案管理系统 Archive 2024-03-16 第一卷 ").repeated(8);
    QElapsedTimer t;
    t.start();
    qint64 bytes = 0;
    for (int i = 0; i < 100000; ++i)
        bytes += Gbk::byteLength(text);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    bench::report("gbk-encode 100000 texts", ms, "ms");
    return bytes > 0 ? 0 : 1;
}

VEL_BENCH_SCENARIO("gbk-encode", "", true, gbkEncode);
