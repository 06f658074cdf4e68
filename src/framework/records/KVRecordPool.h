#pragma once
// A ride's records handed out from chunks: each record a shared_ptr that shares its chunk
// (aliasing), so a 10-hour ride's tens of thousands of points and samples cost a few hundred
// allocations instead of one each, and no control block nor allocator header beside each
// record (a heart-rate sample of 32 bytes took 64 on its own). A chunk lives while any of its
// records is held; a chunk's records are made as its constructor makes them and are each handed
// out once, never reused.
#include <cstddef>
#include <memory>

template <class T, std::size_t N = 256>
class KVRecordPool {
public:
    static constexpr std::size_t kChunk = N;

    // A fresh record from this pool.
    std::shared_ptr<T> make() {
        next();
        return take();
    }

    // The record the next take() hands out, to be filled before it is taken: a row read into it
    // and then passed over leaves it to the next row.
    T& next() {
        if (!chunk_ || used_ == N) {
            chunk_ = std::make_shared<Chunk>();
            used_ = 0;
        }
        return chunk_->records[used_];
    }
    // Hands out the record next() answered, as it stands.
    std::shared_ptr<T> take() { return std::shared_ptr<T>(chunk_, &chunk_->records[used_++]); }

    // A fresh record from the calling thread's pool (records are made on the main thread, the
    // database's and the web queues' threads: no lock between them).
    static std::shared_ptr<T> makeOnThisThread() {
        thread_local KVRecordPool pool;
        return pool.make();
    }

private:
    struct Chunk {
        Chunk() {}  // each record as its constructor makes it, no zeroing of the chunk first
        T records[N];
    };
    std::shared_ptr<Chunk> chunk_;
    std::size_t used_ = 0;
};
