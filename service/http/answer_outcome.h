#pragma once

#include <string_view>

namespace roomcard {

/// What an answer says happened, as the metrics name it: a fixed code ("no_credentials",
/// "queue_full") and whether the answer turns the request away. Whoever makes an answer sets it;
/// the listener counts every answer with it in one place (AnswerObserver).
struct AnswerOutcome {
    /// Text of static storage, from a short fixed list per layer: the metrics' label values.
    std::string_view code = "answered";
    /// A refusal: the request was turned away before it could do what it asked.
    bool refusal = false;
};

/// One kind of answer that a layer gives: the status it carries with its outcome. Each layer
/// lists its kinds, so that the metrics can show every series at zero before the first one.
struct AnswerKind {
    int status = 200;
    AnswerOutcome outcome;
};

}  // namespace roomcard
