#pragma once

#include <array>
#include <string_view>

// Words written with numerals that are not numbers. numoji --text
// --to-digits leaves each alone where a run of numerals starts it: the word's
// numerals must be the whole run, and the text after the run must go on as
// the word does (八百屋 is the run 八百 and then 屋). A word here wins even
// where it could be a number (遺産は八百万円 stays).
inline constexpr std::array<std::string_view, 40> not_numbers{
    "八百屋",      // yaoya, the greengrocer
    "八百万",      // yaoyorozu, myriad (the gods)
    "八百長",      // yaochō, a fixed match
    "八百八町",    // all of old Edo
    "十八番",      // ohako, one's speciality
    "一一",        // ichiichi, one by one (一一に)
    "五十嵐",      // Igarashi
    "五十鈴",      // Isuzu
    "十六夜",      // izayoi, the sixteenth night's moon
    "十五夜",      // jūgoya, the harvest moon
    "十三夜",      // jūsanya, the moon a month later
    "七五三",      // shichigosan, the children's festival
    "五十音",      // gojūon, the kana table
    "八千代",      // Yachiyo
    "九十九里",    // Kujūkuri
    "九十九折",    // tsuzuraori, a winding road
    "三千院",      // Sanzen-in
    "四万十川",    // the Shimanto river
    "三十三間堂",  // Sanjūsangen-dō
    "三三九度",    // sansankudo, the wedding cups
    "十二単",      // jūnihitoe, the court robe
    "十二支",      // jūnishi, the zodiac
    "十一面",      // jūichimen (Kannon)
    "八十八夜",    // hachijūhachiya, the 88th night of spring
    "五十歩百歩",  // gojippo hyappo, not much to choose
    "四十八手",    // shijūhatte, every trick
    "三三五五",    // sansan gogo, in twos and threes
    "三十路",      // misoji, one's thirties
    "四十路",      // yosoji
    "五十路",      // isoji
    "四十肩",      // shijūkata, a stiff shoulder
    "五十肩",      // gojūkata
    "三千世界",    // sanzen sekai, the whole universe
    "百万遍",      // Hyakumanben (Kyoto), the chant
    "七十七銀行",  // banks named by number
    "八十二銀行", "百五銀行", "百十四銀行", "十六銀行", "十八銀行",
};
