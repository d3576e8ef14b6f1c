/*
 * Checks the conversion of numbers inside running text, from digits to kanji and back, where the
 * rest of the text must come out byte for byte. Tables of sentences go through convert_text, each
 * with its own options, and every word of not_numbers must stay as it is. The streaming tests
 * drive TextConverter directly with feed and a last finish: pieces of any tested size must give
 * the same text as the whole, and little may be held back. Line numbers reported for overlong
 * numbers come last.
 */
#include "not_numbers.h"
#include "text_mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

struct Sentence {
    const char* name;
    std::string input;
    std::string expected;
    // Left out, it means digits to kanji in the everyday form, which is why most rows of the first
    // table name no options.
    TextOptions options = {};
};

void PrintTo(const Sentence& c, std::ostream* os)
{
    *os << c.name;
}

class Sentences : public testing::TestWithParam<Sentence> {};

// The whole output is compared, so what must stay is checked along with what changes. A Latin
// letter anywhere in a joined code keeps all its numbers: COVID-19 stays, while 1-2人 becomes 一-二人.
// Commas count only at every third place, so 1,234,567 is one number and 12,34 is left alone.
TEST_P(Sentences, ConvertTheirNumbersOnly)
{
    const Sentence& c = GetParam();
    EXPECT_EQ(convert_text(c.input, c.options), c.expected) << c.name;
}

const TextOptions daiji{false, Form::daiji};
const TextOptions digits{false, Form::digits};
const TextOptions grouped{false, Form::grouped};
const TextOptions to_digits{true};
// The fields are the direction, the form and full-width digits. The form plays no part on the way
// to digits; it is given only to reach the third field.
const TextOptions to_full_width{true, Form::kanji, true};

// clang-format off
INSTANTIATE_TEST_SUITE_P(DigitsToKanji, Sentences, testing::Values(
    Sentence{"a run of digits is one number", "2027年3月", "二千二十七年三月"},
    Sentence{"commas at every third place belong to it", "1,234,567人", "百二十三万四千五百六十七人"},
    Sentence{"commas elsewhere leave the run", "12,34と1,2,3", "12,34と1,2,3"},
    Sentence{"full-width digits and comma", "１，２３４円", "一千二百三十四円"},
    Sentence{"a decimal point", "円周率は3.14です", "円周率は三・一四です"},
    Sentence{"a decimal below one", "0.5%と0人", "〇・五%と零人"},
    Sentence{"a decimal with commas", "1,234.05", "一千二百三十四・〇五"},
    Sentence{"signs, units and counters kept", "−5℃、-3度、1,234円", "−五℃、-三度、一千二百三十四円"},
    Sentence{"touching a Latin letter", "A4用紙とMP3と4K", "A4用紙とMP3と4K"},
    Sentence{"full-width letters count as Latin", "Ａ４用紙", "Ａ４用紙"},
    Sentence{"joined to a Latin word by a hyphen", "COVID-19とX-1", "COVID-19とX-1"},
    Sentence{"a code with a Latin word in it stays whole", "ABC-123-456、123-456-X、A-1-2、v2-3、AM3:30、No.5-6",
             "ABC-123-456、123-456-X、A-1-2、v2-3、AM3:30、No.5-6"},
    Sentence{"a code one space from a Latin word", "ISO 9001:2015とPM 3:30", "ISO 9001:2015とPM 3:30"},
    Sentence{"numbers joined with no Latin word convert", "1-2人、第3-4章、2027/01/03",
             "一-二人、第三-四章、二千二十七/〇一/〇三"},
    Sentence{"one space from a Latin word", "iPhone 15とWindows 11", "iPhone 15とWindows 11"},
    Sentence{"after a Latin word and a point", "Ver.2とNo.5", "Ver.2とNo.5"},
    Sentence{"two spaces from a Latin word", "iPhone  15", "iPhone  十五"},
    Sentence{"dotted sequences", "1.2.3と192.168.0.1", "1.2.3と192.168.0.1"},
    Sentence{"a URL", "https://example.com/2027/a?b=3 を見て5分", "https://example.com/2027/a?b=3 を見て五分"},
    Sentence{"a URL ends at Japanese", "www.example.jp/10で12時", "www.example.jp/10で十二時"},
    Sentence{"an e-mail address", "user123@example.jp に3通", "user123@example.jp に三通"},
    Sentence{"a colon is copied", "3:30から3:05まで", "三:三十から三:〇五まで"},
    Sentence{"leading zeros digit by digit", "03と090と0", "〇三と〇九〇と零"},
    Sentence{"a point not between digits", "5.と.5", "五.と.五"},
    Sentence{"16 digits stay, the rest of the line converts", "1234567890123456と7", "1234567890123456と七"},
    Sentence{"invalid UTF-8 and CRLF copied", "\xFF" "12\r\n\xE4\xB8" "3\n", "\xFF" "十二\r\n\xE4\xB8" "三\n"},
    Sentence{"daiji", "120000円と1000円", "壱拾弐萬円と壱千円", daiji},
    Sentence{"daiji leaves leading zeros", "03", "03", daiji},
    Sentence{"digits", "2027年の3.5", "二〇二七年の三・五", digits},
    Sentence{"grouped", "123456789人", "1億2345万6789人", grouped},
    Sentence{"grouped leaves decimals", "3.14と100000001", "3.14と1億1", grouped}));

