// The definition file reader: the input is a definition file. It is loaded and saved; the
// saved file must read back to a definition that saves to the same bytes.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "definition/definition.h"
#include "foundation/toolbox.h"
#include "fuzz/fuzz_support.h"

namespace {

using filigra::KazariSenDef;
using filigra::fuzz::Require;
using filigra::fuzz::RunFolder;

// Binary mode keeps line ends as they are on disk, so the comparison is byte for byte. A file that
// cannot be opened reads as an empty string, not as an error.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RunFolder& folder = RunFolder::Get();
    folder.Clear();
    folder.Write("in.KZS", std::string(reinterpret_cast<const char*>(data), size));
    // Save writes these two files, not the folder's Write, so they are registered by hand for the
    // next run's Clear to remove them.
    folder.Remember("out.KZS");
    folder.Remember("again.KZS");

    // Declared before the definitions, so it is destroyed after them and Tools() can return it
    // throughout their lifetime.
    filigra::ToolBox tools;
    KazariSenDef def;
    def.Path().SetFull((folder.Path() + "in.KZS").c_str());
    Require(def.Load() == 1, "a file that opens loads");
    Require(def.IsComplete() ==
                (def.HasStartPattern() && def.HasMiddlePattern() && def.HasEndPattern()),
            "complete means all three patterns");

    def.Path().SetFull((folder.Path() + "out.KZS").c_str());
    Require(def.Save() == 1, "a definition saves");
    const std::string saved = ReadWhole(folder.Path() + "out.KZS");
    KazariSenDef again;
    again.Path().SetFull((folder.Path() + "out.KZS").c_str());
    Require(again.Load() == 1, "a saved file loads");
    again.Path().SetFull((folder.Path() + "again.KZS").c_str());
    Require(again.Save() == 1, "a definition read from a saved file saves");
    // The second save is compared with the first, not with the input, whose arbitrary bytes need
    // not match what Save writes.
    Require(ReadWhole(folder.Path() + "again.KZS") == saved, "saving is stable");
    return 0;
}
