// Shared by the fuzz targets: reading a record from the input's bytes, the input's
// sections, the files of one run in a folder of this process, and a drawing sink that
// checks every call and keeps nothing.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/drawlib.h"
#include "platform/posix/posix_host.h"

namespace filigra::fuzz {

// Little-endian values from the front of the input; past its end every value is 0.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::int32_t Int() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        }
        return static_cast<std::int32_t>(v);
    }
    double Real() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v |= static_cast<std::uint64_t>(Byte()) << (8 * i);
        }
        double d;
        std::memcpy(&d, &v, sizeof d);
        return d;
    }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

    // What follows the values read so far.
    const std::uint8_t* Rest() const { return data_ + (at_ < size_ ? at_ : size_); }
    std::size_t RestSize() const { return at_ < size_ ? size_ - at_ : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The input's sections: its bytes cut at every separator line.
inline constexpr char kSeparator[] = "\n#~#\n";

inline std::vector<std::string> Sections(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> sections;
    const std::string all(reinterpret_cast<const char*>(data), size);
    const std::size_t width = sizeof kSeparator - 1;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = all.find(kSeparator, from);
        if (at == std::string::npos) {
            sections.push_back(all.substr(from));
            return sections;
        }
        sections.push_back(all.substr(from, at - from));
        from = at + width;
    }
}

// The points of a polyline or polygon: `declared` as the host would pass it. A count of
// 0 or less is passed as it stands; a positive count is honoured up to kMaxPoints (a
// real host's array holds as many points as it says, and so does this one), the input's
// points repeated to fill it. No points at all pass a null array.
struct Points {
    static constexpr std::int32_t kMaxPoints = 1 << 13;

    Points(std::int32_t declared, const std::uint8_t* bytes, std::size_t size) {
        std::vector<IntPoint> given;
        ByteReader reader(bytes, size);
        for (std::size_t i = 0; i + 8 <= size && given.size() < kMaxPoints; i += 8) {
            IntPoint p;
            p.x = reader.Int();
            p.y = reader.Int();
            given.push_back(p);
        }
        count = declared > kMaxPoints ? kMaxPoints : declared;
        if (given.empty()) {
            return;  // a null array
        }
        const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : given.size();
        points.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            points[i] = given[i % given.size()];
        }
    }
    const IntPoint* Data() const { return points.empty() ? nullptr : points.data(); }

    std::int32_t count = 0;
    std::vector<IntPoint> points;
};

// A folder of this process that every run writes its files into. (The working folder is
// left alone: the fuzzer's own relative paths depend on it.)
class RunFolder {
public:
    static RunFolder& Get() {
        static RunFolder folder;
        return folder;
    }

    // The folder with its final separator.
    const std::string& Path() const { return path_; }

    // Writes `bytes` to `name` in the folder; remembered for Clear.
    void Write(const std::string& name, const std::string& bytes) {
        const std::string full = path_ + name;
        if (FILE* f = std::fopen(full.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
            written_.push_back(full);
        }
    }
    void Remember(const std::string& name) { written_.push_back(path_ + name); }

    // Removes every file of the run before; the folder itself stays.
    void Clear() {
        for (const std::string& full : written_) {
            ::unlink(full.c_str());
        }
        written_.clear();
    }

private:
    RunFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/filigra-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern + "/";
    }

    ~RunFolder() {
        Clear();
        ::rmdir(path_.c_str());
    }

    std::string path_;
    std::vector<std::string> written_;
};

// A sink that reads everything it is given (so that the sanitizers see every point and
// record the library hands out) and keeps only counts.
class CheckingSink {
public:
    CheckingSink() {
        FiligraDrawingSink sink{};
        sink.context = this;
        sink.clipStart = &OnClipStart;
        sink.clipEnd = &OnClipEnd;
        sink.fillRectangle = &OnFillRectangle;
        sink.drawLineSegment = &OnDrawLineSegment;
        FiligraSetDrawingSink(&sink);
    }
    ~CheckingSink() { FiligraSetDrawingSink(nullptr); }
    CheckingSink(const CheckingSink&) = delete;
    CheckingSink& operator=(const CheckingSink&) = delete;

