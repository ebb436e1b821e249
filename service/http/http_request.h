#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace roomcard {

/// One header line of a request: the name as received and the value trimmed of blanks.
struct HttpHeader {
    std::string name;
    std::string value;
};

/// One request as read from a connection. Created by the parser for each request, owned by the
/// thread that serves it, read only by the request handler.
struct HttpRequest {
    /// The request line as received, without its line end.
    std::string rawHttpCommand;
    /// The method with its ASCII letters upper-cased: "GET", "POST" or "HEAD", "OPTIONS" for a
    /// preflight; any method for an answered document (AnsweredDocumentTest).
    std::string command;
    /// The decoded path of the request target.
    std::string document;
    /// The text after the last blank of the request line; stored, never used.
    std::string version;
    /// The client's IPv4 address in dotted decimal form; filled in by the listener.
    std::string remoteIp;
    /// The header lines in order of arrival.
    std::vector<HttpHeader> headers;
    /// The target after its first "?", not decoded; empty without "?".
    std::string queryText;
    /// The body exactly as received; empty when no body was read.
    std::string formText;
    /// The body and the query joined by "&" (body first), each only when not empty.
    std::string unparsedParams;
    /// The decoded parameters, normally "name=value", in order of appearance, duplicates kept.
    std::vector<std::string> params;
    /// The same items as received, before decoding: rawParams[i] is what params[i] was decoded
    /// from, so that a rule can see an escape that decoding drops.
    std::vector<std::string> rawParams;

    /// The Content-Type header's value; empty when absent.
    std::string contentType;
    /// The Content-Length header's value when it is a whole number of 0 or more.
    std::optional<std::uint64_t> contentLength;
    /// The Connection header's value; read and ignored, every connection carries one request.
    std::string connection;
    /// The pieces of every Cookie header split at ";"; nothing uses them.
    std::vector<std::string> cookies;
    /// The Host header's value, else the host an absolute target names.
    std::string host;
    /// Basic credentials as the client sent them: a claim, never logged or traced. The access
    /// gate checks the header itself; a record names verifiedUser, never this.
    std::string authUsername;
    std::string authPassword;
    /// The user whose login the head check found right (credentials are set, and they matched
    /// or were remembered as right); none otherwise. Set by the connection once the head check
    /// has admitted the request: the only user name a record of the request may carry.
    std::optional<std::string> verifiedUser;
    /// The Authorization header names a scheme other than Basic. Such a request is never served:
    /// with credentials set it is refused as a wrong login, else it is dropped without an answer,
    /// or answered 400 for an answered document.
    bool unsupportedAuthorization = false;
};

}  // namespace roomcard
