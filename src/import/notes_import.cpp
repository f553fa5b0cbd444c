/*
 * Imports notes by running a fixed script through osascript and converting its output. The script
 * prints each note as a folder mark, the folder name, a body mark, the HTML body and an end mark.
 * parse_notes_output splits the output on those marks, and html_body_to_text turns each body into
 * plain text with asterisk markup. A placeholder byte stands in for the asterisks that tags
 * produce, so they stay apart from typed ones; this relies on the output having passed through
 * utf8_lossy first.
 */
#include "import/notes_import.h"

#include <cstring>

#include "base/process.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace vorn::import {

const std::string_view kNotesScript =
    "tell application \"Notes\"\n"
    "\tset out to \"\"\n"
    "\trepeat with f in folders\n"
    "\t\tset fname to name of f\n"
    "\t\trepeat with n in notes of f\n"
    "\t\t\tset out to out & \"@@CLIPFOLDER@@\" & fname & \"@@CLIPBODY@@\" & (body of n) & "
    "\"@@CLIPEND@@\"\n"
    "\t\tend repeat\n"
    "\tend repeat\n"
    "\treturn out\n"
    "end tell";

namespace {

constexpr std::string_view kFolderMark = "@@CLIPFOLDER@@";
constexpr std::string_view kBodyMark = "@@CLIPBODY@@";
constexpr std::string_view kEndMark = "@@CLIPEND@@";

// An asterisk made from a tag while converting. The body is valid UTF-8, where
// this byte never occurs, so it cannot be confused with an asterisk the user
// typed; it becomes "*" once the empty-pair and line-join rules have run.
constexpr char kTagStar = '\xFF';

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  // pos is still 0 only when nothing matched, since each match moves it past a non-empty `from`.
  // In that case the text is left untouched, with no copy made.
  if (pos == 0) return;
  out.append(text, pos);
  text = std::move(out);
}

// Skips leading slashes, lower-cases ASCII letters and stops at the first other character. For
// example, "/STRONG class=x" gives "strong" and "br/" gives "br".
std::string tag_name(std::string_view tag) {
  size_t i = 0;
  while (i < tag.size() && tag[i] == '/') ++i;
  std::string name;
  for (; i < tag.size(); ++i) {
    const char c = tag[i];
    if (c >= 'A' && c <= 'Z') {
      name += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      name += c;
    } else {
      break;
    }
  }
  return name;
}

std::string_view tag_output(const std::string& name, bool closing) {
  static const std::string bold(2, kTagStar);
  static const std::string italic(1, kTagStar);
  // Headings h1 to h3 become bold, so their opening and closing tags both emit the double marker.
  if (name == "b" || name == "strong" || name == "h1" || name == "h2" || name == "h3") return bold;
  if (name == "i" || name == "em") return italic;
  if (name == "br") return "\n";
  if (name == "li") return closing ? "\n" : "- ";
  if (name == "p" || name == "div" || name == "h4" || name == "h5" || name == "h6") {
    return closing ? "\n" : "";
  }
  return "";
}

}  // namespace

std::string html_body_to_text(std::string_view body) {
  std::string out;
  size_t i = 0;
  while (i < body.size()) {
    if (body[i] != '<') {
      out += body[i++];
      continue;
    }
    const size_t close = body.find('>', i + 1);
    // An unterminated '<' ends the conversion, and the text after it is dropped.
    if (close == std::string_view::npos) break;
    const std::string_view tag = body.substr(i + 1, close - i - 1);
    const bool closing = !tag.empty() && tag.front() == '/';
    out += tag_output(tag_name(tag), closing);
    i = close + 1;
  }

  // &amp; is decoded last, so "&amp;lt;" yields the literal "&lt;" rather than "<".
  for (auto [from, to] : {std::pair<std::string_view, std::string_view>{"&nbsp;", " "},
                          {"&lt;", "<"},
                          {"&gt;", ">"},
                          {"&quot;", "\""},
                          {"&#39;", "'"},
                          {"&apos;", "'"},
                          {"&amp;", "&"}}) {
    replace_all(out, from, to);
  }

  const std::string pair(2, kTagStar);
  // Four markers in a row come from an empty bold pair such as <b></b>, and they are removed.
  replace_all(out, pair + pair, "");
  // A bold run closed at a line end and reopened on the next line is merged into one:
  // <b>x</b><br><b>y</b> becomes **x, a line feed, then y**.
  replace_all(out, pair + "\n" + pair, "\n");
  for (char& c : out) {
    if (c == kTagStar) c = '*';
  }

  std::vector<std::string_view> lines;
  std::string_view rest = out;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // A carriage return is removed only from lines that ended in a line feed; one on a final line
    // with no line feed is kept here.
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Keeps the first blank line of a run and skips the rest.
    if (is_blank(line) && !lines.empty() && is_blank(lines.back())) continue;
    lines.push_back(line);
  }
  std::string joined;
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k > 0) joined += '\n';
    joined += lines[k];
  }
  return std::string(trim_white_space(joined));
}

std::vector<store::ImportNote> parse_notes_output(std::string_view output) {
  std::vector<store::ImportNote> notes;
  size_t pos = output.find(kFolderMark);
  while (pos != std::string_view::npos) {
    const size_t start = pos + kFolderMark.size();
    const size_t next = output.find(kFolderMark, start);
    const std::string_view piece = output.substr(
        start, next == std::string_view::npos ? std::string_view::npos : next - start);
    pos = next;
    const size_t body_at = piece.find(kBodyMark);
    // A record without a body mark is skipped; pos has already been moved to the next folder mark.
    if (body_at == std::string_view::npos) continue;
    const std::string_view folder = piece.substr(0, body_at);
    std::string_view body = piece.substr(body_at + kBodyMark.size());
    // Without an end mark, the body runs to the next record.
    body = body.substr(0, body.find(kEndMark));
    std::string text = html_body_to_text(body);
    if (text.empty()) continue;
    notes.push_back({std::move(text), to_lower_full(trim_white_space(folder))});
  }
  return notes;
}

std::expected<std::vector<store::ImportNote>, std::string> import_apple_notes(
    const JobConfig& config) {
  auto result = run({config.tools.osascript, "-e", std::string(kNotesScript)});
  if (!result) {
    const Error& e = result.error();
    // When osascript cannot be started, the error is the system's text for its errno if there is
    // one, else the error's own message.
    return std::unexpected(e.native != 0 ? std::string(std::strerror(e.native)) : e.message);
  }
  if (!result->status.success()) {
    return std::unexpected(std::string(trim_white_space(utf8_lossy(result->err))));
  }
  return parse_notes_output(utf8_lossy(result->out));
}

std::expected<std::vector<store::ImportNote>, std::string> import_apple_notes_job(
    const JobConfig& config) {
  return import_apple_notes(config);
}

}  // namespace vorn::import