    std::uint64_t calls = 0;
    std::int64_t clipDepth = 0;
    std::uint64_t sum = 0;  // of everything read, so that no read is optimised away

private:
    static CheckingSink& Of(void* context) { return *static_cast<CheckingSink*>(context); }
    static void OnClipStart(void* context, int32_t, int32_t count, const IntPoint* points,
                            int32_t) {
        CheckingSink& self = Of(context);
        ++self.calls;
        ++self.clipDepth;
        for (std::int32_t i = 0; points != nullptr && i < count; ++i) {
            self.sum += static_cast<std::uint32_t>(points[i].x ^ points[i].y);
        }
    }
    static void OnClipEnd(void* context) {
        CheckingSink& self = Of(context);
        ++self.calls;
        --self.clipDepth;
    }
    static void OnFillRectangle(void* context, int32_t left, int32_t top, int32_t width,
                                int32_t height, int32_t, int32_t, const PenRecord* pen,
                                const BrushRecord* brush) {
        CheckingSink& self = Of(context);
        ++self.calls;
        self.sum +=
            static_cast<std::uint32_t>(left ^ top ^ width ^ height ^ pen->colour ^ brush->colour);
    }
    static void OnDrawLineSegment(void* context, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                  const PenRecord* pen) {
        CheckingSink& self = Of(context);
        ++self.calls;
        self.sum += static_cast<std::uint32_t>(x1 ^ y1 ^ x2 ^ y2 ^ pen->width ^ pen->style);
    }
};

// Who holds `path` open, for the log of a run whose file could not be opened: the lines of
// /proc/locks on its inode and every descriptor of every process that leads to it.
inline void DescribeHolders(const std::string& path) {
    struct stat file;
    if (::stat(path.c_str(), &file) != 0) {
        std::fprintf(stderr, "holders of %s: the file is gone\n", path.c_str());
        return;
    }
    const unsigned long long inode = file.st_ino;
    std::fprintf(stderr, "holders of %s (inode %llu), this process is %d:\n", path.c_str(), inode,
                 static_cast<int>(::getpid()));
    std::ifstream locks("/proc/locks");
    const std::string suffix = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find(suffix) != std::string::npos) {
            std::fprintf(stderr, "  lock: %s\n", line.c_str());
        }
    }
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return;
    }
    while (const dirent* p = ::readdir(processes)) {
        if (p->d_name[0] < '0' || p->d_name[0] > '9') {
            continue;
        }
        const std::string base = std::string("/proc/") + p->d_name;
        DIR* fds = ::opendir((base + "/fd").c_str());
        if (fds == nullptr) {
            continue;
        }
        while (const dirent* f = ::readdir(fds)) {
            struct stat target;
            const std::string link = base + "/fd/" + f->d_name;
            if (f->d_name[0] != '.' && ::stat(link.c_str(), &target) == 0 &&
                target.st_ino == file.st_ino && target.st_dev == file.st_dev) {
                std::string comm;
                std::getline(std::ifstream(base + "/comm"), comm);
                std::string status;
                std::ifstream statusFile(base + "/status");
                std::string ppid;
                for (std::string line; std::getline(statusFile, line);) {
                    if (line.rfind("PPid:", 0) == 0) {
                        ppid = line.substr(5);
                    }
                }
                std::fprintf(stderr, "  process %s (%s, parent%s) descriptor %s\n", p->d_name,
                             comm.c_str(), ppid.c_str(), f->d_name);
            }
        }
        ::closedir(fds);
    }
    ::closedir(processes);
}

// Stops the run with a message when a property that must hold does not.
inline void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz property failed: %s\n", what);
        std::abort();
    }
}

}  // namespace filigra::fuzz
