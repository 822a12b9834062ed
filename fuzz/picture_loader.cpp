// Fuzz target for the picture loader: the same bytes are decoded as a bitmap and
// as a JPEG. The limits are lowered so that the largest picture a header may
// claim still decodes at a speed the fuzzer can use; success must always mean
// a picture within them.
#include <cstddef>
#include <cstdint>

#include <QtGlobal>

#include "platform/PictureLoader.h"

// Qt's bitmap reader warns on stderr about bad palettes and seeks; the
// warnings say nothing the result does not, and writing them slows the run.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PictureLoader::Limits limits;
    limits.maxSide = 4096;
    limits.maxPixels = 1024 * 1024;
    limits.maxScans = 100;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     qsizetype(size));
    for (auto format : {PictureLoader::Format::Bitmap, PictureLoader::Format::Jpeg}) {
        const PictureLoader::Result r = PictureLoader::decode(bytes, format, limits);
        if (r.ok() && (r.image.isNull() || r.image.width() > limits.maxSide
                       || r.image.height() > limits.maxSide))
            __builtin_trap(); // success must mean a picture within the limits
    }
    return 0;
}
