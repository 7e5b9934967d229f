/*
 * Keeps recoverable copies of modified documents on disk and reads back those that earlier runs
 * left. Changed only marks an entry as pending; Tick asks the kind's source about the document,
 * then removes its journal or has its state written, on the spot or as a task for the worker
 * thread. The worker's results come back through done_, and Collect applies them to the entries
 * and the warning. mutex_ guards just tasks_, done_, working_ and stop_; the entries, sources,
 * offers and warning are used without a lock, so the public methods must not run at the same time
 * as each other.
 */
#include "studio/journal.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sstream>
#include <system_error>
#include <utility>

#include "platform/confinement.h"
#include "platform/files.h"
#include "platform/tool_system.h"
#include "studio/json_helpers.h"

namespace filigra::studio {

namespace {

// ReadJournal compares this line whole, so changing it makes journals already on disk unreadable.
constexpr const char kFirstLine[] = "FILIGRA STUDIO JOURNAL 1";
constexpr const char kEnding[] = ".journal";
constexpr const char kFresh[] = ".new";
constexpr const char kLock[] = ".lock";
// A journal name's longest part kept of the served folder's name.
constexpr std::size_t kFolderNamePart = 40;

// Indexed by the integer value of FileKind, so a new kind needs its letter at its own position
// here, or Changed would read past the array.
const char kKindLetters[] = {'p', 'd', 's'};

bool EndsWith(const std::string& text, const std::string& end) {
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool KindOf(const std::string& word, FileKind* kind) {
    // Compares against KindName, so the words read are the ones JournalText writes. A new kind
    // must be added to this list too, or its journals will not read back.
    for (FileKind k : {FileKind::kPattern, FileKind::kDefinition, FileKind::kScene}) {
        if (word == KindName(k)) {
            *kind = k;
            return true;
        }
    }
    return false;
}

// The next line of `text` from `*at` (without its newline); false when there is no newline.
bool NextLine(const std::string& text, std::size_t* at, std::string* line) {
    // An empty line still counts as a line; only a missing newline gives false, and then `*at` and
    // `*line` stay as they were. After the empty line that ends the head, `*at` stands on the
    // first byte of the state.
    const std::size_t end = text.find('\n', *at);
    if (end == std::string::npos) {
        return false;
    }
    *line = text.substr(*at, end - *at);
    *at = end + 1;
    return true;
}

// "word rest": the rest, when the line starts with the word and a space.
bool After(const std::string& line, const std::string& word, std::string* rest) {
    // compare stops at the end of a short line, so "kind" without a space is simply unequal. "name
    // " passes with an empty rest, which the caller has to reject itself.
    if (line.compare(0, word.size() + 1, word + " ") != 0) {
        return false;
    }
    *rest = line.substr(word.size() + 1);
    return true;
}

bool Number(const std::string& text, std::uint64_t* value) {
    // The limit of 19 digits stands in for an overflow check: 9999999999999999999 still fits in 64
    // bits, while some 20-digit numbers do not. Signs and blanks fail the digit test below.
    if (text.empty() || text.size() > 19) {
        return false;
    }
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    *value = n;
    return true;
}

}  // namespace

const char* KindName(FileKind kind) {
    switch (kind) {
        case FileKind::kPattern:
            return "pattern";
        case FileKind::kDefinition:
            return "definition";
        case FileKind::kScene:
            return "scene";
    }
    // Reached only by a value that is none of the cases above.
    return "pattern";
}

std::string JournalDigest(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte such as 0x80 would otherwise be
        // sign-extended and change the upper bits of the hash, giving another digest for the same
        // bytes.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits and the terminating null. The zero padding keeps every digest the same
    // length.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// For "/srv/my art/" the result is "my_art-" and the digest of "/srv/my art". The digest covers
// the full name, so two folders with the same last component, or ones that differ only in replaced
// characters, still get different names.
std::string JournalFolderName(const std::string& servedFolder) {
    std::string full = servedFolder;
    // Trailing slashes go first, so that "/srv/art" and "/srv/art/" share one journal folder. A
    // lone "/" is kept; its last component is empty and becomes "folder".
    while (full.size() > 1 && full.back() == '/') {
        full.pop_back();
    }
    const std::size_t slash = full.find_last_of('/');
    std::string last = slash == std::string::npos ? full : full.substr(slash + 1);
    std::string name;
    for (const char c : last) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        name.push_back(plain ? c : '_');
    }
    if (name.size() > kFolderNamePart) {
        name.resize(kFolderNamePart);
    }
    return (name.empty() ? std::string("folder") : name) + "-" + JournalDigest(full);
}

// Writes the head lines in the exact order in which ReadJournal demands them, so the two must
// change together. A file that was not on disk, with no bytes, gives "base 0 0 " and the digest of
// nothing.
std::string JournalText(FileKind kind, const std::string& name, bool existed,
                        const std::string& diskBytes, const std::string& bytes) {
    std::string text = std::string(kFirstLine) + "\n";
    text += std::string("kind ") + KindName(kind) + "\n";
    text += "name " + name + "\n";
    text += std::string("base ") + (existed ? "1" : "0") + " " + std::to_string(diskBytes.size()) +
            " " + JournalDigest(diskBytes) + "\n";
    text += "bytes " + std::to_string(bytes.size()) + " " + JournalDigest(bytes) + "\n\n";
    text += bytes;
    return text;
}

// Fills `offer` as it goes, so after a false return it may hold the fields read before the
// failure. The caller sets `readable`. The base values are only parsed here, not compared with the
// file on disk.
bool ReadJournal(const std::string& text, JournalOffer* offer, std::string* reason) {
    std::size_t at = 0;
    std::string line;
    std::string rest;
    if (!NextLine(text, &at, &line) || line != kFirstLine) {
        *reason = "it is not a journal of the studio";
        return false;
    }
    if (!NextLine(text, &at, &line) || !After(line, "kind", &rest) || !KindOf(rest, &offer->kind)) {
        *reason = "its kind of document is missing";
        return false;
    }
    if (!NextLine(text, &at, &line) || !After(line, "name", &rest) || rest.empty()) {
        *reason = "its file name is missing";
        return false;
    }
    offer->name = rest;
    std::string existed;
    std::string size;
    if (!NextLine(text, &at, &line) || !After(line, "base", &rest)) {
        *reason = "what it was made from is missing";
        return false;
    }
    {
        std::istringstream words(rest);
        std::string extra;
        // The read into `extra` has to fail: a fourth word on the line means it was not written by
        // JournalText.
        if (!(words >> existed >> size >> offer->baseDigest) || (words >> extra) ||
            (existed != "0" && existed != "1") || !Number(size, &offer->baseSize)) {
            *reason = "what it was made from does not read";
            return false;
        }
        offer->existed = existed == "1";
    }
    std::uint64_t length = 0;
    std::string digest;
    if (!NextLine(text, &at, &line) || !After(line, "bytes", &rest)) {
        *reason = "its length is missing";
        return false;
    }
    {
        std::istringstream words(rest);
        std::string extra;
        if (!(words >> size >> digest) || (words >> extra) || !Number(size, &length)) {
            *reason = "its length does not read";
            return false;
        }
    }
    if (!NextLine(text, &at, &line) || !line.empty()) {
        *reason = "its head does not end";
        return false;
    }
    // NextLine never moves `at` beyond the end of the text, so the subtraction cannot wrap. With
    // 10 bytes promised and 7 left, the reason reads "it holds 7 bytes of 10".
    if (text.size() - at != length) {
        *reason = "it holds " + std::to_string(text.size() - at) + " bytes of " +
                  std::to_string(length) + " (cut short or added to)";
        return false;
    }
    offer->bytes = text.substr(at);
    // The length is already right here, so this catches bytes that were altered without changing
    // their number.
    if (JournalDigest(offer->bytes) != digest) {
        *reason = "its bytes are not the ones written (the digest differs)";
        return false;
    }
    return true;
}

// Names the run with 16 hex digits made from 8 bytes, takes the run's lock and then reads the
// offers. With an empty folder neither the lock nor the offers are touched.
Journal::Journal(std::string folder, std::function<std::int64_t()> clockMs)
    : folder_(std::move(folder)), clockMs_(std::move(clockMs)) {
    unsigned char random[8] = {};
    static const char kHex[] = "0123456789abcdef";
    if (!platform::RandomBytes(random, sizeof random)) {
        // Told apart from an earlier run's by the time alone.
        const auto now = std::chrono::system_clock::now().time_since_epoch().count();
        // Spreads the clock's count over the eight bytes, lowest byte first.
        for (std::size_t i = 0; i < sizeof random; ++i) {
            random[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(now) >> (8 * i));
        }
    }
    for (const unsigned char b : random) {
        // The high half comes first, so the byte 0xa7 becomes "a7".
        run_.push_back(kHex[b >> 4]);
        run_.push_back(kHex[b & 15]);
    }
    if (On()) {
        const std::string lock = folder_ + run_ + kLock;
        // The file is created first and then opened for keeping; the open handle in lock_, not the
        // file's presence, is what tells other runs that this one lives.
        if (platform::CreateConfined(lock.c_str(), "")) {
            lock_ = platform::OpenExisting(lock.c_str(), platform::FileAccess::kReadWrite);
        }
        ReadOffers();
    }
}

// Lets the worker empty its queue, joins it, and only then gives up the lock, so that the run's
// journals still count as a living run's while they are being written.
Journal::~Journal() {
    if (thread_.joinable()) {
        {
            // stop_ is set under the mutex so that the worker cannot test its wait condition, miss
            // the change and then sleep through the notification.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();  // what was asked is written first
    }
    if (lock_ != platform::kInvalidFile) {
        platform::CloseFile(lock_);
        platform::DeleteFileAt((folder_ + run_ + kLock).c_str());
    }
}

std::int64_t Journal::Now() const {
    if (clockMs_) {
        return clockMs_();
    }
    // Only differences between two readings are used, so a steady clock fits: setting the system's
    // time does not disturb the interval.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Goes through the listing twice, locks first, because a journal may be listed before the lock
// that tells whether its run still lives.
void Journal::ReadOffers() {
    std::vector<platform::ConfinedEntry> entries;
    if (!platform::ListConfined(&entries, folder_.c_str())) {
        warning_ = std::string("the journal's folder cannot be read: ") + platform::LastFileError();
        return;
    }
    // The runs that still live (their lock held): their journals are theirs.
    std::vector<std::string> living;
    for (const platform::ConfinedEntry& entry : entries) {
        if (entry.kind != platform::EntryKind::kFile || !EndsWith(entry.name, kLock) ||
            entry.name == run_ + kLock) {
            continue;
        }
        const std::string path = folder_ + entry.name;
        const platform::FileHandle held =
            platform::OpenExisting(path.c_str(), platform::FileAccess::kReadWrite);
        // Opening succeeds only when nobody holds the lock, which means its run has ended. The
        // handle is closed before the file is deleted.
        if (held != platform::kInvalidFile) {
            platform::CloseFile(held);
            platform::DeleteFileAt(path.c_str());  // a run that ended
        } else if (platform::LastFileHeldElsewhere()) {
            // "0123456789abcdef.lock" gives the prefix "0123456789abcdef-", with the dash that
            // Changed puts after the run in its file names.
            living.push_back(entry.name.substr(0, entry.name.size() - std::strlen(kLock)) + "-");
        }
    }
    const auto alive = [&living](const std::string& name) {
        for (const std::string& run : living) {
            if (name.compare(0, run.size(), run) == 0) {
                return true;
            }
        }
        return false;
    };
    for (const platform::ConfinedEntry& entry : entries) {
        const std::string path = folder_ + entry.name;
        // This comes before the removal of ".new" files, since one of a living run may be a write
        // in progress.
        if (alive(entry.name)) {
            continue;
        }
        if (entry.kind == platform::EntryKind::kFile && EndsWith(entry.name, kFresh)) {
            platform::DeleteFileAt(path.c_str());  // a write cut short: its old journal stands
            continue;
        }
        if (!EndsWith(entry.name, kEnding) || entry.name.empty()) {
            continue;
        }
        JournalOffer offer;
        offer.key = entry.name;
        std::string text;
        // A journal that cannot be read is still listed, with its reason, so that it can be shown
        // and discarded rather than left behind unnoticed.
        if (entry.kind != platform::EntryKind::kFile) {
            offer.unreadable = "it is not a plain file";
        } else if (!platform::ReadConfined(path.c_str(), kMaxJournalBytes, &text)) {
            offer.unreadable = platform::LastFileError();
        } else {
            offer.readable = ReadJournal(text, &offer, &offer.unreadable);
        }
        if (!offer.readable) {
            offer.bytes.clear();
        }
        offers_[offer.key] = std::move(offer);
    }
}

void Journal::Source(FileKind kind, JournalSource source) {
    // A write under way may use the room's documents' state: it ends first.
    Settle();
    sources_[static_cast<int>(kind)] = std::move(source);
}

// Writes nothing itself; a later Tick does. Scene 7 gets "<run>-s7.journal". The name is made only
// once, so an entry that took over an earlier run's file in Adopt goes on using that file.
void Journal::Changed(FileKind kind, std::int32_t id) {
    if (!On()) {
        return;
    }
    Entry& entry = entries_[{static_cast<int>(kind), id}];
    if (entry.file.empty()) {
        entry.file = run_ + "-" + kKindLetters[static_cast<int>(kind)] + std::to_string(id) + kEnding;
    }
    entry.pending = true;
}

// Only sets the warning, which the next successful write clears. Whether the write is tried again
// is up to the caller, through entry.pending.
void Journal::Cannot(const std::string& why) {
    warning_ = std::string("unsaved changes cannot be kept in the journal (") + folder_ +
               "): " + why + ". Edits go on; save to keep them.";
}

// Called from the worker as well as from Write, so it reports through `failure` and leaves
// warning_ and the entries alone.
bool Journal::WriteFile(FileKind kind, const std::string& file, const std::string& name,
                        bool existed, const std::string& diskBytes, const std::string& bytes,
                        std::string* failure) const {
    const std::string text = JournalText(kind, name, existed, diskBytes, bytes);
    const std::string target = folder_ + file;
    const std::string fresh = target + kFresh;
    // A leftover from an interrupted write would make the exclusive creation below fail.
    platform::DeleteFileAt(fresh.c_str());
    if (!platform::CreateConfined(fresh.c_str(), text) ||
        !platform::ReplaceFileWith(fresh.c_str(), target.c_str())) {
        *failure = platform::LastFileError();
        // The error text is taken before this call, which could replace it with its own.
        platform::DeleteFileAt(fresh.c_str());
        return false;
    }
    return true;
}

// Called by Tick with a document that is open and modified. Either writes the journal before
// returning or hands the worker a task; in the second case the outcome reaches the entry later,
// through Collect.
void Journal::Write(const Key& key, Entry& entry, const JournalDoc& doc) {
    // Cleared before the bytes are made: a change that arrives while the worker is busy sets it
    // again, and the newer state gets its own write.
    entry.pending = false;
    entry.written = Now();
    const auto start = std::chrono::steady_clock::now();
    const JournalSource& source = sources_.at(key.first);
    const auto kind = static_cast<FileKind>(key.first);
    static const std::string kNone;
    std::string bytes;
    Task task;
    try {
        if (source.later) {
            task.bytes = source.later(key.second);
        } else {
            bytes = source.bytes(key.second);
        }
    } catch (const Refusal& refusal) {
        // With 422 pending stays false, so no new attempt is made until Changed marks the document
        // again. Other refusals warn and stay pending.
        if (refusal.status != 422) {
            Cannot(refusal.reason);
            entry.pending = true;
        }
        // Else not savable as it is (a scene that would not read back): the last journal
        // stands until it is.
        return;
    } catch (const std::exception& e) {
        Cannot(e.what());
        entry.pending = true;
        return;
    }
    if (task.bytes) {
        task.key = key;
        // Counted up before use, so a write's id is never 0; 0 marks a removal, and in an entry
        // that no write is under way.
        task.id = ++lastTask_;
        task.file = entry.file;
        task.name = doc.name;
        task.existed = doc.existed;
        // Copied into the task, because the bytes behind the pointer belong to the room and may
        // change before the worker gets to them.
        task.diskBytes = doc.diskBytes != nullptr ? *doc.diskBytes : kNone;
        // Set before Queue, which may run the task at once and call Collect; Collect takes a
        // result only if its id matches this one.
        entry.task = task.id;
        Queue(std::move(task));
        return;
    }
    std::string failure;
    const bool written = WriteFile(kind, entry.file, doc.name, doc.existed,
                                   doc.diskBytes != nullptr ? *doc.diskBytes : kNone, bytes, &failure);
    if (written_) {
        written_(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    }
    if (!written) {
        Cannot(failure);
        entry.pending = true;  // again once the interval has passed
        return;
    }
    entry.everWritten = true;
    warning_.clear();
}

void Journal::Remove(const Key& key, const std::string& file) {
    // Once the worker exists, a direct deletion could overtake a waiting write, which would then
    // bring the file back. Without a worker no write can be waiting.
    if (thread_.joinable()) {
        // After the writes asked before it.
        Task task;
        task.key = key;
        task.file = file;
        Queue(std::move(task));
    } else {
        platform::DeleteFileAt((folder_ + file).c_str());
    }
}

// Starts the worker at the first task. A removal is always added at the end; a write may take the
// place of an older one.
void Journal::Queue(Task task) {
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            // No thread to be had: done here and now, as the other kinds are.
            Done done = Run(task);
            if (done.id != 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                done_.push_back(std::move(done));
            }
            Collect();
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A write of the same document still waiting gives way to this later state (the
        // same document's tasks keep their order; writes slower than the changes do not pile
        // up).
        for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) {
            if (it->key == task.key && task.bytes) {
                if (it->bytes && it->file == task.file) {
                    *it = std::move(task);
                    return;
                }
                break;
            }
        }
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

// Runs without the mutex and reads only folder_ and the task. Standard exceptions are turned into
// a result here, since one that left the thread's function would end the process.
Journal::Done Journal::Run(const Task& task) const {
    Done done;
    done.key = task.key;
    done.id = task.id;
    if (!task.bytes) {
        try {
            platform::DeleteFileAt((folder_ + task.file).c_str());
        } catch (const std::exception&) {
            // Out of memory for the name: the journal stays, offered on the next start.
        }
    } else {
        const auto start = std::chrono::steady_clock::now();
        try {
            const std::string bytes = task.bytes();
            done.written = WriteFile(static_cast<FileKind>(task.key.first), task.file, task.name,
                                     task.existed, task.diskBytes, bytes, &done.failure);
        } catch (const Refusal& refusal) {
            // Collect treats this case as no failure: it neither warns nor marks the entry
            // pending.
            done.unsavable = refusal.status == 422;
            done.failure = refusal.reason;
        } catch (const std::exception& e) {
            done.failure = e.what();
        }
        done.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                      .count();
    }
    return done;
}

void Journal::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The queue is tested as well as stop_, so after a stop the remaining tasks are still done
        // before the thread returns.
        wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
        if (tasks_.empty()) {
            return;  // stopped, with nothing left to do
        }
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        // Set under the same lock as the removal from the queue; otherwise Settle could see an
        // empty queue and an idle worker while this task had yet to run.
        working_ = true;
        // Released while the file is written, so that Queue and Collect do not wait for the disk.
        lock.unlock();
        Done done = Run(task);
        task = Task();  // its snapshot goes before the next is taken
        lock.lock();
        if (done.id != 0) {
            done_.push_back(std::move(done));
        }
        working_ = false;
        idle_.notify_all();
    }
}

void Journal::Collect() {
    std::vector<Done> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Takes the whole list in one swap, so the lock is not held while the callback runs and
        // the entries are updated.
        done.swap(done_);
    }
    for (const Done& d : done) {
        if (written_ && !d.unsavable) {
            written_(d.ms);
        }
        const auto it = entries_.find(d.key);
        // The id also differs when a newer write of the same document has been queued; the older
        // result is then passed over and the newer one decides.
        if (it == entries_.end() || it->second.task != d.id) {
            continue;  // saved or closed since: its journal is removed
        }
        Entry& entry = it->second;
        entry.task = 0;
        if (d.written) {
            entry.everWritten = true;
            warning_.clear();
        } else if (!d.unsavable) {
            Cannot(d.failure);
            entry.pending = true;  // again once the interval has passed
        }
    }
}

// An empty queue alone is not enough, since the last task has left it while it is still being run.
// Without a thread, any write was done on the spot.
void Journal::Settle() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return tasks_.empty() && !working_; });
    }
    Collect();
}

