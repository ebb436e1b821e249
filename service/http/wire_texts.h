#pragma once

namespace roomcard {

// Names the front-desk software meets on the wire, spelled as the earlier server sent them:
// clients written against that server may look for them, so none of these may change, whatever
// the code around them is called.

/// The value of every response's "Server:" header.
inline constexpr const char* kServerHeaderValue = "Indy/9.0.18";

/// The session cookie a response clears; the service keeps no sessions.
inline constexpr const char* kSessionCookieName = "IDHTTPSESSIONID";

}  // namespace roomcard
