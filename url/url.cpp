/*
 * Wraps detail::basic_parse in the Url class. Both the input and the parsed record's estimated
 * serialized size must stay below 2^32 bytes. The getters format the stored record as the URL
 * API's attributes, adding the ":", "?" and "#" separators. origin() chooses by scheme: a tuple
 * for the web schemes, the inner URL's origin for blob, and opaque otherwise.
 */
#include "url/url.h"

#include <cstdint>

#include "url/detail/parser.h"
#include "url/detail/percent_encoding.h"

namespace url {

namespace {

// 2^32, that is 4294967296 bytes; both checks reject lengths equal to it, not only larger ones.
constexpr std::uint64_t kMaxLength = std::uint64_t{1} << 32;
constexpr std::string_view kTooLong = "URLs more than 4 GB are not supported";

std::uint64_t serialized_length(const detail::UrlRecord& r) {
  // The fixed 16 covers separators and port digits that the part sizes omit; each path segment,
  // the query and the fragment add one byte for their "/", "?" or "#".
  std::uint64_t length = r.scheme.size() + r.username.size() + r.password.size() + 16;
  if (r.host) length += r.host->size();
  for (const std::string& segment : r.path) length += segment.size() + 1;
  if (r.query) length += r.query->size() + 1;
  if (r.fragment) length += r.fragment->size() + 1;
  return length;
}

}  // namespace

std::expected<Url, Error> Url::parse(std::string_view input, const Url* base) {
  if (input.size() >= kMaxLength) return std::unexpected(Error{std::string(kTooLong)});
  auto record = detail::basic_parse(input, base != nullptr ? &base->record_ : nullptr);
  if (!record) return std::unexpected(record.error());
  // Checked again after parsing because percent-encoding can make the record longer than the
  // input, e.g. one space byte becomes "%20".
  if (serialized_length(*record) >= kMaxLength) return std::unexpected(Error{std::string(kTooLong)});
  return Url(std::move(*record));
}

std::expected<Url, Error> Url::join(std::string_view input) const { return parse(input, this); }

// The application/x-www-form-urlencoded serializer, appended to the existing query.
void Url::append_query_pairs(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  // An absent query is created empty, so the serialized URL gains "?". Pairs are then joined with
  // "&": query "a=1" plus {b, 2} becomes "a=1&b=2".
  std::string& query = record_.query ? *record_.query : record_.query.emplace();
  for (const auto& [name, value] : pairs) {
    if (!query.empty()) query.push_back('&');
    query += detail::percent_encode(name, detail::EncodeSet::form_urlencoded, true);
    query.push_back('=');
    query += detail::percent_encode(value, detail::EncodeSet::form_urlencoded, true);
  }
}

std::string Url::href() const { return detail::serialize(record_); }

std::string Url::protocol() const { return record_.scheme + ":"; }

std::string Url::host() const {
  if (!record_.host) return {};
  if (!record_.port) return *record_.host;
  return *record_.host + ":" + std::to_string(*record_.port);
}

std::string Url::hostname() const { return record_.host.value_or(std::string()); }

std::string Url::port() const { return record_.port ? std::to_string(*record_.port) : std::string(); }

std::string Url::pathname() const { return detail::serialize_path(record_); }

std::string Url::search() const {
  // An empty but present query gives "" rather than "?"; hash() below treats the fragment the same
  // way.
  if (!record_.query || record_.query->empty()) return {};
  return "?" + *record_.query;
}

std::string Url::hash() const {
  if (!record_.fragment || record_.fragment->empty()) return {};
  return "#" + *record_.fragment;
}

Origin Url::origin() const {
  const std::string& scheme = record_.scheme;
  if (scheme == "blob") {
    // A blob URL's origin is that of the URL in its path, when that is http(s).
    const auto path_url = parse(pathname());
    if (path_url && (path_url->scheme() == "http" || path_url->scheme() == "https")) return path_url->origin();
    return Origin::opaque();
  }
  if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss") {
    return Origin::tuple(scheme, record_.host.value_or(std::string()), record_.port);
  }
  return Origin::opaque();
}

}  // namespace url
