// The readers' observers against the writers: the input's first byte chooses the kind
// (even: a pattern file, odd: a definition file), the rest is the file. It is loaded with
// an observer; the observer never changes what is read. When the observer reports nothing
// that loses or changes what the file says, what was read is saved, and the saved file
// must read back to the same records, field by field up to the six significant digits a
// save writes, and read clean: the observer hears nothing at all about it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "definition/definition.h"
#include "foundation/toolbox.h"
#include "fuzz/fuzz_support.h"
#include "pattern/pattern.h"
#include "platform/files.h"

namespace {

using filigra::KazariSenDef;
using filigra::Pattern;
using filigra::ShapeRecord;
using filigra::fuzz::Require;
using filigra::fuzz::RunFolder;

// Require for a load, with the system's reason and the file's holders when the file could
// not be opened.
void RequireLoaded(int loaded, const std::string& path, const char* what) {
    if (loaded != 1) {
        std::fprintf(stderr, "the file system says: %s\n", filigra::platform::LastFileError());
        filigra::fuzz::DescribeHolders(path);
    }
    Require(loaded == 1, what);
}

// A real as a save writes it and the reader reads it back.
double Saved(double value) {
    char text[filigra::ToolBox::kRealTextSize];
    return filigra::Tools().ParseReal(filigra::Tools().FormatReal(value, text));
}

bool SameReal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Hears everything the pattern reader says besides its records.
class PatternLossLog : public filigra::PatternReadObserver {
public:
    void OnNotice(filigra::PatternReadIssue, std::uint32_t) override { loses = heard = true; }
    void OnStop(filigra::PatternReadIssue, std::uint32_t) override { loses = heard = true; }
    void OnFinding(const filigra::PatternFinding& finding) override {
        heard = true;
        loses = loses || filigra::PatternFindingLoses(finding.kind);
    }
    bool loses = false;
    bool heard = false;
};

bool SameRecord(const ShapeRecord& a, const ShapeRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckPattern(RunFolder& folder) {
    Pattern plain;
    plain.Path().SetFull((folder.Path() + "in.KSP").c_str());
    RequireLoaded(plain.Load(), folder.Path() + "in.KSP", "a file that opens loads");
    Pattern read;
    PatternLossLog log;
    read.Path().SetFull((folder.Path() + "in.KSP").c_str());
    read.SetReadObserver(&log);
    RequireLoaded(read.Load(), folder.Path() + "in.KSP",
                  "a file that opens loads with an observer");
    read.SetReadObserver(nullptr);
    Require(read.GetCount() == plain.GetCount(), "the observer changes no count");
    ShapeRecord a{};
    ShapeRecord b{};
    for (std::int32_t i = 0; plain.GetRecord(i, a); ++i) {
        read.GetRecord(i, b);
        Require(SameRecord(a, b), "the observer changes no record");
    }
    if (log.loses) {
        return;
    }
    read.Path().SetFull((folder.Path() + "out.KSP").c_str());
    if (read.Save() != 1) {
        return;  // a shape its handler refuses is not saved; the file check counts it
    }
    Pattern again;
    PatternLossLog againLog;
    again.Path().SetFull((folder.Path() + "out.KSP").c_str());
    again.SetReadObserver(&againLog);
    RequireLoaded(again.Load(), folder.Path() + "out.KSP", "a saved file loads");
    Require(!againLog.heard, "a saved file reads clean");
    Require(again.GetCount() == read.GetCount(), "a saved file holds every record");
    for (std::int32_t i = 0; read.GetRecord(i, a); ++i) {
        again.GetRecord(i, b);
        Require(a.kind == b.kind && a.pointCount == b.pointCount && a.width == b.width,
                "a saved record has the same kind, count and width");
        // All 16: the points beyond the count are those earlier lists left, which the
        // saved lists leave alike when every list gave exactly its block's points.
        for (std::int32_t p = 0; p < filigra::kMaxShapePoints; ++p) {
            Require(SameReal(Saved(a.x[p]), b.x[p]) && SameReal(Saved(a.y[p]), b.y[p]),
                    "a saved record has the same points");
        }
    }
}

// Hears everything the definition reader says besides its normal end.
class DefinitionLossLog : public filigra::DefinitionReadObserver {
public:
    void OnDefinitionRead(const filigra::DefinitionReadEvent& event) override {
        using Kind = filigra::DefinitionReadKind;
        if (event.kind == Kind::kEndOfFile) {
            return;
        }
        heard = true;
        // The notes: what they describe is saved as the library read it.
        const bool note = event.kind == Kind::kEndInLine || event.kind == Kind::kWidthMissing ||
                          event.kind == Kind::kBareLineFeed;
        loses = loses || !note;
    }
    bool loses = false;
    bool heard = false;
};

std::string Joined(const filigra::PathParts& parts) {
    return std::string(parts.folder) + parts.baseName + parts.extension;
}

void CheckDefinition(RunFolder& folder) {
    KazariSenDef plain;
    plain.Path().SetFull((folder.Path() + "in.KZS").c_str());
    RequireLoaded(plain.Load(), folder.Path() + "in.KZS", "a file that opens loads");
    KazariSenDef read;
    DefinitionLossLog log;
    read.Path().SetFull((folder.Path() + "in.KZS").c_str());
    read.SetReadObserver(&log);
    RequireLoaded(read.Load(), folder.Path() + "in.KZS",
                  "a file that opens loads with an observer");
    read.SetReadObserver(nullptr);
    Require(Joined(read.StartPattern()) == Joined(plain.StartPattern()) &&
                Joined(read.MiddlePattern()) == Joined(plain.MiddlePattern()) &&
                Joined(read.EndPattern()) == Joined(plain.EndPattern()) &&
                std::strcmp(read.GetComment(), plain.GetComment()) == 0 &&
                SameReal(read.GetWidth(), plain.GetWidth()),
            "the observer changes nothing");
    if (log.loses) {
        return;
    }
    read.Path().SetFull((folder.Path() + "out.KZS").c_str());
    Require(read.Save() == 1, "a definition saves");
    KazariSenDef again;
    DefinitionLossLog againLog;
    again.Path().SetFull((folder.Path() + "out.KZS").c_str());
    again.SetReadObserver(&againLog);
    RequireLoaded(again.Load(), folder.Path() + "out.KZS", "a saved file loads");
    Require(!againLog.heard, "a saved file reads clean");
    Require(Joined(again.StartPattern()) == Joined(read.StartPattern()) &&
                Joined(again.MiddlePattern()) == Joined(read.MiddlePattern()) &&
                Joined(again.EndPattern()) == Joined(read.EndPattern()),
            "a saved definition names the same patterns");
    Require(std::strcmp(again.GetComment(), read.GetComment()) == 0,
            "a saved definition has the same comment");
    Require(SameReal(again.GetWidth(), Saved(read.GetWidth())),
            "a saved definition has the same width");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    RunFolder& folder = RunFolder::Get();
    folder.Clear();
    const bool definition = (data[0] & 1) != 0;
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    filigra::ToolBox tools;
    if (definition) {
        folder.Write("in.KZS", file);
        folder.Remember("out.KZS");
        CheckDefinition(folder);
    } else {
        folder.Write("in.KSP", file);
        folder.Remember("out.KSP");
        CheckPattern(folder);
    }
    return 0;
}
