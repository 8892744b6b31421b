// The tariff catalogue fetched over HTTP (libcurl): one GET of the object path from the
// catalogue server, the body handed on as it arrives, and a time-out instead of a frozen screen.
#pragma once

#include "common/tariff_catalogue.h"

namespace options {

// How long an update may wait. A server that cannot be reached gives up after `connect_seconds`;
// a connected server that sends nothing for `stall_seconds` ends the update with the exchange
// error; no update takes longer than `total_seconds`, however slowly the bytes come.
struct HttpTimeouts {
  int connect_seconds = 15;
  int stall_seconds = 30;
  int total_seconds = 300;
};

// The server text is a host name or address, optionally with ":port" (80 otherwise); the path
// gets a leading "/" when it has none. Redirects are followed (HTTP only). A response with an
// error status (4xx, 5xx) ends with kCatalogueExchangeError before any of its body is used.
// A body of more than 4 MB is cut off there with the same error.
class HttpCatalogueFetcher : public common::CatalogueFetcher {
 public:
  explicit HttpCatalogueFetcher(HttpTimeouts timeouts = {}) : timeouts_(timeouts) {}
  int Fetch(std::string_view server, std::string_view path,
            const std::function<bool(std::string_view bytes)>& on_bytes) override;

 private:
  HttpTimeouts timeouts_;
};

}  // namespace options
