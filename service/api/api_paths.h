#pragma once

#include <string_view>

namespace roomcard {

/// The API's paths. Header-only: the listener's test of which requests wait for the card turn
/// reads them too.
inline constexpr std::string_view apiCardWritePath = "/api/v1/cards";
inline constexpr std::string_view apiCardReadPath = "/api/v1/cards/read";
inline constexpr std::string_view apiStatusPath = "/api/v1/status";
inline constexpr std::string_view apiJournalPath = "/api/v1/journal";
inline constexpr std::string_view apiOpenApiPath = "/api/v1/openapi.json";

/// True for the API's card routes, which wait for the card turn, and the journal, which reads
/// files: neither belongs on the listener's io thread.
inline bool apiPathMayBlock(std::string_view document) {
    return document == apiCardWritePath || document == apiCardReadPath || document == apiJournalPath;
}

}  // namespace roomcard
