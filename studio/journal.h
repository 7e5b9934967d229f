// The journal of the studio's unsaved documents: every modified document's state, as the
// bytes its save would write, kept in the studio's own state folder (outside the served
// folder) after each change and at most once a second, so that a stop, a crash or a kill
// of the studio loses nothing that was journalled. A save or a close removes its journal;
// the journals an earlier run left are offered back on the next start.
//
// One journal file a document, "<run>-<kind letter><id>.journal":
//   FILIGRA STUDIO JOURNAL 1
//   kind pattern|definition|scene
//   name <the file's name in the served folder, UTF-8>
//   base <1|0: the file was on disk> <its size> <its digest>
//   bytes <the state's size> <its digest>
//   <an empty line, then the state's bytes>
// `base` is the file as the document last read or saved it, so that a file changed on disk
// since is told apart. A file is written whole beside its old one, flushed, and renamed into
// its place (the confinement's exclusive creation and replacement), so that a kill at any
// moment leaves the old journal or the new one, never a part.
//
// Where a kind gives a snapshot of a document (its state now, which nothing changes later),
// its bytes are made and written on the journal's own thread, so that a large document's
// write does not hold up the requests; every journal file is written and removed there in
// the order asked, and a write's failure is told by the answers after it.
//
// A run holds "<run>.lock" open for writing (which no other open shares) while it lives, so
// that a studio started on the same folder beside it does not offer the journals of one that
// is still running; the lock of a run that ended, however it ended, is free and removed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "studio/security.h"

namespace filigra::studio {

// A document is journalled at most once within this long.
inline constexpr std::int64_t kJournalIntervalMs = 1000;
// The longest journal read back: the largest scene the studio opens, with room to spare.
inline constexpr std::size_t kMaxJournalBytes = std::size_t{64} << 20;

// What a room tells of one of its open documents.
struct JournalDoc {
    bool modified = false;
    std::string name;             // UTF-8, the file's name in the served folder
    bool existed = false;         // the file was on disk when last read or saved
    const std::string* diskBytes = nullptr;  // its bytes then
};

// How the journal reaches the documents of one kind.
struct JournalSource {
    // The document `id`, when it is open.
    std::function<bool(std::int32_t id, JournalDoc* doc)> find;
    // The bytes a save of it would write now (a Refusal when it cannot be saved as it is:
    // then it is not journalled this time).
    std::function<std::string(std::int32_t id)> bytes;
    // The document's state now, and the work that makes its bytes from it later on the
    // journal's thread (refused as `bytes` is); it must hold nothing that changes after.
    // None: the bytes are made at once, by `bytes`.
    std::function<std::function<std::string()>(std::int32_t id)> later;
};

// A journal left by an earlier run, as read back.
struct JournalOffer {
    std::string key;  // the journal file's name
    bool readable = false;
    std::string unreadable;  // why it does not read
    FileKind kind = FileKind::kPattern;
    std::string name;
    bool existed = false;  // the base (see above)
    std::uint64_t baseSize = 0;
    std::string baseDigest;
    std::string bytes;  // the document's state
};

// The journal's text of a document, and the document read back from one: false with the
// reason when the text is not a whole journal.
std::string JournalText(FileKind kind, const std::string& name, bool existed,
                        const std::string& diskBytes, const std::string& bytes);
bool ReadJournal(const std::string& text, JournalOffer* offer, std::string* reason);
// A digest of bytes, as a journal names them (64-bit FNV-1a, hex): enough to tell a changed
// file, not a guard against anyone.
std::string JournalDigest(const std::string& bytes);
const char* KindName(FileKind kind);
// The name of the served folder's own folder in the studio's state folder: its last
// component (letters, digits, '-' and '_' kept) and the digest of its full name.
std::string JournalFolderName(const std::string& servedFolder);

class Journal {
public:
    // `folder`: the journal folder's full name as the library names it (CP932), ending in
    // "/", one of the process's confined folders; empty: no journal (nothing is written,
    // nothing offered). `clockMs`: the clock of the interval (none: the steady clock).
    Journal(std::string folder, std::function<std::int64_t()> clockMs);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    bool On() const { return !folder_.empty(); }
    // A kind's source (none: its room has gone); waits for the writes under way first.
    void Source(FileKind kind, JournalSource source);
    // Told how long each document's write took (its bytes made and written), in ms.
    void Timed(std::function<void(double ms)> written) { written_ = std::move(written); }

