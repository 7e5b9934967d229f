/*
 * Decides whether a document may be written, and carries out a save under another name. BeforeSave
 * compares the file on disk with what the document remembers of it, then lets the library ask its
 * overwrite question with the request's answer already in place. SaveUnderName points the document
 * at the new file, runs the document's own save, and puts the old name back when that save does
 * not finish.
 */
#include "studio/saving.h"

#include "host/drawlib.h"
#include "platform/posix/posix_host.h"
#include "studio/json_helpers.h"

namespace filigra::studio {

namespace {

// The library's overwrite question, answered as the request says: "ok", "cancel", or
// "ask" (answered Cancel, and the question is handed to the page).
class QuestionAnswer {
public:
    // The library keeps this object's address until the destructor clears the handler, which is
    // why the object cannot be copied and should live just as long as the question may come.
    explicit QuestionAnswer(int answer) : answer_(answer) {
        FiligraSetQuestionHandler(&Answer, this);
    }
    ~QuestionAnswer() { FiligraSetQuestionHandler(nullptr, nullptr); }
    QuestionAnswer(const QuestionAnswer&) = delete;
    QuestionAnswer& operator=(const QuestionAnswer&) = delete;

    bool asked = false;
    std::string text;
    std::string caption;

private:
    // Returns 1 for OK and 0 for Cancel. The texts are copied, so they can be used after the call.
    static int Answer(void* context, const char* text, const char* caption) {
        auto* self = static_cast<QuestionAnswer*>(context);
        self->asked = true;
        self->text = text != nullptr ? text : "";
        self->caption = caption != nullptr ? caption : "";
        return self->answer_;
    }
    int answer_;
};

enum class SaveAnswer { kAsk, kOk, kCancel };

// A request without an answer counts as "ask".
SaveAnswer AnswerOf(const json& body) {
    if (!Has(body, "answer")) {
        return SaveAnswer::kAsk;
    }
    const std::string a = Text(body, "answer");
    if (a == "ask")
        return SaveAnswer::kAsk;
    if (a == "ok")
        return SaveAnswer::kOk;
    if (a == "cancel")
        return SaveAnswer::kCancel;
    Bad("\"answer\" must be \"ask\", \"ok\" or \"cancel\"");
}

}  // namespace

bool BeforeSave(const StudioState& state, const CheckedName& name, bool existed,
                const std::string& diskBytes, const json& body,
                const std::function<bool()>& confirm, json* answer) {
    bool existsNow = false;
    const std::string now = state.files.Read(name, &existsNow);
    // Existence counts as well as bytes: a file that has appeared under a name that was free, even
    // an empty one, is a change.
    if ((existsNow != existed || now != diskBytes) && !Flag(body, "overwriteChanged")) {
        *answer = {{"saved", false},
                   {"changedOnDisk", true},
                   {"message", "\"" + name.utf8 +
                                   "\" was changed on disk since it was opened: reload it, "
                                   "or overwrite the other change"}};
        // The library's question comes along (answered Cancel: nothing is written), so
        // that the page asks about both at once.
        QuestionAnswer question(0);
        confirm();
        if (question.asked) {
            (*answer)["question"] = {{"caption", state.Utf8(question.caption)},
                                     {"text", state.Utf8(question.text)},
                                     {"name", name.utf8}};
        }
        return false;
    }
    const SaveAnswer mode = AnswerOf(body);
    // "ask" and "cancel" both answer 0; they differ below, where only "ask" hands the question on.
    QuestionAnswer question(mode == SaveAnswer::kOk ? 1 : 0);
    if (!confirm()) {
        *answer = {{"saved", false}};
        if (mode == SaveAnswer::kAsk && question.asked) {
            (*answer)["question"] = {{"caption", state.Utf8(question.caption)},
                                     {"text", state.Utf8(question.text)},
                                     {"name", name.utf8}};
        } else {
            (*answer)["cancelled"] = true;
        }
        return false;
    }
    return true;
}

json SaveUnderName(StudioState& state, FileKind kind, const json& body, const SavedFile& file,
                   const std::function<void(const CheckedName&)>& named,
                   const std::function<json(const json&)>& save) {
    const CheckedName target = state.files.Name(Text(body, "name"), kind);
    json rest = body;
    rest.erase("name");
    // The document's own name makes this a plain save, with "overwriteChanged" still in force.
    if (target.path == file.name->path) {
        return save(rest);
    }
    // Copies are needed, since `file` points into the document and the lines below overwrite those
    // fields.
    const CheckedName oldName = *file.name;
    const bool oldExisted = *file.existed;
    const std::string oldBytes = *file.diskBytes;
    const auto restore = [&] {
        *file.name = oldName;
        named(oldName);
        *file.existed = oldExisted;
        *file.diskBytes = oldBytes;
    };
    *file.name = target;
    // The name must change before the read: the target's present bytes become the remembered ones,
    // so the save compares the target with itself and not with the old file.
    named(target);
    *file.diskBytes = state.files.Read(target, file.existed);
    // Leave to overwrite was given for the old file and does not extend to the target.
    rest.erase("overwriteChanged");
    json answer;
    try {
        answer = save(rest);
    } catch (...) {
        restore();
        throw;
    }
    // An answer without "saved" counts as not saved.
    if (!answer.value("saved", false)) {
        restore();
    }
    return answer;
}

}  // namespace filigra::studio
