// The questions' rows of setup/questions.h, found by prompt, for the tests
// of every kind: a test reads a default from the row rather than writing
// it again.
#pragma once

#include <stdexcept>
#include <string>

#include "setup/questions.h"

namespace rows {

inline const Question &question(const std::string &prompt) {
    for (const Question &q : config_questions)
        if (q.prompt && prompt == q.prompt)
            return q;
    for (const Question &q : script_questions)
        if (q.prompt && prompt == q.prompt)
            return q;
    throw std::runtime_error("no question asks " + prompt);
}

// The text the question's field opens on, "" for none.
inline std::string default_of(const std::string &prompt) {
    const char *d = question(prompt).default_text;
    return d ? d : "";
}

} // namespace rows
