// filigra sheet FOLDER -o SHEET.png: every pattern and definition of a folder drawn in a grid
// with its name, each as 'show' and 'preview' draw it.
#include <CLI/CLI.hpp>

#include <cairo.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tool_system.h"
#include "render/cairo_sink.h"
#include "tools/commands.h"
#include "tools/file_report.h"
#include "tools/sheet_fonts.h"
#include "render/output_file.h"

namespace filigra::tools {

namespace {

// A cell: the picture in a square of this many pixels, the name in a strip below it.
constexpr int kTileSide = 200;
// The name's baseline lies kLabelSize + 3 = 16 pixels below the top of this strip, which leaves 6
// pixels for letters that reach below the line.
constexpr int kLabelHeight = 22;
// Stands once before the first cell and once after each cell, in both directions; PlaceTile also
// uses it to indent its failure note.
constexpr int kGap = 10;
constexpr double kLabelSize = 13.0;
constexpr int kDefaultColumns = 4;
// The help text of --columns spells this limit out, so the two must be changed together.
constexpr int kMaxColumns = 40;

struct SheetOptions {
    std::string folder;
    std::string output;
    int columns = kDefaultColumns;
    bool force = false;
};

// A temporary folder for the tiles, removed with them.
class TileFolder {
public:
    TileFolder() {
        path_ = platform::MakePrivateFolder("filigra-sheet-");
        if (!path_.empty()) {
            path_.pop_back();  // the final "/"
        }
    }
    ~TileFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::u8path(path_), ignored);
        }
    }
    TileFolder(const TileFolder&) = delete;
    TileFolder& operator=(const TileFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The folder's pattern and definition files (not folders), by name.
bool LibraryFiles(const std::string& folder, std::vector<std::string>* names,
                  std::string* reason) {
    std::vector<std::string> entries;
    if (!platform::FolderNames(folder, &entries)) {
        *reason = std::strerror(errno);
        return false;
    }
    for (const std::string& name : entries) {
        struct stat info;
        const std::string path = folder + "/" + name;
        if (FileKindOfName(name) != LibraryFileKind::kOther &&
            platform::StatByName(path, &info) == 0 && S_ISREG(info.st_mode)) {
            names->push_back(name);
        }
    }
    std::sort(names->begin(), names->end());
    return true;
}

// The file's picture as 'show' (a pattern) or 'preview' (a definition) draws it, run in
// process; the exit code of the command, whose messages are dropped.
int DrawTile(const std::string& file, const std::string& tile) {
    const bool pattern = FileKindOfName(file) == LibraryFileKind::kPattern;
    const std::string side = std::to_string(kTileSide);
    std::vector<std::string> args = {"filigra", pattern ? "show" : "preview", file, "-o", tile};
    if (pattern) {
        // Only a pattern's picture can be given a size, here exactly that of the square. A
        // definition's picture is fitted to its own drawing, and PlaceTile shrinks it if needed.
        args.insert(args.end(), {"--size", side + "x" + side});
    }
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        // The pointers lead into the strings of args, so args must be complete before this loop
        // and stay unchanged until RunFiligra returns.
        argv.push_back(a.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    return RunFiligra(static_cast<int>(argv.size()), argv.data(), out, err);
}

// The name as Cairo can show it: valid UTF-8 as it stands, every other byte as "?".
std::string LabelText(const std::string& name) {
    std::string label;
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        // The lead byte tells the length of the sequence: 0xE3 shifted right by 4 is 0xE, hence 3
        // bytes. A length of 0 marks a byte that cannot begin a character.
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3
                                              : (c >> 3) == 0x1E ? 4 : 0;
        // The bound keeps the loop below inside the name when the last character is cut short.
        // 0xC0 and 0xC1 are excluded because they could only begin overlong forms.
        bool valid = length > 0 && i + length <= name.size() && (length == 1 || c >= 0xC2);
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
        }
        // Control characters and DEL are valid UTF-8 but have no shape to show, so they become "?"
        // too.
        if (valid && c >= 0x20 && c != 0x7F) {
            label.append(name, i, length);
            i += length;
        } else {
            label += '?';
            // Moves on by one byte, not by the supposed length, so a good character after a bad
            // byte is kept: the bytes E3 41 give "?A".
            ++i;
        }
    }
    return label;
}

