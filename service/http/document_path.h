#pragma once

#include <string>
#include <string_view>

namespace roomcard {

/// The document a request path names, and the host an absolute target names (empty otherwise).
struct DocumentPath {
    std::string document;
    std::string hostInTarget;
};

/// Derives the document from the path of a request target (the target before its first "?"):
/// "*" stays "*"; backslashes become slashes (never the second byte of a Big5 character); an
/// absolute target ("scheme://authority/...") is cut to its path, whose last segment ends before
/// a "#"; the text before the first "=" is percent-decoded and the text from it on is kept as
/// received up to a "#"; without "=" the whole path is percent-decoded.
DocumentPath deriveDocument(std::string_view path);

/// The password an absolute target carries in its authority ("secret" of
/// "http://user:secret@host/"), as a view into `path`; empty when it carries none. The authority
/// is found as deriveDocument() finds it.
std::string_view targetPassword(std::string_view path);

}  // namespace roomcard
