#pragma once

#include "forms.h"
#include "numerals.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// numoji --text: running text written back with the numbers inside it
// converted, every other byte copied as it is (invalid UTF-8 and line endings
// included).
//
// Digits to kanji: a run of ASCII or full-width digits, with commas at every
// third place and one decimal point (3.14 → 三・一四), is written in the form.
// A run that belongs to something else stays: one touching a Latin letter,
// every run of a code (letters and digits joined by - . : / _) with a Latin
// letter in it or one space from a Latin word (COVID-19, ABC-123-456,
// Windows 11, ISO 9001:2015), one with commas elsewhere, a dotted sequence of
// three groups or more (1.2.3), inside a URL or an e-mail address, and a
// number of 16 digits or more (counted in long_number_lines). A run of two
// digits or more starting with 0 is written digit by digit (〇三) in kanji and
// digits, and stays in daiji and grouped.
//
// Kanji to digits: a run of numerals (kanji, formal and old ones, digits
// among units) becomes ASCII digits (or full-width) only when it is two
// characters or more, numoji reads it as one number, it is not a positional
// run of two without 〇, not 〇 alone, and not a word of not_numbers.h.
struct TextOptions {
    bool to_digits = false;
    Form form = Form::kanji;
    bool full_width = false;
};

class TextConverter {
public:
    explicit TextConverter(TextOptions options);

    // Appends to out what the text so far converts to, keeping back only the
    // little that the text to come may still change.
    void feed(std::string_view chunk, std::string& out);
    // The rest, at the end of the text.
    void finish(std::string& out);

    // The lines (from 1) where a number of 16 digits or more was left as it
    // is, since the last call.
    std::vector<std::size_t> take_long_number_lines();

private:
    void convert(std::string_view text, std::string& out);
    void to_kanji(std::string_view s, std::string& out);
    void to_digits(std::string_view s, std::string& out);
    void count_lines(std::string_view text, std::size_t to);
    void note_long_number(std::string_view text, std::size_t at);

    TextOptions options;
    std::string pending;
    // The line where the text being converted starts, and how far into it
    // newlines have been counted.
    std::size_t line = 1;
    std::size_t counted = 0;
    std::vector<std::size_t> long_lines;
};

// One number in kanji numerals written in digits (numoji --to-digits): as
// from_kanji_numerals reads it, but a positional run keeps its leading zeros
// (〇三 → 03, so that 03 → 〇三 → 03); full-width digits on request.
Conversion digits_for(std::string_view text, bool full_width);

// The whole of a text at once.
std::string convert_text(std::string_view text, TextOptions options,
                         std::vector<std::size_t>* long_number_lines = nullptr);
