#include "forms.h"

#include <array>

namespace {

struct FormTable {
    std::string_view name;
    Form form;
    // 0 to 9; zero is written only for the number 0, or by a positional form.
    std::array<std::string_view, 10> digits;
    // 十, 百 and 千; none for a positional form.
    std::array<std::string_view, 3> small_units;
    // Whether a 1 before 十, 百 and 千 is written (一千 but 十, 百).
    std::array<bool, 3> one_written;
    // 万, 億 and 兆.
    std::array<std::string_view, 3> large_units;
    // Digit by digit, without units.
    bool positional;
    // Groups in ASCII digits between the large units.
    bool ascii_groups;
};

constexpr std::array<std::string_view, 10> kanji_digits{"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

constexpr std::array<FormTable, 4> form_table{{
    {"kanji",
     Form::kanji,
     {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"},
     {"十", "百", "千"},
     {false, false, true},
     {"万", "億", "兆"},
     false,
     false},
    {"daiji",
     Form::daiji,
     {"零", "壱", "弐", "参", "四", "五", "六", "七", "八", "九"},
     {"拾", "百", "千"},
     {true, true, true},
     {"萬", "億", "兆"},
     false,
     false},
    {"digits", Form::digits, kanji_digits, {}, {}, {}, true, false},
    {"grouped",
     Form::grouped,
     {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
     {},
     {},
     {"万", "億", "兆"},
     false,
     true},
}};

const FormTable& table_of(Form form)
{
    for (const FormTable& t : form_table)
        if (t.form == form)
            return t;
    return form_table.front();
}

// A group of 1 to 9999 in the form's units.
void write_group(std::uint64_t group, const FormTable& t, std::string& out)
{
    if (t.ascii_groups) {
        out += std::to_string(group);
        return;
    }
    constexpr std::array<std::uint64_t, 3> places{10, 100, 1000};
    for (std::size_t i = places.size(); i-- > 0;) {
        const std::uint64_t d = group / places[i] % 10;
        if (d == 0)
            continue;
        if (d > 1 || t.one_written[i])
            out += t.digits[d];
        out += t.small_units[i];
    }
    if (group % 10 != 0)
        out += t.digits[group % 10];
}

}  // namespace

std::optional<Form> form_named(std::string_view name)
{
    for (const FormTable& t : form_table)
        if (t.name == name)
            return t.form;
    return std::nullopt;
}

std::string form_names()
{
    std::string names;
    for (const FormTable& t : form_table)
        names += (names.empty() ? "" : "|") + std::string(t.name);
    return names;
}

std::string kanji_digit_by_digit(std::string_view ascii_digits)
{
    std::string out;
    for (const char c : ascii_digits)
        out += kanji_digits[static_cast<std::size_t>(c - '0')];
    return out;
}

std::string write_in_form(std::uint64_t value, Form form)
{
    const FormTable& t = table_of(form);
    if (value == 0)
        return std::string(t.digits[0]);
    if (t.positional)
        return kanji_digit_by_digit(std::to_string(value));
    // Groups of four digits from the top; a zero group and its unit are left
    // out (一億一, 1億1).
    std::array<std::uint64_t, 4> groups{};
    for (std::uint64_t& g : groups) {
        g = value % 10'000;
        value /= 10'000;
    }
    std::string out;
    for (std::size_t i = groups.size(); i-- > 0;) {
        if (groups[i] == 0)
            continue;
        write_group(groups[i], t, out);
        if (i > 0)
            out += t.large_units[i - 1];
    }
    return out;
}
