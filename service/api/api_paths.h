#pragma once

#include <string_view>

namespace roomcard {

/// The API's paths.
inline constexpr std::string_view apiCardWritePath = "/api/v1/cards";
inline constexpr std::string_view apiCardReadPath = "/api/v1/cards/read";
inline constexpr std::string_view apiStatusPath = "/api/v1/status";
inline constexpr std::string_view apiJournalPath = "/api/v1/journal";
inline constexpr std::string_view apiOpenApiPath = "/api/v1/openapi.json";

}  // namespace roomcard
