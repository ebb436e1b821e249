#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "service/access/allowed_host_names.h"
#include "service/access/web_origins.h"
#include "service/browser/local_machine.h"

namespace roomcard {

/// The host of a Host header without its port, lower case and without a closing dot (which
/// names the same host); empty when the text is no host at all.
std::string hostWithoutPort(std::string_view host);

/// The host names the service answers to. A page that rebinds its own name to this computer's
/// address gets the browser to send it requests it takes for its own site's; only the Host
/// header, which still names the page's host, tells them apart. A name the service does not
/// know is such a page, whoever sends it.
///
/// Immutable once made, so any thread may ask it.
class ServedHostNames {
public:
    /// `localNames` is asked only for a host that none of the fixed names fits.
    ServedHostNames(AllowedOrigins origins, AllowedHostNames hosts,
                    std::function<LocalMachineNames()> localNames);

    /// Any client's Host header: an IP address, "localhost", this computer's own names, the
    /// host of a listed origin or a listed host name.
    bool answers(std::string_view hostHeader) const { return decide(hostHeader, false); }
    /// A browser's: as answers(), but an IPv4 address must be loopback or one of this computer's
    /// own, and IPv6 only [::1]: a page can name any address, and a browser sends whatever it
    /// named.
    bool answersBrowser(std::string_view hostHeader) const { return decide(hostHeader, true); }

private:
    bool decide(std::string_view hostHeader, bool browser) const;

    const AllowedOrigins origins_;
    const AllowedHostNames hosts_;
    const std::function<LocalMachineNames()> localNames_;
};

}  // namespace roomcard
