#pragma once

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "url/detail/url_record.h"
#include "url/error.h"
#include "url/origin.h"

namespace url {

// A URL parsed by the WHATWG URL Standard's basic URL parser.
class Url {
 public:
  // Leading and trailing C0 controls and spaces are stripped, tabs and newlines removed.
  [[nodiscard]] static std::expected<Url, Error> parse(std::string_view input, const Url* base = nullptr);
  // Parses input with this URL as the base.
  [[nodiscard]] std::expected<Url, Error> join(std::string_view input) const;
  // Appends name=value pairs, form-urlencoded, to the query ("?" or "&" as needed).
  void append_query_pairs(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);

  [[nodiscard]] std::string href() const;
  [[nodiscard]] std::string protocol() const;
  [[nodiscard]] std::string username() const { return record_.username; }
  [[nodiscard]] std::string password() const { return record_.password; }
  [[nodiscard]] std::string host() const;
  [[nodiscard]] std::string hostname() const;
  [[nodiscard]] std::string port() const;
  [[nodiscard]] std::string pathname() const;
  [[nodiscard]] std::string search() const;
  [[nodiscard]] std::string hash() const;
  // Lower case, without ":".
  [[nodiscard]] std::string_view scheme() const { return record_.scheme; }
  [[nodiscard]] Origin origin() const;

  [[nodiscard]] const detail::UrlRecord& record() const { return record_; }

 private:
  explicit Url(detail::UrlRecord record) : record_(std::move(record)) {}

  detail::UrlRecord record_;
};

}  // namespace url
