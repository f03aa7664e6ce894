// Build-time tool: writes a C++ source that embeds the launcher page as a Brotli stream,
// the content-security hash of its one inline script, and the application's PNG icons.
//
//   embed_assets --page launcher/index.html --output data.cpp [--icon icons/32x32.png]...
//
// Any fault in the inputs ends it with a message and exit code 1, which fails the build.

#include <brotli/encode.h>
#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Options {
  std::filesystem::path page;
  std::filesystem::path output;
  std::vector<std::filesystem::path> icons;
};

struct ScriptElement {
  bool has_src = false;
  bool has_nonce = false;
  std::string_view text;
};

struct Icon {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes png;
};

std::expected<Options, std::string> parse_options(std::span<char*> args) {
  Options options;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    if (i + 1 == args.size()) return std::unexpected("missing value after " + std::string(flag));
    const std::filesystem::path value = args[++i];
    if (flag == "--page") {
      options.page = value;
    } else if (flag == "--output") {
      options.output = value;
    } else if (flag == "--icon") {
      options.icons.push_back(value);
    } else {
      return std::unexpected("unknown option " + std::string(flag));
    }
  }
  if (options.page.empty() || options.output.empty()) {
    return std::unexpected(
        "usage: embed_assets --page FILE --output FILE [--icon FILE.png]...");
  }
  return options;
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path.string());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected("cannot read " + path.string());
  return content;
}

bool is_ascii_whitespace(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// The start of the end tag "</name" that closes raw text, as the HTML tokenizer finds it:
// any case, followed by white space, "/" or ">".
std::size_t find_end_tag(std::string_view html, std::size_t from, std::string_view name) {
  for (std::size_t at = html.find("</", from); at != std::string_view::npos;
       at = html.find("</", at + 1)) {
    const std::size_t after = at + 2 + name.size();
    if (after >= html.size()) return std::string_view::npos;
    if (lowered(html.substr(at + 2, name.size())) != name) continue;
    const char next = html[after];
    if (is_ascii_whitespace(next) || next == '/' || next == '>') return at;
  }
  return std::string_view::npos;
}

// Reads the attributes of a start tag from just after its name; returns the position after
// its ">" and records the attribute names.
std::expected<std::size_t, std::string> read_attributes(std::string_view html, std::size_t at,
                                                        std::vector<std::string>& names) {
  while (at < html.size()) {
    const char c = html[at];
    if (c == '>') return at + 1;
    if (is_ascii_whitespace(c) || c == '/') {
      ++at;
      continue;
    }
    const std::size_t name_start = at++;
    while (at < html.size() && !is_ascii_whitespace(html[at]) && html[at] != '/' &&
           html[at] != '>' && html[at] != '=') {
      ++at;
    }
    names.push_back(lowered(html.substr(name_start, at - name_start)));
    while (at < html.size() && is_ascii_whitespace(html[at])) ++at;
    if (at >= html.size() || html[at] != '=') continue;
    ++at;
    while (at < html.size() && is_ascii_whitespace(html[at])) ++at;
    if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
      const std::size_t close = html.find(html[at], at + 1);
      if (close == std::string_view::npos) break;
      at = close + 1;
    } else {
      while (at < html.size() && !is_ascii_whitespace(html[at]) && html[at] != '>') ++at;
    }
  }
  return std::unexpected("a start tag is not closed by \">\"");
}

// Finds every script element of the page. Comments are skipped, and so is the raw text of
// style, title and textarea, so that a "<script" written there does not count.
std::expected<std::vector<ScriptElement>, std::string> find_scripts(std::string_view html) {
  std::vector<ScriptElement> scripts;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    if (html.substr(at).starts_with("<!--")) {
      const std::size_t body = at + 4;
      if (html.substr(body).starts_with(">")) {
        at = body + 1;
      } else if (html.substr(body).starts_with("->")) {
        at = body + 2;
      } else {
        const std::size_t close = html.find("-->", body);
        if (close == std::string_view::npos) break;
        at = close + 3;
      }
      continue;
    }
    if (at + 1 >= html.size() || !is_ascii_alpha(html[at + 1])) {
      ++at;
      continue;
    }
    std::size_t name_end = at + 1;
    while (name_end < html.size() && !is_ascii_whitespace(html[name_end]) &&
           html[name_end] != '/' && html[name_end] != '>') {
      ++name_end;
    }
    const std::string name = lowered(html.substr(at + 1, name_end - at - 1));
    std::vector<std::string> attributes;
    const auto content_start = read_attributes(html, name_end, attributes);
    if (!content_start) return std::unexpected(content_start.error());
    at = *content_start;
    if (name != "script" && name != "style" && name != "title" && name != "textarea") continue;

    const std::size_t content_end = find_end_tag(html, at, name);
    if (content_end == std::string_view::npos) {
      return std::unexpected("the <" + name + "> element has no end tag");
    }
    if (name == "script") {
      ScriptElement script;
      for (const std::string& attribute : attributes) {
        script.has_src = script.has_src || attribute == "src";
        script.has_nonce = script.has_nonce || attribute == "nonce";
      }
      script.text = html.substr(at, content_end - at);
      scripts.push_back(script);
    }
    at = content_end;
  }
  return scripts;
}