    // The document was changed (after the change is made).
    void Changed(FileKind kind, std::int32_t id);
    // Writes the journals that are due (changed, and the last written at least the interval
    // ago), and removes those of documents saved, reloaded or closed. Never throws; a
    // failure to write becomes Warning.
    void Tick();
    // Writes every changed document's journal now, the interval aside (the studio stops),
    // and waits until it is written.
    void Flush();
    // Waits until the journal's writes asked so far are done, and takes in what they found.
    void Settle();
    // The bytes a save of the open document would write now; false when it has none.
    bool Bytes(FileKind kind, std::int32_t id, std::string* bytes) const;
    // Why the journal cannot be written now ("" when it can); NoJournal sets it for good
    // when there is no journal folder to write in.
    void NoJournal(const std::string& why) { warning_ = why; }
    const std::string& Warning() const { return warning_; }

    // The journals of earlier runs, read when the journal was made, until recovered or
    // discarded.
    const std::map<std::string, JournalOffer>& Offers() const { return offers_; }
    // The offer `key` of `kind`; null when there is none.
    const JournalOffer* Offer(const std::string& key) const;
    // The offer is recovered into the document: its file is the document's journal now.
    void Adopt(const std::string& key, FileKind kind, std::int32_t id);
    // The offer and its file go.
    void Discard(const std::string& key);

private:
    struct Entry {
        std::string file;  // beneath folder_
        std::int64_t written = 0;
        bool everWritten = false;
        bool pending = false;
        std::uint64_t task = 0;  // the write under way on the journal's thread, or 0
    };
    using Key = std::pair<int, std::int32_t>;
    // A write (or, without `bytes`, a removal) for the journal's thread.
    struct Task {
        Key key;
        std::uint64_t id = 0;
        std::string file;
        std::function<std::string()> bytes;
        std::string name;
        bool existed = false;
        std::string diskBytes;
    };
    // What a write found.
    struct Done {
        Key key;
        std::uint64_t id = 0;
        bool written = false;
        bool unsavable = false;  // refused as not savable as it is
        std::string failure;
        double ms = 0.0;
    };
    void Write(const Key& key, Entry& entry, const JournalDoc& doc);
    // The journal file of `bytes`, written beside its old one and renamed into its place;
    // false with the reason.
    bool WriteFile(FileKind kind, const std::string& file, const std::string& name, bool existed,
                   const std::string& diskBytes, const std::string& bytes,
                   std::string* failure) const;
    void Cannot(const std::string& why);
    void Remove(const Key& key, const std::string& file);
    void Queue(Task task);
    Done Run(const Task& task) const;
    void Work();
    void Collect();
    void ReadOffers();
    std::int64_t Now() const;

    std::string folder_;
    std::function<std::int64_t()> clockMs_;
    std::function<void(double ms)> written_;
    std::string run_;  // this run's part of the journal names
    std::intptr_t lock_ = -1;  // this run's lock, held open (platform::FileHandle)
    std::map<int, JournalSource> sources_;
    std::map<Key, Entry> entries_;
    std::map<std::string, JournalOffer> offers_;
    std::string warning_;

    // The journal's thread (started at its first task) and what it is given and gives back.
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Task> tasks_;
    std::vector<Done> done_;
    bool working_ = false;
    bool stop_ = false;
    std::uint64_t lastTask_ = 0;
};

}  // namespace filigra::studio
