#include "app/options/http_catalogue_fetcher.h"

// The calls go through pointers looked up at run time, which the header's checking macros for
// curl_easy_setopt and curl_easy_getinfo cannot wrap.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <memory>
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

// libcurl is loaded with the first update: it and the libraries it needs (TLS, Kerberos, LDAP,
// SSH: 4.5 MB resident) are not carried by every start of the program, nor by its command line.
#define TB_CURL_CALLS(X) \
  X(curl_global_init)    \
  X(curl_easy_init)      \
  X(curl_easy_cleanup)   \
  X(curl_easy_setopt)    \
  X(curl_easy_perform)   \
  X(curl_easy_getinfo)   \
  X(curl_url)            \
  X(curl_url_cleanup)    \
  X(curl_url_set)

struct CurlCalls {
#define TB_CURL_CALL_MEMBER(name) decltype(&::name) name = nullptr;
  TB_CURL_CALLS(TB_CURL_CALL_MEMBER)
#undef TB_CURL_CALL_MEMBER
};

// The calls, initialised, or null when the library cannot be loaded; looked up once, the library
// stays loaded.
const CurlCalls* LoadCurl() {
  static const CurlCalls* calls = []() -> const CurlCalls* {
    void* curl = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (curl == nullptr) return nullptr;
    auto* c = new CurlCalls;
#define TB_CURL_CALL_LOOKUP(name)                                    \
  c->name = reinterpret_cast<decltype(&::name)>(dlsym(curl, #name)); \
  if (c->name == nullptr) {                                          \
    delete c;                                                        \
    return nullptr;                                                  \
  }
    TB_CURL_CALLS(TB_CURL_CALL_LOOKUP)
#undef TB_CURL_CALL_LOOKUP
    c->curl_global_init(CURL_GLOBAL_DEFAULT);
    return c;
  }();
  return calls;
}

struct CurlDeleter {
  const CurlCalls* calls;
  void operator()(CURL* c) const { calls->curl_easy_cleanup(c); }
};
struct UrlDeleter {
  const CurlCalls* calls;
  void operator()(CURLU* u) const { calls->curl_url_cleanup(u); }
};

}  // namespace

int HttpCatalogueFetcher::Fetch(std::string_view server, std::string_view path,
                                const std::function<bool(std::string_view bytes)>& on_bytes) {
  if (!IsPlainServer(server)) return common::kCatalogueNoConnection;
  const CurlCalls* calls = LoadCurl();
  if (!calls) return common::kCatalogueOpenFailed;
  const CurlCalls& k = *calls;
  std::unique_ptr<CURLU, UrlDeleter> url(k.curl_url(), UrlDeleter{calls});
  const std::string base = "http://" + std::string(server) + "/";
  if (!url || k.curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) {
    return common::kCatalogueNoConnection;
  }
  std::string object(path);
  if (object.empty() || object[0] != '/') object.insert(object.begin(), '/');
  const std::string full = "http://" + std::string(server) + object;
  if (k.curl_url_set(url.get(), CURLUPART_URL, full.c_str(), 0) != CURLUE_OK) {
    return common::kCatalogueOpenFailed;
  }
  std::unique_ptr<CURL, CurlDeleter> curl(k.curl_easy_init(), CurlDeleter{calls});
  if (!curl) return common::kCatalogueOpenFailed;
  CURL* c = curl.get();
  Transfer transfer;
  transfer.on_bytes = &on_bytes;
  k.curl_easy_setopt(c, CURLOPT_CURLU, url.get());
  k.curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  k.curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  k.curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  k.curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  k.curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  k.curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  k.curl_easy_setopt(c, CURLOPT_USERAGENT, "Tallyband");
  k.curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts_.connect_seconds));
  k.curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  k.curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(timeouts_.stall_seconds));
  k.curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(timeouts_.total_seconds));
  k.curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnWrite);
  k.curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = k.curl_easy_perform(c);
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
      k.curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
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