// Cairo hands over the PNG in pieces through this callback, so each piece is appended; closure is
// the string that Sheet passed in.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The tile scaled to fit its square, centred, or a note when it could not be drawn.
void PlaceTile(cairo_t* cr, const std::string& tile, bool drawn, double x, double y) {
    cairo_surface_t* picture = drawn ? cairo_image_surface_create_from_png(tile.c_str()) : nullptr;
    // A PNG that cannot be loaded yields a surface in an error state, not a null pointer. It takes
    // the note branch as well, yet still has to be destroyed below.
    if (picture != nullptr && cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS) {
        const double w = cairo_image_surface_get_width(picture);
        const double h = cairo_image_surface_get_height(picture);
        // The limit of 1 keeps small pictures at their own size. One of 400 x 100 gets min(1, 0.5,
        // 2) = 0.5, becomes 200 x 50 and is moved down by 75 to the middle.
        const double scale = std::min(1.0, std::min(kTileSide / w, kTileSide / h));
        cairo_save(cr);
        // Translation comes before scaling, so that the offsets count in sheet pixels; save and
        // restore keep both from affecting the next cell.
        cairo_translate(cr, x + (kTileSide - w * scale) / 2, y + (kTileSide - h * scale) / 2);
        cairo_scale(cr, scale, scale);
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    } else {
        cairo_set_source_rgb(cr, 0.8, 0, 0);
        cairo_move_to(cr, x + kGap, y + kTileSide / 2.0);
        cairo_show_text(cr, "cannot be drawn (see check)");
    }
    if (picture != nullptr) {
        cairo_surface_destroy(picture);
    }
    // A thin frame around the cell's square.
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.85);
    cairo_set_line_width(cr, 1);
    // With the half-pixel offset, a line of width 1 covers whole pixels and stays sharp, and the
    // side less 1 keeps it inside the square.
    cairo_rectangle(cr, x + 0.5, y + 0.5, kTileSide - 1, kTileSide - 1);
    cairo_stroke(cr);
}

