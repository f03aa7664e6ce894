/*
 * Looks up embedded assets by key and decompresses their Brotli bytes anew on each lookup, so the
 * table holds only compressed spans and each caller owns the bytes it gets back. The decoder reads
 * the whole stream in 16 KiB output rounds. csp_hashes builds a fresh list for each page by
 * copying the common hashes and appending any the page has of its own.
 */
#include "shell/assets/asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <memory>
#include <utility>

namespace shell {

namespace {

using Decoder = std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)>;

// Exactly one complete stream: a truncated stream, a corrupt one or bytes after its end
// all count as not decompressing.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr),
                  &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 16384> chunk{};
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  for (;;) {
    std::uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appends whatever this round wrote, even when the result is a failure; next_out marks how far
    // the decoder filled chunk.
    out.insert(out.end(), chunk.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Success with input left over means bytes follow the stream's end, and that counts as not
        // decompressing.
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // Chunk was full, so the loop goes round with an emptied one; the input position carries
        // over in next_in and available_in.
        continue;
      // The whole stream was given at once, so wanting more input means it is truncated.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
    // Reached only by a result value outside the listed cases.
    return std::nullopt;
  }
}

}  // namespace

AssetTable::AssetTable(AssetMap assets, std::vector<CspHash> common_hashes, HashMap html_hashes)
    : assets_(std::move(assets)),
      common_hashes_(std::move(common_hashes)),
      html_hashes_(std::move(html_hashes)) {}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const auto it = assets_.find(key);
  if (it == assets_.end()) return std::nullopt;
  // Nothing is cached: each call decompresses the stored bytes again.
  return brotli_decompress(it->second);
}

std::vector<CspHash> AssetTable::csp_hashes(std::string_view html_key) const {
  // A copy, so the stored common list is never changed; a key with no hashes of its own gets just
  // the common ones.
  std::vector<CspHash> hashes = common_hashes_;
  if (const auto it = html_hashes_.find(html_key); it != html_hashes_.end()) {
    hashes.insert(hashes.end(), it->second.begin(), it->second.end());
  }
  return hashes;
}

}  // namespace shell
