/*
 * Gives each thread its own ThreadCodec, built on first use.
 */
#include "core/BackupWorkers.h"

namespace vel_backup {

ThreadCodec &threadCodec()
{
    thread_local ThreadCodec codec;
    return codec;
}

} // namespace vel_backup
