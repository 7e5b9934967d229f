// The library's one container: fixed-size records in a single movable memory block,
// grown by a fixed step of records. Records are plain bytes.
#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace filigra {

class RecordArray {
public:
    RecordArray();
    ~RecordArray();
    RecordArray(const RecordArray&) = delete;
    RecordArray& operator=(const RecordArray&) = delete;

    RecordArray& SetElementSize(std::int32_t size);
    RecordArray& SetGrowthStep(std::int32_t step);
    RecordArray& SetCapacity(std::int32_t capacity);
    RecordArray& SetCount(std::int32_t count);
    std::int32_t GetElementSize() const { return elementSize_; }
    std::int32_t GetGrowthStep() const { return growthStep_; }
    std::int32_t GetCapacity() const { return capacity_; }
    std::int32_t GetCount() const { return count_; }
    void IncrementCount();

    // The first block, of growth-step records. 1, or 0 when the memory cannot be had.
    int Allocate();
    // Room for one more record. 1, or 0 (no block, or the block cannot grow; then the
    // block, capacity and records are as they were).
    int EnsureRoom();
    // Releases the block; 1 when no block remains.
    int Free();

    // The first byte of the block, fixed until Unlock; nullptr without a block.
    void* Lock();
    void Unlock();

    // Copies one record of the element size from `record` to the end, after EnsureRoom.
    // 1, or 0 (no room could be had, or no block; nothing changed).
    int AppendElement(const void* record);
    // Copies record `index` into `out` (the element size's bytes). 1, or 0 (an index
    // outside the count, or no block; out unchanged).
    int CopyElement(std::int32_t index, void* out);

private:
    platform::BlockHandle block_ = nullptr;
    std::int32_t elementSize_ = 1;
    std::int32_t growthStep_ = 1;
    std::int32_t capacity_ = 0;
    std::int32_t count_ = 0;
};

// Keyword codes of the pattern file.
inline constexpr std::int32_t kKeywordLine = 1;
inline constexpr std::int32_t kKeywordBezier = 2;
inline constexpr std::int32_t kKeywordWidth = 101;
inline constexpr std::int32_t kKeywordPointCount = 111;
inline constexpr std::int32_t kKeywordPointList = 112;

struct KeywordEntry {
    static constexpr int kTextSize = 20;
    std::int32_t code;
    char text[kTextSize];
};
static_assert(sizeof(KeywordEntry) == 24, "KeywordEntry is 24 bytes");

// The pattern file's keywords: "<LINE>" 1, "<BEZIER>" 2, "WIDTH=" 101, "NP=" 111,
// "XYLIST=" 112, filled at construction.
class KeywordTable : public RecordArray {
public:
    KeywordTable();

    // Appends (code, text); a text of more than 19 bytes is refused (0).
    int AddKeyword(std::int32_t code, const char* text);
    int AppendEntry(const KeywordEntry* entry);
    // 1 with the text copied into out (at least 20 bytes); 0 and out unchanged when the
    // code is not in the table.
    int TextOfCode(std::int32_t code, char* out);
    // 1 with *code set; 0 and *code unchanged when no entry has exactly this text.
    int CodeOfText(const char* text, std::int32_t* code);
};

}  // namespace filigra