// A run converts only if it holds a kanji numeral, has two characters or more and is not all
// zeros. Two digits with neither unit nor zero stay (三四), but 二〇 gives 20, and 〇三 keeps its zero
// as 03. A table word wins only when the run is exactly its numerals: 八百万 stays, 八百円 gives 800円. 数
// before a unit means an unknown count, so 数十万 stays, while in 二十数年 it comes after the run and 二十
// converts. A run the reader refuses, such as 十三参, stays whole.
INSTANTIATE_TEST_SUITE_P(KanjiToDigits, Sentences, testing::Values(
    Sentence{"months, years and counts", "十二月、二〇二七年、一九八四年に三十人", "12月、2027年、1984年に30人", to_digits},
    Sentence{"formal numerals", "壱萬円と弐拾参", "10000円と23", to_digits},
    Sentence{"digits mixed with units", "2億3千万円、3万人", "230000000円、30000人", to_digits},
    Sentence{"a single numeral stays", "三日月、千葉、九州、三井、十人十色、一石二鳥、零細",
             "三日月、千葉、九州、三井、十人十色、一石二鳥、零細", to_digits},
    Sentence{"a positional run of two stays", "第三四半期", "第三四半期", to_digits},
    Sentence{"a positional run with 〇 converts", "二〇と〇三", "20と03", to_digits},
    Sentence{"a run refused stays whole", "万一、一万二億、十三参、一万二千三百四十五六、九千九百九十九兆",
             "万一、一万二億、十三参、一万二千三百四十五六、九千九百九十九兆", to_digits},
    Sentence{"words that are not numbers", "八百屋で一一に五十嵐さんと十六夜と七五三",
             "八百屋で一一に五十嵐さんと十六夜と七五三", to_digits},
    Sentence{"more words that are not numbers", "三三五五と集まる三十路の人、四十肩に百万遍、三千世界、七十七銀行",
             "三三五五と集まる三十路の人、四十肩に百万遍、三千世界、七十七銀行", to_digits},
    Sentence{"a table word wins", "遺産は八百万円", "遺産は八百万円", to_digits},
    Sentence{"the word's numerals alone are a number", "八百円", "800円", to_digits},
    Sentence{"〇 alone", "〇〇さん", "〇〇さん", to_digits},
    Sentence{"some tens of thousands are no number", "数十万人、何百万円、幾千年、二十数年", "数十万人、何百万円、幾千年、20数年", to_digits},
    Sentence{"○ between numerals, and after a run that writes 〇 so", "二○二○年と○×と三○", "2020年と○×と三○", to_digits},
    Sentence{"廿", "廿五日", "25日", to_digits},
    Sentence{"digits alone stay as they are", "2027年", "2027年", to_digits},
    Sentence{"digits beside a point or letter stay", "3.5万とA4千", "3.5万とA4千", to_digits},
    Sentence{"full-width", "十二月の〇三", "１２月の０３", to_full_width}));
// clang-format on

TEST(NotNumbers, EachWordStays)
{
    std::set<std::string_view> seen;
    for (const std::string_view word : not_numbers) {
        EXPECT_TRUE(seen.insert(word).second) << word << " twice";
        // の is no numeral, so the run found starts and ends with the word's own numerals, as the
        // table lookup needs.
        const std::string sentence = "昔の" + std::string(word) + "の話";
        EXPECT_EQ(convert_text(sentence, to_digits), sentence) << word;
    }
}

