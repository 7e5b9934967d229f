// A small Windows host for tests: reads a scene, loads Filigra.dll as a host does, looks up
// both exports by their decorated names, and calls them with the scene's records. The
// drawing trace comes from the Tessro.dll beside it; after each call this program adds the
// "return NAME RESULT" line, so that its output is the trace of `filigra trace`.
//
// Usage: filigra_host [--hold FILE] SCENE
//   --hold FILE  keeps FILE open, shared with nobody, while the calls run.
// Exit codes: 0 done, 2 the scene cannot be read or run, 3 the library cannot be loaded or
// FILE cannot be held.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/scene.h"
#include "tools/win32/trace_output.h"

// The records are handed over as they lie in memory: the 32-bit layouts of the interface.
static_assert(sizeof(void*) == 4, "the host is a 32-bit program");
static_assert(sizeof(HatchingParams) == 424, "HatchingParams layout");
static_assert(sizeof(KazariSenParams) == 328, "KazariSenParams layout");

namespace {

constexpr int kExitOk = 0;
constexpr int kExitUnusable = 1;  // a decorative line's definition could not be used, as the tool
constexpr int kExitScene = 2;
constexpr int kExitLoad = 3;

// How a host sees the exports: one record pointer, the Win32 standard calling convention.
using ExportFunction = std::int32_t(__stdcall*)(void* record);

constexpr const char* kLibraryName = "Filigra.dll";
constexpr const char* kHatchingExport = "_HatchingDraw@4";
constexpr const char* kKazariSenExport = "_KazariSenDraw@4";

void Complain(const std::string& message) {
    std::fprintf(stderr, "filigra_host: %s\n", message.c_str());
    std::fflush(stderr);
}

// The library, loaded for this object's lifetime.
class Library {
public:
    Library() : module_(::LoadLibraryA(kLibraryName)) {
        if (module_ != nullptr) {
            hatching_ = Lookup(kHatchingExport);
            kazariSen_ = Lookup(kKazariSenExport);
        }
    }
    ~Library() {
        if (module_ != nullptr) {
            ::FreeLibrary(module_);
        }
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool Ok() const { return hatching_ != nullptr && kazariSen_ != nullptr; }

    std::int32_t Call(filigra::tools::SceneCall& call) const {
        switch (call.Kind()) {
            case filigra::tools::CallKind::kHatchingDraw:
                return hatching_(&call.Hatching());
            case filigra::tools::CallKind::kKazariSenDraw:
                return kazariSen_(&call.KazariSen());
        }
        return 0;
    }

private:
    // GetProcAddress gives a generic function pointer; the export's own type is known.
    ExportFunction Lookup(const char* name) const {
        return reinterpret_cast<ExportFunction>(
            reinterpret_cast<void*>(::GetProcAddress(module_, name)));
    }

    HMODULE module_;
    ExportFunction hatching_ = nullptr;
    ExportFunction kazariSen_ = nullptr;
};

// A file opened with no sharing for this object's lifetime.
class HeldFile {
public:
    explicit HeldFile(const std::string& path)
        : handle_(::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldFile() {
        if (Ok()) {
            ::CloseHandle(handle_);
        }
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool Ok() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

// The scene's folder as the working directory for this object's lifetime.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) {
        char previous[MAX_PATH];
        const DWORD length = ::GetCurrentDirectoryA(sizeof previous, previous);
        if (length > 0 && length < sizeof previous) {
            previous_ = previous;
        }
        entered_ = !previous_.empty() && ::SetCurrentDirectoryA(folder.c_str()) != 0;
    }
    ~WorkingFolder() {
        if (entered_) {
            ::SetCurrentDirectoryA(previous_.c_str());
        }
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    bool Entered() const { return entered_; }

private:
    std::string previous_;
    bool entered_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::string holdPath;
    std::string scenePath;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--hold" && i + 1 < argc) {
            holdPath = argv[++i];
        } else if (scenePath.empty() && !arg.empty() && arg[0] != '-') {
            scenePath = arg;
        } else {
            Complain("usage: filigra_host [--hold FILE] SCENE");
            return kExitScene;
        }
    }
    if (scenePath.empty()) {
        Complain("usage: filigra_host [--hold FILE] SCENE");
        return kExitScene;
    }

    // Loaded before the working folder changes, from this program's own folder.
    const Library library;
    if (!library.Ok()) {
        Complain(std::string("cannot load ") + kLibraryName + " with " + kHatchingExport + " and " +
                 kKazariSenExport);
        return kExitLoad;
    }

    filigra::tools::Scene scene;
    try {
        scene = filigra::tools::ReadScene(scenePath);
    } catch (const filigra::tools::SceneError& e) {
        Complain(e.what());
        return kExitScene;
    }

    const HeldFile held(holdPath.empty() ? std::string() : holdPath);
    if (!holdPath.empty() && !held.Ok()) {
        Complain(holdPath + ": cannot hold the file open");
        return kExitLoad;
    }

    const WorkingFolder folder(scene.folder.empty() ? "." : scene.folder);
    if (!folder.Entered()) {
        Complain(scene.folder + ": cannot enter the scene's folder");
        return kExitScene;
    }
    bool unusable = false;
    for (auto& call : scene.calls) {
        const std::int32_t result = library.Call(*call);
        filigra::win32_tools::WriteTraceLine(std::string("return ") + call->ExportName() + ' ' +
                                             std::to_string(result));
        unusable = unusable ||
                   (call->Kind() == filigra::tools::CallKind::kKazariSenDraw && result == 0);
    }
    return unusable ? kExitUnusable : kExitOk;
}
