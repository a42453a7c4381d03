// The toolkit-free catalogue: a table of catalogue texts read or refused
// with the line and the reason, and the English catalogue as built, which
// must give every finished translation of the translation source, as Qt's
// translator gives it from the .qm built from the same source.
#include <gtest/gtest.h>

#include "resources/english_catalogue.h"
#include "resources/translations.h"
#include "ui/text_catalogue.h"

#include <QFile>
#include <QTranslator>
#include <QXmlStreamReader>

#include <optional>
#include <string>
#include <vector>

namespace {

// One question to the catalogue. The context is given without the bar that ends it in the
// catalogue's text: "CMainDlg" finds what is written as "CMainDlg|".
struct Lookup {
  const char* context;
  const char* source;
  std::optional<std::string> shown;  // nothing: no translation
};

// The size is the number of translations kept, not of entries read; the header, fuzzy entries and
// empty translations do not count.
struct ReadCase {
  const char* name;
  const char* text;
  std::vector<Lookup> lookups;
  size_t size;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of the
// bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class CatalogueReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CatalogueReading, GivesEachTranslationInItsContext) {
  ui::TextCatalogue catalogue;
  std::string error;
  ASSERT_TRUE(catalogue.read(GetParam().text, error)) << error;
  EXPECT_EQ(catalogue.size(), GetParam().size);
  for (const Lookup& lookup : GetParam().lookups) {
    SCOPED_TRACE(lookup.source);
    const std::string* shown = catalogue.find(lookup.context, lookup.source);
    // Compares found with expected-to-be-found first. Stopping here on a mismatch keeps the
    // comparison below from reading an empty optional.
    ASSERT_EQ(shown != nullptr, lookup.shown.has_value());
    if (shown) {
      EXPECT_EQ(*shown, *lookup.shown);
    }
  }
}

// HeaderAndEntries has three entries but a size of 2, as the header's empty msgid is no text.
// ContextWithAComment has size 1 although its lookup fails: the entry is kept, but not under the
// plain context. In Escapes, \101 is octal for 65, "A", and \x42 is hexadecimal for 66, "B".
INSTANTIATE_TEST_SUITE_P(
    Table, CatalogueReading,
    ::testing::Values(
        ReadCase{"HeaderAndEntries",
                 "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                 "msgctxt \"CMainDlg|\"\nmsgid \"終了\"\nmsgstr \"Exit\"\n\n"
                 "msgctxt \"CEditTagDlg|\"\nmsgid \"終了\"\nmsgstr \"Close\"\n",
                 {{"CMainDlg", "終了", "Exit"}, {"CEditTagDlg", "終了", "Close"}, {"CAboutDlg", "終了", {}}},
                 2},
        ReadCase{"NoBlankLineBetweenEntriesAndACrLfFile",
                 "msgctxt \"A|\"\r\nmsgid \"一\"\r\nmsgstr \"one\"\r\nmsgctxt \"A|\"\r\nmsgid \"二\"\r\nmsgstr \"two\"\r\n",
                 {{"A", "一", "one"}, {"A", "二", "two"}},
                 2},
        ReadCase{"ContextWithoutItsBar", "msgctxt \"A\"\nmsgid \"一\"\nmsgstr \"one\"\n", {{"A", "一", "one"}}, 1},
        // A text told apart by a comment is not the plain text.
        ReadCase{"ContextWithAComment", "msgctxt \"A|button\"\nmsgid \"一\"\nmsgstr \"one\"\n", {{"A", "一", {}}}, 1},
        ReadCase{"ContinuedStrings",
                 "msgctxt \"A|\"\nmsgid \"\"\n\"エラー\\n\"\n\"%1\"\nmsgstr \"\"\n\"Error\\n\"\n  \"%1\"\n",
                 {{"A", "エラー\n%1", "Error\n%1"}},
                 1},
        ReadCase{"Escapes",
                 "msgctxt \"A|\"\nmsgid \"q\"\nmsgstr \"\\\"q\\\" \\\\ \\t\\r\\101\\x42\\?\"\n",
                 {{"A", "q", "\"q\" \\ \t\rAB?"}},
                 1},
        ReadCase{"FuzzyAndEmptyTranslationsShowTheSource",
                 "#, fuzzy, qt-format\nmsgctxt \"A|\"\nmsgid \"一\"\nmsgstr \"one?\"\n\n"
                 "#, qt-format\nmsgctxt \"A|\"\nmsgid \"二\"\nmsgstr \"\"\n\n"
                 "# translator's note\nmsgctxt \"A|\"\nmsgid \"三\"\nmsgstr \"three\"\n",
                 {{"A", "一", {}}, {"A", "二", {}}, {"A", "三", "three"}},
                 1}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  const char* text;
  const char* error;  // the start of what error says
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class CatalogueRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Each text follows a valid entry, so a refusal has to drop what was already read as well as the
// bad entry: the size is 0 and the first entry cannot be found.
TEST_P(CatalogueRefusal, SaysTheLineAndWhyAndKeepsNothing) {
  ui::TextCatalogue catalogue;
  std::string error;
  const std::string good = "msgctxt \"A|\"\nmsgid \"一\"\nmsgstr \"one\"\n\n";
  EXPECT_FALSE(catalogue.read(good + GetParam().text, error));
  // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
  // rest of the message free.
  EXPECT_EQ(error.rfind(GetParam().error, 0), 0u) << error;
  EXPECT_EQ(catalogue.size(), 0u);
  EXPECT_EQ(catalogue.find("A", "一"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CatalogueRefusal,
    ::testing::Values(
        RefusalCase{"PluralForms", "msgid \"個\"\nmsgid_plural \"個\"\nmsgstr[0] \"item\"\n",
                    "line 6: plural forms are not supported"},
        RefusalCase{"UnendedString", "msgid \"二\nmsgstr \"two\"\n", "line 5: a string must be quoted"},
        RefusalCase{"QuoteInsideAString", "msgid \"二\" \"x\"\nmsgstr \"two\"\n", "line 5: a quote inside"},
        RefusalCase{"LoneBackslash", "msgid \"二\\\"\nmsgstr \"two\"\n", "line 5: a string ends in a lone backslash"},
        RefusalCase{"UnknownEscape", "msgid \"二\\q\"\nmsgstr \"two\"\n", "line 5: unknown escape \\q"},
        RefusalCase{"UnknownKeyword", "msgsrc \"二\"\n", "line 5: unknown keyword msgsrc"},
        RefusalCase{"NoTranslation", "msgctxt \"A|\"\nmsgid \"二\"\n\nmsgid \"三\"\nmsgstr \"three\"\n",
                    "line 7: an entry lacks"},
        RefusalCase{"StringAfterNothing", "\"two\"\n", "line 5: a string continues no keyword"},
        RefusalCase{"SourceTwice", "msgid \"二\"\nmsgid \"三\"\nmsgstr \"x\"\n", "line 6: msgid given twice"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Walks the translation source message by message and puts each to both readers. Finished texts
// must agree in all three places, the others must be missing from the catalogue, and the final
// size comparison rules out entries that the source does not have.
TEST(EnglishCatalogue, GivesEveryFinishedTranslationOfTheSourceAsQtsTranslatorDoes) {
  ui::TextCatalogue catalogue;
  std::string error;
  ASSERT_TRUE(catalogue.read(resources::kEnglishCatalogueText, error)) << error;
  QTranslator qtTranslator;
  ASSERT_TRUE(qtTranslator.load(QString::fromUtf8(resources::kEnglishCatalogue)));

  QFile source(QStringLiteral(ENGLISH_TS_PATH));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&source);
  QString context, text, translation;
  bool finished = false;
  size_t translated = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    // readElementText() moves on to the element's end tag, so the later tests in the same pass do
    // not match. The context is named once and holds for the messages after it, until the next
    // name.
    if (xml.isStartElement() && xml.name() == u"name") context = xml.readElementText();
    if (xml.isStartElement() && xml.name() == u"source") text = xml.readElementText();
    if (xml.isStartElement() && xml.name() == u"translation") {
      // A type attribute, such as "unfinished", marks a translation that is not to be used; a
      // finished one has none.
      finished = xml.attributes().value(QStringLiteral("type")).isEmpty();
      translation = xml.readElementText();
    }
    // Comparison waits for the end of the message, when its source and translation have both been
    // read.
    if (!xml.isEndElement() || xml.name() != u"message") continue;
    SCOPED_TRACE(context.toStdString() + ": " + text.toStdString());
    const std::string* shown = catalogue.find(context.toStdString(), text.toStdString());
    if (!finished || translation.isEmpty()) {
      EXPECT_EQ(shown, nullptr);
      continue;
    }
    ++translated;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(*shown, translation.toStdString());
    EXPECT_EQ(qtTranslator.translate(context.toUtf8().constData(), text.toUtf8().constData()), translation);
  }
  // atEnd() is also true after a parse error, so without this check a broken source would pass
  // with only its first part compared.
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  // Guards against a run in which the loop matched few or no messages and so compared next to
  // nothing.
  EXPECT_GT(translated, 100u);
  EXPECT_EQ(catalogue.size(), translated);
}

}  // namespace
