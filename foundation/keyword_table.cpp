// The pattern file's keywords and their codes.
#include <cstring>

#include "foundation/record_array.h"

namespace filigra {
namespace {

// Maps keyword texts to codes and back through a record array filled when the table is
// constructed. Additions go through AddKeyword, which builds a zeroed entry, and AppendEntry,
// which copies it into the next slot. Both lookups scan the slots in order while the block is
// locked, so the first match wins when a code or text occurs twice.
constexpr std::int32_t kEntrySize = static_cast<std::int32_t>(sizeof(KeywordEntry));
constexpr std::int32_t kTableGrowthStep = 10;

struct Keyword {
    std::int32_t code;
    const char* text;
};

constexpr Keyword kKeywords[] = {
    {kKeywordLine, "<LINE>"},    {kKeywordBezier, "<BEZIER>"},   {kKeywordWidth, "WIDTH="},
    {kKeywordPointCount, "NP="}, {kKeywordPointList, "XYLIST="},
};

// The slots that may be read: those in use, never beyond the block.
std::int32_t ReadableSlots(const RecordArray& table) {
    // The count is checked against the capacity so that a scan stays inside the block: a count of
    // 12 with a capacity of 10 gives 10, a negative count gives 0.
    const std::int32_t count = table.GetCount();
    const std::int32_t capacity = table.GetCapacity();
    if (count < 0) {
        return 0;
    }
    return count < capacity ? count : capacity;
}

KeywordEntry EntryAt(const void* block, std::int32_t index) {
    KeywordEntry entry;
    std::memcpy(&entry,
                static_cast<const unsigned char*>(block) +
                    static_cast<std::size_t>(index) * sizeof(KeywordEntry),
                sizeof entry);
    return entry;
}

}  // namespace

KeywordTable::KeywordTable() {
    // The element size and growth step are set before Allocate, and AppendEntry refuses any other
    // element size.
    SetElementSize(kEntrySize);
    SetGrowthStep(kTableGrowthStep);
    Allocate();
    for (const Keyword& keyword : kKeywords) {
        AddKeyword(keyword.code, keyword.text);
    }
}

int KeywordTable::AddKeyword(std::int32_t code, const char* text) {
    if (text == nullptr) {
        return 0;
    }
    const std::size_t length = std::strlen(text);
    // A text of exactly kTextSize bytes is refused too, since its terminator needs a byte.
    if (length >= static_cast<std::size_t>(KeywordEntry::kTextSize)) {
        return 0;
    }
    KeywordEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.code = code;
    std::memcpy(entry.text, text, length + 1);
    return AppendEntry(&entry);
}

int KeywordTable::AppendEntry(const KeywordEntry* entry) {
    if (entry == nullptr || GetElementSize() != kEntrySize || EnsureRoom() == 0) {
        return 0;
    }
    void* block = Lock();
    if (block == nullptr) {
        return 0;
    }
    // The count is the index of the first free slot; it goes up only after the entry is copied
    // there.
    std::memcpy(static_cast<unsigned char*>(block) +
                    static_cast<std::size_t>(GetCount()) * sizeof(KeywordEntry),
                entry, sizeof(KeywordEntry));
    Unlock();
    IncrementCount();
    return 1;
}

// `out` needs room for kTextSize bytes: up to kTextSize - 1 of text and the terminator. It is left
// as it was when 0 is returned.
int KeywordTable::TextOfCode(std::int32_t code, char* out) {
    if (out == nullptr || GetElementSize() != kEntrySize) {
        return 0;
    }
    const void* block = Lock();
    if (block == nullptr) {
        return 0;
    }
    int found = 0;
    const std::int32_t slots = ReadableSlots(*this);
    for (std::int32_t i = 0; i < slots; ++i) {
        const KeywordEntry entry = EntryAt(block, i);
        if (entry.code == code) {
            const std::size_t length = strnlen(entry.text, KeywordEntry::kTextSize - 1);
            std::memcpy(out, entry.text, length);
            out[length] = '\0';
            found = 1;
            break;
        }
    }
    Unlock();
    return found;
}

int KeywordTable::CodeOfText(const char* text, std::int32_t* code) {
    if (text == nullptr || code == nullptr || GetElementSize() != kEntrySize) {
        return 0;
    }
    const void* block = Lock();
    if (block == nullptr) {
        return 0;
    }
    const std::size_t length = std::strlen(text);
    int found = 0;
    const std::int32_t slots = ReadableSlots(*this);
    for (std::int32_t i = 0; i < slots; ++i) {
        const KeywordEntry entry = EntryAt(block, i);
        // Equal lengths are required first, so "NP" (2) does not match "NP=" (3), and memcmp stays
        // within both texts.
        if (strnlen(entry.text, KeywordEntry::kTextSize) == length &&
            std::memcmp(entry.text, text, length) == 0) {
            *code = entry.code;
            found = 1;
            break;
        }
    }
    Unlock();
    return found;
}

}  // namespace filigra
