#pragma once
// ---- blocks on every core ------------------------------------------------------------
// Every block is a zlib stream of its own, so blocks are compressed and inflated
// on worker threads and written in their order: the archive is the same, byte
// for byte, as one thread makes it. A bounded number of blocks is in flight, so
// memory stays flat whatever the size of the files.
#include "core/VelBackupFile.h"

#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <zlib.h>

namespace vel_backup {

// A fixed set of threads running queued jobs.
class BlockWorkers
{
public:
    explicit BlockWorkers(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~BlockWorkers()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }
    void run(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }
    // `wanted` threads, or one per core for 0.
    static int threadCount(int wanted)
    {
        return wanted > 0 ? wanted : std::max(1, int(std::thread::hardware_concurrency()));
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            job();
        }
    }

    std::vector<std::thread> m_threads;
    std::deque<std::function<void()>> m_jobs;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
};

// One block on its way through a worker: what was read, what the worker made
// of it, and whether it is done.
struct Block
{
    // Not zero-filled: every byte used is written first.
    std::unique_ptr<char[]> sourceBytes {new char[TVelBackupFile::BlockSize]};
    std::unique_ptr<char[]> resultBytes {new char[TVelBackupFile::BlockSize]};
    qint64 size = 0;    // bytes in `source`
    qint32 length = 0;  // backup: the length field; restore: the stored one
    int produced = 0;   // restore: bytes inflated into `result`
    int error = 0;      // an error met while reading it, reported in its turn
    bool ok = true;     // the worker's codec succeeded
    bool endOfRun = false;
    bool done = false;
    std::mutex mutex;
    std::condition_variable finished;

    // Ready to carry another block.
    void clear()
    {
        size = 0;
        length = 0;
        produced = 0;
        error = 0;
        ok = true;
        endOfRun = false;
        done = false;
    }

    void markDone()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        finished.notify_all();
    }
    void waitDone()
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
};

// The deflate and inflate streams of a worker thread, reset for every block
// (which makes the same bytes as a fresh stream).
struct ThreadCodec
{
    z_stream deflater {};
    int deflateLevel = 0;
    bool deflaterReady = false;
    z_stream inflater {};
    bool inflaterReady = false;

    ~ThreadCodec()
    {
        if (deflaterReady)
            deflateEnd(&deflater);
        if (inflaterReady)
            inflateEnd(&inflater);
    }

    // The block as the archive stores it: length > 0 compressed into
    // `result`, length < 0 stored as read (its stream would not fit).
    void compress(Block &b, int level)
    {
        if (deflaterReady && deflateLevel != level) {
            deflateEnd(&deflater);
            deflaterReady = false;
        }
        if (!deflaterReady) {
            deflater = z_stream {};
            if (deflateInit(&deflater, level) != Z_OK) {
                b.ok = false;
                return;
            }
            deflaterReady = true;
            deflateLevel = level;
        } else if (deflateReset(&deflater) != Z_OK) {
            b.ok = false;
            return;
        }
        deflater.next_in = reinterpret_cast<Bytef *>(b.sourceBytes.get());
        deflater.avail_in = uInt(b.size);
        deflater.next_out = reinterpret_cast<Bytef *>(b.resultBytes.get());
        deflater.avail_out = uInt(TVelBackupFile::BlockSize);
        const int rc = deflate(&deflater, Z_FINISH);
        if (rc == Z_STREAM_END)
            b.length = qint32(TVelBackupFile::BlockSize - int(deflater.avail_out));
        else if (rc == Z_OK)
            b.length = -qint32(b.size);
        else
            b.ok = false;
    }

    // One complete stream, wholly used, that fits the block: anything else
    // (truncated, too long, a preset dictionary, bytes left over) is damage.
    void inflateBlock(Block &b)
    {
        if (!inflaterReady) {
            inflater = z_stream {};
            if (inflateInit(&inflater) != Z_OK) {
                b.ok = false;
                return;
            }
            inflaterReady = true;
        } else if (inflateReset(&inflater) != Z_OK) {
            b.ok = false;
            return;
        }
        inflater.next_in = reinterpret_cast<Bytef *>(b.sourceBytes.get());
        inflater.avail_in = uInt(b.size);
        inflater.next_out = reinterpret_cast<Bytef *>(b.resultBytes.get());
        inflater.avail_out = uInt(TVelBackupFile::BlockSize);
        if (inflate(&inflater, Z_NO_FLUSH) != Z_STREAM_END || inflater.avail_in != 0) {
            b.ok = false;
            return;
        }
        b.produced = TVelBackupFile::BlockSize - int(inflater.avail_out);
    }
};

// Blocks are used again rather than allocated for every 16 KB of a file: a
// finished block, wherever its last user drops it, goes back to the run's
// pool, and its buffers stay mapped.
class BlockPool : public std::enable_shared_from_this<BlockPool>
{
public:
    std::shared_ptr<Block> take()
    {
        Block *block = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                block = m_free.back().release();
                m_free.pop_back();
            }
        }
        if (block)
            block->clear();
        else
            block = new Block;
        std::weak_ptr<BlockPool> pool = weak_from_this();
        return std::shared_ptr<Block>(block, [pool](Block *b) {
            if (auto p = pool.lock())
                p->give(b);
            else
                delete b;
        });
    }

private:
    void give(Block *b)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.emplace_back(b);
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Block>> m_free;
};

ThreadCodec &threadCodec();

// Blocks allowed in flight per worker thread.
constexpr int BlocksAheadPerThread = 4;

} // namespace vel_backup
