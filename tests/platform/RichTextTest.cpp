/*
 * Checks how marked-up text becomes a list of styled runs with text, boldness, size and optional
 * colour. A table pairs sources with expected runs and feeds one parameterised test, parsed with a
 * base style of regular weight at 30. A separate test changes the base style and covers the plain
 * variant, which reads no tags.
 */
#include <gtest/gtest.h>

#include "platform/widgets/RichText.h"

namespace platform {
namespace {

constexpr float Base = 30;
const Color Red = Color::Rgb(255, 0, 0);
const Color Green = Color::Rgb(0, 255, 0);

// The defaults match the base style the table is parsed with, so a case spells out just what its
// tags change.
TextRun Styled(std::string text, bool bold = false, float size = Base,
               std::optional<Color> color = std::nullopt) {
    return {std::move(text), bold, size, color};
}

struct Case {
    const char* source;
    std::vector<TextRun> runs;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.source;
}

class RichTextParsing : public ::testing::TestWithParam<Case> {};

TEST_P(RichTextParsing, GivesTheStyledRuns) {
    EXPECT_EQ(ParseRichText(GetParam().source, false, Base), GetParam().runs) << GetParam().source;
}

// Neighbouring text of equal style is expected as one run: x and y in the nested bold case give
// "xy", because the inner closing tag leaves the outer bold open.
INSTANTIATE_TEST_SUITE_P(
    Cases, RichTextParsing,
    ::testing::Values(
        Case{"plain", {Styled("plain")}}, Case{"<b>A</b>B", {Styled("A", true), Styled("B")}},
        Case{"<size=10>a<b>b</b></size>c", {Styled("a", false, 10), Styled("b", true, 10), Styled("c")}},
        Case{"<color=#FF0000>r<color=#00FF00>g</color>r</color>",
             {Styled("r", false, Base, Red), Styled("g", false, Base, Green), Styled("r", false, Base, Red)}},
        Case{"<b><b>x</b>y</b>z", {Styled("xy", true), Styled("z")}},
        Case{"<b>unclosed", {Styled("unclosed", true)}},
        // What is not a known tag stays text.
        Case{"<i>x</i>", {Styled("<i>x</i>")}}, Case{"a < b", {Styled("a < b")}},
        Case{"a<b", {Styled("a<b")}}, Case{"x<", {Styled("x<")}}, Case{"</b>x", {Styled("</b>x")}},
        Case{"<size=big>x</size>", {Styled("<size=big>x</size>")}},
        Case{"<color=#12345>x", {Styled("<color=#12345>x")}},
        Case{"<<b>x</b>", {Styled("<"), Styled("x", true)}},
        Case{"2 <b>3</b> > 1", {Styled("2 "), Styled("3", true), Styled(" > 1")}},
        // The result overlay's format.
        Case{"<b>初段</b><size=10> まで残り </size><b>25</b><size=10> POINTS </size>",
             {Styled("初段", true), Styled(" まで残り ", false, 10), Styled("25", true),
              Styled(" POINTS ", false, 10)}},
        Case{"時間\n切れ", {Styled("時間\n切れ")}}));

TEST(RichText, BaseStyleAppliesOutsideTags) {
    EXPECT_EQ(ParseRichText("a<size=12>b</size>", true, 20),
              (std::vector<TextRun>{Styled("a", true, 20), Styled("b", true, 12)}));
    // The tags come back as literal text in a single run.
    EXPECT_EQ(PlainText("<b>x</b>", false, 20), (std::vector<TextRun>{Styled("<b>x</b>", false, 20)}));
}

}  // namespace
}  // namespace platform
