/*
 * Tests the Apple Notes import: the fixed AppleScript text, HTML-to-text conversion of note
 * bodies, splitting of the marker-delimited script output into notes, and the whole job run
 * against a fake osascript. The fake is a shell script that compares its -e argument byte for byte
 * with kNotesScript before it runs the action a test gives it, so any change to the script text
 * fails every ImportAppleNotes test until IsTheTenLineScript is updated too. Equality and printing
 * of ImportNote are defined here so gmock matchers can compare notes and show them on failure.
 */
#include "import/notes_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "base/testing/matchers.h"
#include "base/testing/test_env.h"
#include "import/testing/test_support.h"
#include "store/store.h"

namespace vorn::store {
// Compares only text and section, which is all the matchers below need to tell parsed notes apart.
bool operator==(const ImportNote& a, const ImportNote& b) {
  return a.text == b.text && a.section == b.section;
}
void PrintTo(const ImportNote& n, std::ostream* os) {
  *os << "{" << ::testing::PrintToString(n.text) << ", " << ::testing::PrintToString(n.section)
      << "}";
}
}  // namespace vorn::store

namespace vorn::import {
namespace {

using store::ImportNote;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::testing::IsOk;

TEST(NotesScript, IsTheTenLineScript) {
  // Nine newlines and no trailing one (the text ends with "end tell") make ten lines; the exact
  // byte count also catches edits that keep the line count.
  EXPECT_EQ(kNotesScript.size(), 258u);
  EXPECT_TRUE(kNotesScript.starts_with("tell application \"Notes\"\n\tset out to \"\"\n"));
  EXPECT_TRUE(kNotesScript.ends_with("\treturn out\nend tell"));
  EXPECT_EQ(std::count(kNotesScript.begin(), kNotesScript.end(), '\n'), 9);
}

TEST(HtmlBodyToText, ConvertsTagsReferencesAndBlankLines) {
  struct Case {
    std::string html, text;
  };
  // Rules shown by the cases: adjacent bold runs merge into one pair of markers, h1 becomes bold
  // but h4 becomes a plain line, unknown references such as &#x27; stay as written, an
  // unterminated tag drops the rest of the text, "\r\n" becomes "\n" while a lone "\r" stays,
  // empty divs collapse into one blank line, and outer white space is trimmed.
  const Case cases[] = {
      {"<div>Hello</div><div><br></div><div>World</div>", "Hello\n\nWorld"},
      {"<b>Title</b>", "**Title**"},
      {"<b></b>x", "x"},
      {"<b>One</b><br><b>Two</b>", "**One\nTwo**"},
      {"<div><b>One</b></div><div><b>Two</b></div>", "**One\nTwo**"},
      {"<i>it</i> and <em>em</em> and <strong>s</strong>", "*it* and *em* and **s**"},
      {"<h1>T</h1><p>x</p>", "**T**x"},
      {"<h4>T</h4><p>x</p>", "T\nx"},
      {"a &lt; b", "a < b"},
      {"&amp;lt;", "&lt;"},
      {"&#x27;", "&#x27;"},
      {"x&nbsp;&gt;&quot;&#39;&apos;", "x >\"''"},
      {"abc <def", "abc"},
      {"x > y", "x > y"},
      {"<ul><li>a</li><li>b</li></ul>", "- a\n- b"},
      {"<ol><li>a</li><li>b</li></ol>", "- a\n- b"},
      {"<B CLASS=x>y</B>", "**y**"},
      {"< b>z</ b>", "z"},
      {"<>q", "q"},
      {"<//b>w", "**w"},
      {"a\r\nb", "a\nb"},
      {"a\rb", "a\rb"},
      {"<div>a</div><div></div><div></div><div>b</div>", "a\n\nb"},
      {"  <div> a </div>\n\n \n<div>b</div>  ", "a \n\nb"},
      {"<span style=\"x\">plain</span>", "plain"},
      // Asterisks the user typed stay as typed.
      {"PIN: ****", "PIN: ****"},
      {"**a**\n**b**", "**a**\n**b**"},
      {"<b>**</b>", "******"},
      {"<b><i></i></b>x", "**x"},
  };
  for (const auto& c : cases) EXPECT_EQ(html_body_to_text(c.html), c.text) << c.html;
}

// Builds one record in the marker format that parse_notes_output splits on.
std::string record(const std::string& folder, const std::string& body) {
  return "@@CLIPFOLDER@@" + folder + "@@CLIPBODY@@" + body + "@@CLIPEND@@";
}

TEST(ParseNotesOutput, SplitsRecordsInOrder) {
  // The output mixes noise before the first record, a folder marker with no body marker (dropped),
  // an empty-bodied note (dropped), a body that contains a stray body marker (kept verbatim) and a
  // last record with no end marker (read to the end of the output). Sections come back trimmed and
  // lower-cased, including non-ASCII letters.
  const std::string output = "noise before" + record(" Work ", "<div>one</div>") +
                             "@@CLIPFOLDER@@no body marker" + record("ÄRGER", "<b></b>") +
                             record("ΣΑΣ", "two") + record("Notes", "a @@CLIPBODY@@ b") +
                             "@@CLIPFOLDER@@Last@@CLIPBODY@@<p>unterminated</p> tail";
  EXPECT_THAT(parse_notes_output(output),
              ElementsAre(ImportNote{"one", "work"}, ImportNote{"two", "σας"},
                          ImportNote{"a @@CLIPBODY@@ b", "notes"},
                          ImportNote{"unterminated\n tail", "last"}));
  EXPECT_THAT(parse_notes_output("no markers at all"), IsEmpty());
}

class ImportAppleNotes : public ::testing::Test {
 protected:
  // A fake osascript that insists on the exact script, then runs `action`.
  void fake(const std::string& action) {
    // A fresh temporary directory per call, so two fakes in one test do not share files.
    const auto dir = vorn::testing::make_temp_dir("osascript");
    const auto script = vorn::testing::write_file(dir / "expected", std::string(kNotesScript));
    // The script exits 99 unless called as "osascript -e SCRIPT" and 97 unless SCRIPT matches the
    // saved expected file byte for byte (cmp -s reads it from stdin); only then does `action` run.
    config_.tools.osascript =
        testing::write_script(dir / "osascript",
                              "#!/bin/sh\n"
                              "[ \"$1\" = -e ] || exit 99\n"
                              "printf '%s' \"$2\" | cmp -s - '" +
                                  script.string() + "' || exit 97\n" + action);
  }
  JobConfig config_ = testing::test_config();
};

TEST_F(ImportAppleNotes, ReturnsTheConvertedNotes) {
  // The stray "x" before the first marker is skipped.
  fake("printf '%s' 'x@@CLIPFOLDER@@Work@@CLIPBODY@@<div>Hi</div>@@CLIPEND@@'\n");
  auto notes = import_apple_notes_job(config_);
  ASSERT_TRUE(notes) << notes.error();
  EXPECT_THAT(*notes, ElementsAre(ImportNote{"Hi", "work"}));

  // Into the store, without duplicates on a second run.
  auto s = store::store_open();
  ASSERT_THAT(s, IsOk());
  EXPECT_EQ(store::import_notes(*s, *notes), 1u);
  EXPECT_EQ(store::import_notes(*s, *notes), 0u);
}

TEST_F(ImportAppleNotes, ReportsARefusalWithItsErrorText) {
  // The fake writes a padded message to stderr and exits 1; the expected error is that text with
  // the surrounding spaces trimmed.
  fake(
      "echo '  execution error: Not authorized to send Apple events to Notes. (-1743)  ' >&2\n"
      "exit 1\n");
  EXPECT_EQ(import_apple_notes(config_).error(),
            "execution error: Not authorized to send Apple events to Notes. (-1743)");
}

TEST_F(ImportAppleNotes, FailsWhenThereIsNoOsascript) {
  // A tool path that does not exist gives the strerror text of ENOENT as the error.
  config_.tools.osascript = (vorn::testing::test_home() / "no-such-osascript").string();
  EXPECT_EQ(import_apple_notes(config_).error(), std::strerror(ENOENT));
  // The shipped table names the tool on the search path, which Linux lacks.
  EXPECT_EQ(default_job_config().tools.osascript, "osascript");
}

TEST_F(ImportAppleNotes, ReadsLargeOutputAndReplacesBadBytes) {
  // The first body starts with byte 0xFF, which is not UTF-8; 3,000,000 bytes of 'a' go to stderr
  // while the second, unterminated record carries 3,000,000 bytes of 'b' on stdout, so both
  // streams must be read in full.
  fake(
      "printf '@@CLIPFOLDER@@F@@CLIPBODY@@\\377ok@@CLIPEND@@'\n"
      "head -c 3000000 /dev/zero | tr '\\0' a >&2\n"
      "printf '@@CLIPFOLDER@@F@@CLIPBODY@@'; head -c 3000000 /dev/zero | tr '\\0' b\n");
  auto notes = import_apple_notes(config_);
  ASSERT_TRUE(notes) << notes.error();
  ASSERT_EQ(notes->size(), 2u);
  // The invalid byte is replaced by the three bytes shown, and the rest of the body follows
  // unchanged.
  EXPECT_EQ((*notes)[0].text, "\xEF\xBF\xBDok");
  // The second note keeps all 3,000,000 bytes because its body has no tags or references to
  // convert.
  EXPECT_EQ((*notes)[1].text.size(), 3'000'000u);
}

}  // namespace
}  // namespace vorn::import
