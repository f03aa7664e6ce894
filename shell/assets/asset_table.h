#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// A source for the content security policy of a served HTML page: "'sha256-…'".
struct CspHash {
  enum class Kind { script, style };
  Kind kind;
  std::string source;
};

// The embedded files the asset protocol serves: Brotli streams in static data, with the
// content-security hashes of the HTML pages among them.
class AssetTable {
 public:
  using StoredBytes = std::span<const std::uint8_t>;
  using AssetMap = std::map<std::string, StoredBytes, std::less<>>;
  using HashMap = std::map<std::string, std::vector<CspHash>, std::less<>>;

  AssetTable(AssetMap assets, std::vector<CspHash> common_hashes, HashMap html_hashes);

  // Nothing to prepare: every table is fixed data.
  void setup() {}

  // The decompressed asset; nothing when the key is absent or its bytes do not decompress.
  [[nodiscard]] std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

  // Every asset with its stored (compressed) bytes, in key order.
  [[nodiscard]] AssetMap::const_iterator begin() const { return assets_.begin(); }
  [[nodiscard]] AssetMap::const_iterator end() const { return assets_.end(); }

  // The hashes for an HTML asset: the common list first, then the asset's own.
  [[nodiscard]] std::vector<CspHash> csp_hashes(std::string_view html_key) const;

 private:
  AssetMap assets_;
  std::vector<CspHash> common_hashes_;
  HashMap html_hashes_;
};

}  // namespace shell
