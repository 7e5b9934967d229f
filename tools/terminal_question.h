// The library's overwrite question answered for the tool: asked in the terminal, or
// answered OK (--yes) or Cancel (no terminal to ask) without asking.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace filigra::tools {

enum class QuestionMode { kAskInTerminal, kAnswerOk, kAnswerCancel };

// Installs itself as the library's question handler for its lifetime; afterwards no
// handler is installed (the library then answers Cancel).
class OverwriteQuestion {
public:
    // `in` and `prompt` are used for kAskInTerminal only; `fileName` is named in the
    // prompt. Both streams must outlive the object.
    OverwriteQuestion(QuestionMode mode, std::istream& in, std::ostream& prompt,
                      std::string fileName);
    ~OverwriteQuestion();
    OverwriteQuestion(const OverwriteQuestion&) = delete;
    OverwriteQuestion& operator=(const OverwriteQuestion&) = delete;

    // Whether the library asked since construction.
    bool Asked() const { return asked_; }

private:
    static int Answer(void* context, const char* text, const char* caption);

    QuestionMode mode_;
    std::istream& in_;
    std::ostream& prompt_;
    std::string fileName_;
    bool asked_ = false;
};

// Shows the question (CP932 caption and text, shown in the terminal's encoding) with the
// file's name, then the question and its answers in English, and reads one line: 1 for "ok", "o", "yes" or "y" in any letter case, 0 for
// anything else, an empty line or the end of the input.
int AskInTerminal(std::istream& in, std::ostream& prompt, const char* text, const char* caption,
                  const std::string& fileName);

}  // namespace filigra::tools