// Numbers found as the text streams by: any cut of the text gives the same.
TEST(Streaming, ConvertsTheSameWhereverTheTextIsCut)
{
    std::string text;
    // The joins matter: each piece ends near a number, a Latin word, a URL or a code, whose rules
    // look at neighbours. No nine plain characters stand in a row, so the newline is the only
    // place where feed may let text go.
    for (const std::string piece : {"価格は1,234円、iPhone 15を", "二〇二七年に十二月の", "八百屋で3.14と",
                                    "https://a.jp/12 ", "三十人が来た。\n", "A-1と五十嵐"})
        text += piece;
    for (const bool kanji_to_digits : {false, true}) {
        const TextOptions options{kanji_to_digits};
        const std::string whole = convert_text(text, options);
        // Kanji and kana take three bytes here, so these sizes also cut inside characters, and a
        // half character must wait for its rest.
        for (std::size_t size = 1; size <= 7; ++size) {
            TextConverter converter(options);
            std::string out;
            for (std::size_t i = 0; i < text.size(); i += size)
                converter.feed(std::string_view(text).substr(i, size), out);
            // What follows the newline is still held and comes out only now.
            converter.finish(out);
            EXPECT_EQ(out, whole) << "pieces of " << size;
        }
    }
}

TEST(Streaming, HoldsBackLittleOfOneLongLine)
{
    // One line with no newline: after each piece, all but its last few
    // sentences are out.
    const std::string sentence = "今日は12人と三十人が来ました。";
    std::string piece;
    for (int i = 0; i < 1000; ++i)
        piece += sentence;
    TextConverter converter({});
    std::string out;
    std::size_t sentences_out = 0;
    for (std::size_t fed = 1000; fed <= 20000; fed += 1000) {
        converter.feed(piece, out);
        for (std::size_t at = out.find("。"); at != std::string::npos; at = out.find("。", at + 1))
            ++sentences_out;
        // The cut falls before the は of the last sentence: は日今。たしま来が, read backwards, are nine
        // plain characters in a row. So は12人と三十人が来ました。 is held, and 999 of the first 1000
        // sentences are out. The 2 leaves room for one more.
        EXPECT_GE(sentences_out + 2, fed);
        EXPECT_EQ(out.find("12人"), std::string::npos);
        out.clear();
    }
}

TEST(Streaming, AnEndlessLineWithNoProseIsCutBetweenNumbers)
{
    // Over a megabyte of figures with no space or newline (a data dump):
    // what is held back is cut where no rule reads across, never inside a
    // number.
    for (const bool kanji_to_digits : {false, true}) {
        const std::string item = kanji_to_digits ? "一万二千三百四十五;" : "12345;";
        const std::string written = kanji_to_digits ? "12345;" : "一万二千三百四十五;";
        std::string text;
        // 3 << 19 is 1572864 bytes, past the 1048576 that the converter holds at most. Sixteen
        // pieces of 65537 bytes make 1048592, so the forced cut comes during the feeding and not
        // in finish. The odd size makes pieces end at shifting places within an item.
        while (text.size() < (3u << 19))
            text += item;
        TextConverter converter({kanji_to_digits});
        std::string out;
        for (std::size_t at = 0; at < text.size(); at += 65537)
            converter.feed(std::string_view(text).substr(at, 65537), out);
        converter.finish(out);
        // A number cut in two would be written as two, and everything after it would shift, so the
        // first mismatch ends the test and tells where.
        for (std::size_t at = 0; at < out.size(); at += written.size())
            ASSERT_EQ(out.compare(at, written.size(), written), 0) << "at byte " << at;
    }
}

TEST(Streaming, NamesTheLinesOfLongNumbers)
{
    std::vector<std::size_t> lines;
    // Sixteen digits or more are too long to convert. Lines count from 1, and \r\n ends one line,
    // not two. The fourth line holds two such numbers but is listed once.
    convert_text("1\n12345678901234567\n2\r\n3 1234567890123456 9999999999999999\n", {}, &lines);
    EXPECT_EQ(lines, (std::vector<std::size_t>{2, 4}));
}

}  // namespace
