#pragma once

namespace roomcard {

/// The locale a test page timestamp is written for: a Windows locale identifier (LCID).
using TimestampLocale = unsigned long;

}  // namespace roomcard
