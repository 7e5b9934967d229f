// The studio's request handling without sockets: the guards, the page's files and the
// JSON API over the library's documents. Every call of Handle runs on the one thread
// that owns the library (the server's worker; a test's own thread).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "studio/request_guard.h"
#include "studio/scene_services.h"
#include "studio/security.h"

namespace filigra {
class Pattern;
struct ShapeRecord;
}  // namespace filigra

namespace filigra::studio {

struct HttpRequest {
    std::string method;                          // "GET", "POST", ...
    std::string path;                            // without the query
    std::map<std::string, std::string> query;    // decoded
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// One of the page's files, served as it is.
struct WebFile {
    std::string contentType;
    std::string bytes;
};

// What `filigra check` says of a file.
struct CheckFindings {
    bool clean = true;
    std::vector<std::string> lines;  // the findings, one a line (UTF-8)
    std::vector<std::string> lost;   // those of them of something lost or changed
};

// What the studio takes from the tool: the text conversions, the check, and the words
// for a shape's verdict and the rounding count of a save.
struct StudioServices {
    TextCodec codec;
    // The check of the file at the CP932 path; `folder` is where a definition's patterns
    // are looked for.
    std::function<CheckFindings(const std::string& path, const std::string& folder)> check;
    // "valid", or why the shape's handler rejects the record.
    std::function<std::string(Pattern& pattern, const ShapeRecord& record)> judgeShape;
    // Coordinates that the file's six digits cannot hold.
    std::function<int(Pattern& pattern)> roundedCoordinates;
    // The scene reader, the scene commands and the starting scene; without a reader the
    // studio has no scenes.
    SceneServices scenes;
};

struct StudioConfig {
    std::string folder;       // the served folder, CP932 bytes, ending in "/"
    std::string token;        // the access token
    std::string bindAddress;  // the address listened on
    int port = 0;
    std::string tempFolder;  // private (0700), for the preview's files; ends in "/"
    std::map<std::string, WebFile> webFiles;  // by name ("index.html", "main.js")
    std::size_t maxBody = 1 << 20;
    // What one request may make the worker do, judged before it starts: the drawing calls of
    // one drawing (a scene, a preview, a download), and of the thumbnails of one list
    // together, as estimated before they are drawn (about a second of the worker); the
    // bytes one listing (the catalogue, the scene list) reads, every opening counted (16 MiB:
    // about a third of a second of the library's reading); the bytes of a scene's picture and
    // of its trace, as the tool writes them.
    double maxDrawingCalls = 200000;
    std::uint64_t maxListingBytes = 16u << 20;
    std::size_t maxPictureBytes = 64u << 20;
    std::size_t maxTraceBytes = 16u << 20;
    // A page that has sent nothing for this long has gone: its unmodified documents close,
    // its modified ones are kept, no longer its own.
    std::int64_t pageTimeoutMs = 60000;
    // The clock the pages are timed by, in milliseconds; none: the system's steady clock.
    std::function<std::int64_t()> clockMs;
    // The most memory the open documents and their undo steps take together; past it the
    // oldest undo steps of all documents go first.
    std::size_t memoryBudget = std::size_t{256} << 20;
    // The folder of this served folder's journal of unsaved documents (studio/journal.h),
    // the studio's own, outside the served folder; ends in "/". Empty: no journal.
    std::string journalFolder;
    // Why there is none, when one was wanted (the page is told).
    std::string journalProblem;
    // Told how long each journal write took, in milliseconds (for measurements).
    std::function<void(double ms)> journalWritten;
};

// The header of every answer while the journal of unsaved documents cannot be written: why
// (printable ASCII, other bytes as %XX).
inline constexpr const char kJournalWarningHeader[] = "X-Filigra-Journal-Warning";

// The query parameter of the address that brings the access token to the page.
constexpr const char* kTokenName = kTokenParameter;

class StudioApi {
public:
    StudioApi(StudioConfig config, StudioServices services);
    ~StudioApi();
    StudioApi(const StudioApi&) = delete;
    StudioApi& operator=(const StudioApi&) = delete;

    HttpResponse Handle(const HttpRequest& request);
    // The guards that Handle runs first; the server runs them on a request's head before
    // it reads the body. Immutable, so any thread may use it.
    const RequestGuard& Guard() const;

    // The number of open documents (for tests).
    std::size_t OpenDocuments() const;
    // The bytes the open documents and their undo steps take, as the memory budget counts
    // them (for tests and benchmarks).
    std::size_t DocumentBytes();

    // Writes the journal of unsaved documents where it is due (at most once a second a
    // document), or, with `all`, every change not yet written (the studio stops). On the
    // thread that handles the requests; Handle does it after every request too.
    void WriteJournal(bool all);
    // Waits until the journal's writes asked so far are done.
    void SettleJournal();

    // Whether this studio switched the confinement of the process's files on (and ends it
    // with its own end). False when a confinement was on already, or when the folder
    // cannot be confined: then nothing of the folder is read or written.
    bool SwitchedConfinementOn() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A private folder for the preview's files under $TMPDIR (or /tmp), mode 0700, ending
// in "/"; empty when none can be made. RemoveFolder deletes it with its plain files.
std::string MakePrivateFolder();
void RemoveFolder(const std::string& folder);

}  // namespace filigra::studio