std::expected<std::string_view, std::string> the_inline_script(std::string_view html) {
  const auto scripts = find_scripts(html);
  if (!scripts) return std::unexpected(scripts.error());
  if (scripts->empty()) return std::unexpected(std::string("the page has no inline script"));
  if (scripts->size() > 1) {
    return std::unexpected("the page has " + std::to_string(scripts->size()) +
                           " script elements; it must have exactly one inline script");
  }
  const ScriptElement& script = scripts->front();
  if (script.has_src) {
    return std::unexpected(std::string(
        "the page's script has a src attribute; its code must be inline so that its hash "
        "covers it"));
  }
  if (script.has_nonce) {
    return std::unexpected(std::string(
        "the page's script has a nonce attribute; it is allowed by its hash, not a nonce"));
  }
  return script.text;
}

// The browser hashes the script text after the HTML parser has turned every CR LF and
// every lone CR into LF, so a page saved with CR LF line ends must be hashed that way too.
std::string normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

// "'sha256-" + Base64 of the SHA-256 digest + "'".
std::string script_hash(std::string_view script_text) {
  const std::string text = normalize_newlines(script_text);
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(
      g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
  g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(text.data()),
                    static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize digest_length = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &digest_length);
  std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(digest, digest_length),
                                                   &g_free);
  return "'sha256-" + std::string(base64.get()) + "'";
}

std::expected<Bytes, std::string> brotli_compress(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  if (size == 0) return std::unexpected(std::string("the page is too large to compress"));
  Bytes out(size);
  const bool done = BrotliEncoderCompress(
      BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  if (!done) return std::unexpected(std::string("Brotli compression failed"));
  out.resize(size);
  return out;
}

std::uint32_t read_big_endian_32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  }
  return value;
}

// Reads a PNG's size from its IHDR chunk, which the format puts first.
std::expected<Icon, std::string> read_icon(const std::filesystem::path& path) {
  auto content = read_file(path);
  if (!content) return std::unexpected(content.error());
  constexpr std::string_view signature = "\x89PNG\r\n\x1a\n";
  if (content->size() < 24 || !content->starts_with(signature) ||
      content->substr(12, 4) != "IHDR") {
    return std::unexpected(path.string() + " is not a PNG image");
  }
  Icon icon;
  icon.name = path.filename().string();
  icon.width = read_big_endian_32(*content, 16);
  icon.height = read_big_endian_32(*content, 20);
  icon.png.assign(content->begin(), content->end());
  return icon;
}

void write_byte_array(std::ostream& out, std::string_view name, std::span<const std::uint8_t> bytes) {
  out << "constexpr std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ',';
  }
  out << "\n};\n\n";
}

// Names are file names and the hash is Base64, so neither needs escaping in a literal.
std::string generated_source(std::span<const std::uint8_t> page_brotli, std::string_view hash,
                             std::span<const Icon> icons) {
  std::ostringstream out;
  out << "// Generated by embed_assets at build time; do not edit.\n\n"
         "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
         "#include \"manifest/launcher_assets.h\"\n\n"
         "namespace vantoma::embedded {\n\nnamespace {\n\n";
  write_byte_array(out, "launcher_page", page_brotli);
  for (std::size_t i = 0; i < icons.size(); ++i) {
    write_byte_array(out, "icon_" + std::to_string(i), icons[i].png);
  }
  if (!icons.empty()) {
    out << "constexpr EmbeddedIcon icon_list[] = {\n";
    for (std::size_t i = 0; i < icons.size(); ++i) {
      out << "    {\"" << icons[i].name << "\", " << icons[i].width << ", " << icons[i].height
          << ", icon_" << i << "},\n";
    }
    out << "};\n\n";
  }
  out << "}  // namespace\n\n"
         "std::span<const std::uint8_t> launcher_page_brotli() { return launcher_page; }\n\n"
         "std::string_view launcher_page_script_hash() { return \""
      << hash << "\"; }\n\n"
      << "std::span<const EmbeddedIcon> icons() { return "
      << (icons.empty() ? "{}" : "icon_list") << "; }\n\n"
      << "}  // namespace vantoma::embedded\n";
  return out.str();
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return std::unexpected("cannot write " + path.string());
  }
  return {};
}

std::expected<void, std::string> run(const Options& options) {
  // Hash and compression come from this one copy of the page.
  const auto page = read_file(options.page);
  if (!page) return std::unexpected(page.error());
  const auto script = the_inline_script(*page);
  if (!script) return std::unexpected(options.page.string() + ": " + script.error());
  const std::string hash = script_hash(*script);
  const auto compressed = brotli_compress(*page);
  if (!compressed) return std::unexpected(compressed.error());

  std::vector<Icon> icons;
  for (const std::filesystem::path& path : options.icons) {
    auto icon = read_icon(path);
    if (!icon) return std::unexpected(icon.error());
    icons.push_back(std::move(*icon));
  }
  return write_file(options.output, generated_source(*compressed, hash, icons));
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse_options(std::span<char*>(argv, static_cast<std::size_t>(argc)));
  if (!options) {
    std::fprintf(stderr, "embed_assets: %s\n", options.error().c_str());
    return 1;
  }
  const auto done = run(*options);
  if (!done) {
    std::fprintf(stderr, "embed_assets: %s\n", done.error().c_str());
    return 1;
  }
  return 0;
}