void Journal::Tick() {
    if (!On()) {
        return;
    }
    // First, because the test for due entries below relies on `task` and `everWritten` being up to
    // date.
    Collect();
    const std::int64_t now = Now();
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& entry = it->second;
        const auto source = sources_.find(it->first.first);
        if (source == sources_.end() || !source->second.find || !source->second.bytes) {
            ++it;  // its room has gone (the studio stops): its journal stays
            continue;
        }
        JournalDoc doc;
        bool open = false;
        try {
            open = source->second.find(it->first.second, &doc);
        } catch (const std::exception&) {
            ++it;
            continue;
        }
        if (!open || !doc.modified) {
            // Saved, reloaded or closed: nothing is left to recover.
            Remove(it->first, entry.file);
            it = entries_.erase(it);
            continue;
        }
        // While a write is under way, the next is queued once the interval has passed.
        const bool due = now - entry.written >= kJournalIntervalMs ||
                         (entry.task == 0 && !entry.everWritten);
        if (entry.pending && due) {
            Write(it->first, entry, doc);
        }
        ++it;
    }
}

void Journal::Flush() {
    if (!On()) {
        return;
    }
    // Twice: a document whose write was under way is written again with its state now.
    for (int round = 0; round < 2; ++round) {
        for (auto& [key, entry] : entries_) {
            if (entry.pending) {
                // Makes the entry due whatever the interval, provided no write of it is under way.
                // Where one is, Settle waits for it and clears `task`, and the second round can
                // write the entry; the flag is reset then because Collect may have set it.
                entry.everWritten = false;
            }
        }
        Tick();
        Settle();
    }
}

