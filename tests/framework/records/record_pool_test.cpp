// Records handed out from shared chunks: each stays valid while held, whatever happens to the
// pool, the chunk's other records or the thread that made it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/records/KVHeartrate.h"
#include "framework/records/KVLocation.h"
#include "framework/records/KVRecordPool.h"

namespace {

TEST(RecordPool, ARecordHeldOutlivesItsPoolAndTheOtherRecordsOfItsChunk) {
    using Pool = KVRecordPool<KVLocation, 4>;
    std::vector<std::shared_ptr<KVLocation>> kept;
    {
        Pool pool;
        std::vector<std::shared_ptr<KVLocation>> all;
        for (int i = 0; i < 11; ++i) {  // two whole chunks and part of a third
            auto p = pool.make();
            EXPECT_EQ(p->gpsDataId(), 0);  // fresh, as its constructor made it
            p->setGpsDataId(i);
            all.push_back(p);
        }
        // The first and the last of a whole chunk, and the last one made.
        kept = {all[0], all[3], all[10]};
    }  // the pool and every other record go
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0]->gpsDataId(), 0);
    EXPECT_EQ(kept[1]->gpsDataId(), 3);
    EXPECT_EQ(kept[2]->gpsDataId(), 10);
    kept[0]->setLatitude(52.5f);  // still writable, and apart from its neighbours
    EXPECT_FLOAT_EQ(kept[1]->latitude(), 0.0f);
    EXPECT_FLOAT_EQ(kept[0]->latitude(), 52.5f);
}

TEST(RecordPool, ARecordFilledAndPassedOverIsTheNextOneTakenAcrossChunks) {
    KVRecordPool<KVLocation, 2> pool;
    std::vector<std::shared_ptr<KVLocation>> taken;
    for (int row = 0; row < 7; ++row) {  // odd rows are read and passed over
        KVLocation& p = pool.next();
        p.setGpsDataId(row);
        if (row % 2) continue;
        taken.push_back(pool.take());
    }
    ASSERT_EQ(taken.size(), 4u);
    for (std::size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i]->gpsDataId(), int(2 * i)) << i;
    EXPECT_EQ(pool.next().gpsDataId(), 0);  // past the last taken: fresh again in a new chunk
}

TEST(RecordPool, RecordsOfAThreadThatEndedStayValidAndEachIsItsOwn) {
    std::vector<std::shared_ptr<KVHeartrate>> made;
    std::thread worker([&made] {
        for (int i = 0; i < 300; ++i) {  // past a chunk of the default size
            auto sample = KVRecordPool<KVHeartrate>::makeOnThisThread();
            sample->setHeartrate(60 + i);
            made.push_back(std::move(sample));
        }
    });
    worker.join();
    ASSERT_EQ(made.size(), 300u);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(made[i]->heartrate(), 60 + i) << i;
    // Let go of all but one: the one held keeps its value.
    auto one = made[150];
    made.clear();
    EXPECT_EQ(one->heartrate(), 210);
    // The main thread's pool hands out records of its own.
    auto mine = KVRecordPool<KVHeartrate>::makeOnThisThread();
    EXPECT_NE(mine.get(), one.get());
    EXPECT_EQ(mine->heartrate(), 0);
}

}  // namespace