int Sheet(const SheetOptions& options, CommandIo& io) {
    auto fail = [&io](const std::string& file, const std::string& reason) {
        io.err << "filigra: " << file << ": " << reason << '\n';
        return kExitUsage;
    };
    std::string lower = options.output;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.size() < 4 || lower.compare(lower.size() - 4, 4, ".png") != 0) {
        return fail(options.output, "a sheet is a PNG picture: the name must end in .png");
    }
    if (options.columns < 1 || options.columns > kMaxColumns) {
        io.err << "filigra: --columns must be from 1 to " << kMaxColumns << '\n';
        return kExitUsage;
    }
    struct stat info;
    const std::string notFolder = NotAFolderReason(options.folder);
    if (!notFolder.empty()) {
        return fail(options.folder, notFolder);
    }
    if (platform::StatByName(options.output, &info) == 0 && (!options.force || S_ISDIR(info.st_mode))) {
        return fail(options.output,
                    S_ISDIR(info.st_mode) ? "is a folder" : "exists (use --force to replace it)");
    }
    std::string reason = UnwritableOutputReason(options.output);
    if (!reason.empty()) {
        return fail(options.output, reason);
    }
    std::vector<std::string> names;
    if (!LibraryFiles(options.folder, &names, &reason)) {
        return fail(options.folder, "cannot list the folder: " + reason);
    }
    if (names.empty()) {
        return fail(options.folder, "holds no pattern (.KSP) or definition (.KZS) files");
    }
    const int count = static_cast<int>(names.size());
    const int columns = std::min(options.columns, count);
    const int rows = (count + columns - 1) / columns;
    const int cellWidth = kTileSide + kGap;
    const int cellHeight = kTileSide + kLabelHeight + kGap;
    const int width = columns * cellWidth + kGap;
    const long height = static_cast<long>(rows) * cellHeight + kGap;
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        return fail(options.folder, std::to_string(count) + " files make a sheet taller than " +
                                        std::to_string(kMaxPictureSide) +
                                        " pixels (give more --columns)");
    }
    TileFolder tiles;
    if (tiles.Path().empty()) {
        return fail(options.output, std::string("cannot make a temporary folder: ") +
                                        std::strerror(errno));
    }

    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, static_cast<int>(height));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kLabelSize);
    int undrawn = 0;
    int unusable = 0;
    for (int i = 0; i < count; ++i) {
        const double x = kGap + (i % columns) * cellWidth;
        const double y = kGap + (i / columns) * cellHeight;
        const std::string file = options.folder + "/" + names[i];
        const std::string tile = tiles.Path() + "/" + std::to_string(i) + ".png";
        const int code = DrawTile(file, tile);
        undrawn += code == kExitUsage ? 1 : 0;
        unusable += code == kExitCheckFailed ? 1 : 0;
        PlaceTile(cr, tile, code != kExitUsage, x, y);
        // The name under the picture, cut to the cell.
        cairo_save(cr);
        cairo_rectangle(cr, x, y + kTileSide, kTileSide, kLabelHeight);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, x + 2, y + kTileSide + kLabelSize + 3);
        cairo_show_text(cr, LabelText(names[i]).c_str());
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    std::string bytes;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes);
    cairo_surface_destroy(surface);
    // The names' font came through the toy text API: cairo keeps its font faces until its
    // static data is reset, and the font system its configuration until it is finished.
    // Nothing of either is in use here any more, and both start afresh when next used.
    cairo_debug_reset_static_data();
    ReleaseSheetFonts();
    if (status != CAIRO_STATUS_SUCCESS) {
        return fail(options.output, cairo_status_to_string(status));
    }
    reason = WriteOutputFile(options.output, bytes, options.force);
    if (!reason.empty()) {
        return fail(options.output, reason);
    }
    io.out << options.output << ": " << count << (count == 1 ? " file" : " files") << " of "
           << options.folder << " in " << columns << (columns == 1 ? " column" : " columns")
           << ", " << width << " x " << height << " pixels";
    if (unusable > 0) {
        io.out << "; " << unusable << (unusable == 1 ? " definition" : " definitions")
               << " drawn in red (cannot be used)";
    }
    if (undrawn > 0) {
        io.out << "; " << undrawn << " not drawn (see 'filigra check')";
    }
    io.out << '\n';
    return undrawn > 0 ? kExitCheckFailed : kExitOk;
}

}  // namespace

// As with the other commands, the returned action keeps the options alive for CLI11, which writes
// to them by reference when it parses.
CommandAction SetUpSheetCommand(CLI::App& command) {
    auto options = std::make_shared<SheetOptions>();
    command.add_option("FOLDER", options->folder, "The folder of patterns and definitions")
        ->required();
    command.add_option("-o,--output", options->output, "The sheet: OUT.png")->required();
    command.add_option("--columns", options->columns, "Cells in a row, from 1 to 40")
        ->capture_default_str();
    command.add_flag("--force", options->force, "Replace the output file if it exists");
    command.footer(
        "Draws every pattern (.KSP) and definition (.KZS) file of the folder, by name, in a\n"
        "grid with its name under it, as the studio's list shows them: a pattern as 'filigra\n"
        "show' draws it, a definition as 'filigra preview' draws it along its default\n"
        "polyline (the folder as the record's folder), in red when it cannot be used.\n"
        "Subfolders are left out. Exit codes: 0 drawn, 1 drawn but a file could not be drawn\n"
        "(its cell says so), 2 bad usage or a folder or output that cannot be used.\n"
        "\n"
        "Example:\n"
        "  filigra sheet examples/patterns -o sheet.png");
    return [options](CommandIo& io) { return Sheet(*options, io); };
}

}  // namespace filigra::tools