// Asks the source directly and leaves the journal's files and entries alone. An empty `bytes`
// function throws std::bad_function_call, which ends as false as well.
bool Journal::Bytes(FileKind kind, std::int32_t id, std::string* bytes) const {
    const auto source = sources_.find(static_cast<int>(kind));
    if (source == sources_.end()) {
        return false;
    }
    try {
        *bytes = source->second.bytes(id);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The pointer leads into offers_ and is valid only until Adopt or Discard erases that offer, so
// what is needed from it must be copied before.
const JournalOffer* Journal::Offer(const std::string& key) const {
    const auto it = offers_.find(key);
    return it != offers_.end() ? &it->second : nullptr;
}

void Journal::Adopt(const std::string& key, FileKind kind, std::int32_t id) {
    const auto it = offers_.find(key);
    if (it == offers_.end()) {
        return;
    }
    Entry& entry = entries_[{static_cast<int>(kind), id}];
    // The document may already have a journal of its own from this run; it goes, so that one file
    // a document remains.
    if (!entry.file.empty() && entry.file != key) {
        Remove({static_cast<int>(kind), id}, entry.file);
    }
    entry.file = key;
    // The adopted file stays on disk as it is, and the next Tick that finds the document modified
    // replaces it with the current state, without waiting for the interval.
    entry.pending = true;
    entry.everWritten = false;
    offers_.erase(it);
}

void Journal::Discard(const std::string& key) {
    // The file is deleted only if the key was an offer, so an unknown key, or one already adopted,
    // removes nothing.
    if (offers_.erase(key) != 0) {
        platform::DeleteFileAt((folder_ + key).c_str());
    }
}

}  // namespace filigra::studio
