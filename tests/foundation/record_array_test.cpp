/*
 * Checks a growable block of equal-sized raw records. A user sets the element size and growth
 * step, calls Allocate, and then for each record calls EnsureRoom, Lock, writes the bytes, Unlock
 * and IncrementCount. Append follows that order and RecordHolds reads a slot back, so the tests
 * can tell whether records survive growth, emptying and refused requests.
 */
#include "foundation/record_array.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

using filigra::RecordArray;

constexpr std::int32_t kRecordSize = 24;

// Appends a record whose bytes all hold `value`, the way the library's users do.
int Append(RecordArray& array, unsigned char value) {
    // Room is made before the block is locked, because growth may replace the block and leave an
    // earlier pointer stale.
    if (array.EnsureRoom() == 0) {
        return 0;
    }
    auto* block = static_cast<unsigned char*>(array.Lock());
    // Until IncrementCount runs, the count is the index of the first free slot: with 3 records of
    // 24 bytes the new one starts at byte 72.
    std::memset(block + array.GetCount() * array.GetElementSize(), value,
                static_cast<std::size_t>(array.GetElementSize()));
    array.Unlock();
    array.IncrementCount();
    return 1;
}

// The index is not checked against the count, only the caller keeps it inside the block. A slot
// past the count can thus be inspected on purpose.
bool RecordHolds(RecordArray& array, std::int32_t index, unsigned char value) {
    const auto* block = static_cast<const unsigned char*>(array.Lock());
    bool same = true;
    for (std::int32_t i = 0; i < array.GetElementSize(); ++i) {
        same = same && block[index * array.GetElementSize() + i] == value;
    }
    array.Unlock();
    return same;
}

TEST(RecordArray, ANewArrayHasNoBlockAndNoRoom) {
    RecordArray array;
    EXPECT_EQ(array.GetElementSize(), 1);
    EXPECT_EQ(array.GetGrowthStep(), 1);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.GetCount(), 0);
    // EnsureRoom does not stand in for Allocate: without a block it fails. Free, in contrast,
    // succeeds with nothing to release.
    EXPECT_EQ(array.EnsureRoom(), 0);
    EXPECT_EQ(array.Lock(), nullptr);
    EXPECT_EQ(array.Free(), 1);
}

TEST(RecordArray, GrowsByItsStepAndKeepsTheRecords) {
    RecordArray array;
    array.SetElementSize(kRecordSize).SetGrowthStep(10);
    ASSERT_EQ(array.Allocate(), 1);
    EXPECT_EQ(array.GetCapacity(), 10);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(Append(array, static_cast<unsigned char>(i + 1)), 1);
    }
    EXPECT_EQ(array.GetCapacity(), 10);
    // The eleventh record finds all 10 slots taken, so this append adds one step and the capacity
    // becomes 20.
    ASSERT_EQ(Append(array, 11), 1);
    EXPECT_EQ(array.GetCapacity(), 20);
    EXPECT_EQ(array.GetCount(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_TRUE(RecordHolds(array, i, static_cast<unsigned char>(i + 1))) << i;
    }

    // Emptied with SetCount 0: the block stays and the next record goes to slot 0.
    array.SetCount(0);
    EXPECT_EQ(array.GetCapacity(), 20);
    ASSERT_EQ(Append(array, 0xAB), 1);
    EXPECT_TRUE(RecordHolds(array, 0, 0xAB));
    // Slot 1 still holds the 2 from the first round, although the count is now 1: setting the
    // count clears no bytes.
    EXPECT_TRUE(RecordHolds(array, 1, 2));
    EXPECT_EQ(array.Free(), 1);
    EXPECT_EQ(array.Lock(), nullptr);
}

TEST(RecordArray, AFailedGrowthLeavesBlockCapacityAndRecords) {
    // A block beyond what a signed 32-bit offset can reach is refused.
    RecordArray array;
    array.SetElementSize(1 << 20).SetGrowthStep(10);
    ASSERT_EQ(array.Allocate(), 1);
    ASSERT_EQ(Append(array, 0x5A), 1);
    void* before = array.Lock();
    array.Unlock();

    // Only the count is raised, no records are written. 2100 records of 1,048,576 bytes are
    // 2,202,009,600 bytes, above the signed 32-bit limit of 2,147,483,647.
    array.SetCount(2100);  // the next record would need a block above 2 GiB
    EXPECT_EQ(array.EnsureRoom(), 0);
    EXPECT_EQ(array.GetCapacity(), 10);
    // The same address as before shows that the refused growth neither moved nor released the
    // block.
    EXPECT_EQ(array.Lock(), before);
    array.Unlock();
    array.SetCount(1);
    EXPECT_TRUE(RecordHolds(array, 0, 0x5A));
}

TEST(RecordArray, SizesThatCannotMakeABlockFail) {
    const struct {
        std::int32_t elementSize;
        std::int32_t growthStep;
        const char* why;
    } cases[] = {
        {INT32_MAX, INT32_MAX, "element size times capacity overflows"},
        {-24, 10, "negative element size"},
        {24, -10, "negative growth step"},
    };
    for (const auto& c : cases) {
        RecordArray array;
        array.SetElementSize(c.elementSize).SetGrowthStep(c.growthStep);
        EXPECT_EQ(array.Allocate(), 0) << c.why;
        EXPECT_EQ(array.Lock(), nullptr) << c.why;
        // After a refused Allocate there is still no block, so EnsureRoom must fail too rather
        // than try the bad sizes again.
        EXPECT_EQ(array.EnsureRoom(), 0) << c.why;
    }
    // A growth step that cannot grow the capacity fails instead of looping.
    RecordArray array;
    array.SetElementSize(kRecordSize).SetGrowthStep(0);
    // Allocate accepts a step of 0, so the refusal has to come from EnsureRoom.
    ASSERT_EQ(array.Allocate(), 1);
    EXPECT_EQ(array.EnsureRoom(), 0);
}

}  // namespace
