#include "app/options/http_catalogue_fetcher.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

namespace options {
namespace {

constexpr size_t kMaxBodyBytes = 4u << 20;

struct Transfer {
  const std::function<bool(std::string_view)>* on_bytes = nullptr;
  size_t received = 0;
  bool list_ended = false;
  bool too_long = false;
};

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  t->received += n;
  if (t->received > kMaxBodyBytes) {
    t->too_long = true;
    return 0;  // stops the transfer
  }
  if (!(*t->on_bytes)(std::string_view(data, n))) {
    t->list_ended = true;
    return 0;
  }
  return n;
}

// A host name, an address or "[v6]", with an optional port: nothing that would make the URL
// name another host, user or path.
bool IsPlainServer(std::string_view server) {
  if (server.empty()) return false;
  for (const char c : server) {
    if (c == '/' || c == '\\' || c == '@' || c == '?' || c == '#' || c == ' ' ||
        static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E) {
      return false;
    }
  }
  return true;
}

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

}  // namespace

int HttpCatalogueFetcher::Fetch(std::string_view server, std::string_view path,
                                const std::function<bool(std::string_view bytes)>& on_bytes) {
  if (!IsPlainServer(server)) return common::kCatalogueNoConnection;
  GlobalInitOnce();
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  const std::string base = "http://" + std::string(server) + "/";
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) {
    return common::kCatalogueNoConnection;
  }
  std::string object(path);
  if (object.empty() || object[0] != '/') object.insert(object.begin(), '/');
  const std::string full = "http://" + std::string(server) + object;
  if (curl_url_set(url.get(), CURLUPART_URL, full.c_str(), 0) != CURLUE_OK) {
    return common::kCatalogueOpenFailed;
  }
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return common::kCatalogueOpenFailed;
  CURL* c = curl.get();
  Transfer transfer;
  transfer.on_bytes = &on_bytes;
  curl_easy_setopt(c, CURLOPT_CURLU, url.get());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Tallyband");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts_.connect_seconds));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts_.stall_seconds));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(timeouts_.total_seconds));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(c);
  switch (code) {
    case CURLE_OK:
      return common::kCatalogueOk;
    case CURLE_WRITE_ERROR:
      if (transfer.list_ended) return common::kCatalogueOk;
      return common::kCatalogueExchangeError;
    case CURLE_PARTIAL_FILE:
      // The server closed before the length it announced: the body ends there, as it does
      // for a server that announces no length.
      return common::kCatalogueOk;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return common::kCatalogueNoConnection;
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t connected = 0;
      curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
      return connected == 0 ? common::kCatalogueNoConnection : common::kCatalogueExchangeError;
    }
    case CURLE_URL_MALFORMAT:
      return common::kCatalogueOpenFailed;
    case CURLE_SEND_ERROR:
      return common::kCatalogueSendFailed;
    default:
      return common::kCatalogueExchangeError;
  }
}

}  // namespace options
