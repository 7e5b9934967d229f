// The overwrite question in the terminal.
#include "tools/terminal_question.h"

#include <cctype>
#include <cstdint>  // host/drawlib.h, under posix_host.h, uses std::int32_t
#include <utility>

#include "platform/posix/posix_host.h"
#include "tools/terminal_text.h"

namespace filigra::tools {

OverwriteQuestion::OverwriteQuestion(QuestionMode mode, std::istream& in, std::ostream& prompt,
                                     std::string fileName)
    : mode_(mode), in_(in), prompt_(prompt), fileName_(std::move(fileName)) {
    // The handler keeps this object's address, so the object must stay where it is. The destructor
    // clears the handler without restoring an earlier one, so only one question object should be
    // alive at a time.
    FiligraSetQuestionHandler(&OverwriteQuestion::Answer, this);
}

OverwriteQuestion::~OverwriteQuestion() { FiligraSetQuestionHandler(nullptr, nullptr); }

// Static, with the object passed through context, because the library takes a plain function
// pointer.
int OverwriteQuestion::Answer(void* context, const char* text, const char* caption) {
    auto* self = static_cast<OverwriteQuestion*>(context);
    // Set before the mode is looked at, so Asked() is also true when the answer was given without
    // a prompt.
    self->asked_ = true;
    switch (self->mode_) {
        case QuestionMode::kAnswerOk:
            return 1;
        case QuestionMode::kAnswerCancel:
            return 0;
        case QuestionMode::kAskInTerminal:
            break;
    }
    return AskInTerminal(self->in_, self->prompt_, text, caption, self->fileName_);
}

int AskInTerminal(std::istream& in, std::ostream& prompt, const char* text, const char* caption,
                  const std::string& fileName) {
    // The library's words as it passes them, then the same question in English.
    prompt << Cp932ToTerminal(caption != nullptr ? caption : "") << ' '
           << Cp932ToTerminal(text != nullptr ? text : "") << " (" << fileName << ")\n"
           << fileName << " exists: replace it? [OK/Cancel] (ok, o, yes or y replaces it; "
           << "anything else, or Enter, keeps it): " << std::flush;
    std::string line;
    // At the end of input nobody pressed Enter, so the prompt's line is ended here and the file is
    // kept.
    if (!std::getline(in, line)) {
        prompt << '\n';
        return 0;
    }
    std::string word;
    // Drops white space anywhere in the line, not just at its ends: " Y es" becomes "yes" and
    // gives 1, while "yes please" becomes "yesplease" and gives 0.
    for (const char c : line) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return word == "ok" || word == "o" || word == "yes" || word == "y" ? 1 : 0;
}

}  // namespace filigra::tools
