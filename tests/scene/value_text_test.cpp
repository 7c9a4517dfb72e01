/*
 * Checks the text form of value nodes in both directions, from nodes built by hand to text and
 * from short texts to nodes. Print and Parse wrap the printer and the reader so that tests can
 * compare plain strings. Several parsing tests print the parsed node again, so a change in the
 * printer can make them fail too. Printed text starts with a line feed and ends without one. Parse
 * also reports where reading stopped, which is how the rejected forms are checked.
 */
#include <gmock/gmock.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "scene/value_text_parse.h"
#include "scene/value_text_print.h"
#include "scene/value_tree.h"
#include "value_test_util.h"

namespace {

std::string Print(const ValueNode& node, bool showIndex = false, int depth = 0) {
    std::string out;
    PrintNode(node, out, showIndex, depth);
    return out;
}

struct Parsed {
    bool ok = false;
    size_t stop = 0;
    std::unique_ptr<ValueNode> node;
};

// The node is allocated before parsing, so it exists even after a failure, and ok has to be
// checked before its contents mean anything. The reader ends with this call, so its position is
// copied into stop.
Parsed Parse(std::string_view text) {
    Parsed result;
    result.node = std::make_unique<ValueNode>();
    ValueTextReader reader(text);
    result.ok = ParseNode(reader, *result.node);
    result.stop = reader.Position();
    return result;
}

// The object window's example object.
std::unique_ptr<ValueNode> ExampleGroup() {
    // Add returns the member itself, not its slot in the list, so the value can be set in the same
    // statement and the reference stays good when the list grows.
    auto group = Node(ValueType::Group, "ObjectName");
    Add(*group, Node(ValueType::String, "Class")).stringValue = "CInstance";
    Add(*group, Node(ValueType::Bool, "Visible")).SetBool(false);
    Add(*group, Node(ValueType::Float, "Diffuse")).SetFloat(0.5f);
    return group;
}

}  // namespace

TEST(ValueTextPrint, GroupWithMembersIndentsAndClosesOnItsOwnLine) {
    EXPECT_EQ(Print(*ExampleGroup()),
              "\ngroup ObjectName = {"
              "\n    string Class = \"CInstance\""
              "\n    bool Visible = false"
              "\n    float Diffuse = 0.500000"
              "\n}");

    auto empty = Node(ValueType::Group, "Empty");
    EXPECT_EQ(Print(*empty), "\ngroup Empty = {\n}");
}

TEST(ValueTextPrint, NestedGroupsWithIndicesAndUnknownTypes) {
    auto top = Node(ValueType::Group, "A");
    // The index is printed right-aligned in six columns ahead of the indent, so 3 becomes five
    // spaces and the digit. The indices 3, 0, 2 and 1 follow no order, which shows that they come
    // from the nodes and not from a running count.
    top->entryIndex = 3;
    ValueNode& x = Add(*top, Node(ValueType::Int, "x"));
    x.SetInt(-7);
    x.entryIndex = 0;
    ValueNode& inner = Add(*top, Node(ValueType::Group, "y"));
    inner.entryIndex = 2;
    ValueNode& odd = Add(inner, Node(ValueType::Int, "odd"));
    odd.type = 258;  // a code without a keyword or a value
    // The 99 must not appear in the output. The eight spaces before odd are all indent for depth
    // 2, with no gap left for the missing keyword, and the line ends after the equals sign and its
    // space.
    odd.SetInt(99);
    odd.entryIndex = 1;

    // Closing lines carry no index.
    EXPECT_EQ(Print(*top, true),
              "\n     3group A = {"
              "\n     0    int x = -7"
              "\n     2    group y = {"
              "\n     1        odd = "
              "\n    }"
              "\n}");
    // A node printed at depth 1 is indented one step, its closing brace too.
    EXPECT_EQ(Print(inner, false, 1), "\n    group y = {\n        odd = \n    }");
}

TEST(ValueTextPrint, ScalarValues) {
    // Just the field that matches type is used; the other two are filler. As an example of the two
    // float forms, 1e-7f at six decimals would be 0.000000 and read back as zero, so it prints as
    // 1e-07, while 123.456f prints as 123.456001, which already reads back as the same float.
    struct Case {
        ValueType type;
        float f;
        int32_t i;
        bool b;
        const char* text;
    } cases[] = {
        {ValueType::Float, 1.0f, 0, false, "float v = 1.000000"},
        {ValueType::Float, -0.25f, 0, false, "float v = -0.250000"},
        {ValueType::Float, 1e10f, 0, false, "float v = 10000000000.000000"},
        {ValueType::Float, 123.456f, 0, false, "float v = 123.456001"},
        {ValueType::Float, -0.0f, 0, false, "float v = -0.000000"},
        // Values that six decimals would change: the shortest text that reads back.
        {ValueType::Float, 1e-7f, 0, false, "float v = 1e-07"},
        {ValueType::Float, 3.0e-7f, 0, false, "float v = 3e-07"},
        {ValueType::Float, 0.12345679f, 0, false, "float v = 0.12345679"},
        {ValueType::Float, 1.0f / 3.0f, 0, false, "float v = 0.33333334"},
        {ValueType::Float, 1.401298e-45f, 0, false, "float v = 1e-45"},
        {ValueType::Float, 3.4028235e38f, 0, false,
         "float v = 340282346638528859811704183484516925440.000000"},
        {ValueType::Int, 0, INT32_MIN, false, "int v = -2147483648"},
        {ValueType::Bool, 0, 0, true, "bool v = true"},
    };
    for (const Case& c : cases) {
        auto node = Node(c.type, "v");
        if (c.type == ValueType::Float)
            node->SetFloat(c.f);
        else if (c.type == ValueType::Int)
            node->SetInt(c.i);
        else
            node->SetBool(c.b);
        EXPECT_EQ(Print(*node), std::string("\n") + c.text);
    }
    // A stored Bool byte other than 0 and 1 still reads as true.
    auto stored = Node(ValueType::Bool, "v");
    stored->scalar = 5;
    EXPECT_EQ(Print(*stored), "\nbool v = true");
}

TEST(ValueTextPrint, FloatsKeepTheDecimalPointUnderAGermanLocale) {
    // Copied into a string because a later setlocale call may overwrite the buffer this pointer
    // refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    char check[16];
    std::snprintf(check, sizeof check, "%.1f", 1.5);
    auto node = Node(ValueType::Float, "Diffuse");
    node->SetFloat(1.5f);
    const std::string printed = Print(*node);
    Parsed parsed = Parse("float Diffuse = 2.25");
    // Restored before the first check, since a failing ASSERT_TRUE returns at once and would leave
    // the German locale to the tests that run after this one.
    std::setlocale(LC_ALL, saved.c_str());

    EXPECT_EQ(std::string(check), "1,5") << "the locale did not change printf: test is void";
    EXPECT_EQ(printed, "\nfloat Diffuse = 1.500000");
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.node->FloatValue(), 2.25f);
}

TEST(ValueTextPrint, LimitCutsTheText) {
    auto group = ExampleGroup();
    const std::string full = Print(*group);
    for (size_t limit : {size_t{0}, size_t{1}, size_t{10}, full.size() - 1, full.size()}) {
        std::string out = "x";
        // The limit is on the whole length of out, including the x already there. For limit 10 the
        // call passes 11 and out ends as x plus the first ten characters; for 0 it passes 1 and
        // nothing is added.
        PrintNode(*group, out, false, 0, limit + 1);
        EXPECT_EQ(out, "x" + full.substr(0, limit)) << limit;
    }
}

TEST(ValueTextParse, AcceptedForms) {
    struct Case {
        const char* text;
        const char* printed;  // the parsed node, printed
    } cases[] = {
        {"float f = 1", "\nfloat f = 1.000000"},
        {"float f = 1.0", "\nfloat f = 1.000000"},
        {"float f = 1e0", "\nfloat f = 1.000000"},
        {"float f = -.5", "\nfloat f = -0.500000"},
        {"float f = +2.5e-1", "\nfloat f = 0.250000"},
        {"FLOAT f=3", "\nfloat f = 3.000000"},
        {"bool b = FALSE", "\nbool b = false"},
        {"Bool b = True", "\nbool b = true"},
        {"int i = -2147483648", "\nint i = -2147483648"},
        {"int i = +12", "\nint i = 12"},
        {"string s = \"a b=c\r\"", "\nstring s = \"a b=c\r\""},
        {"\r\n  string\r\n s\t=\n\"x\"", "\nstring s = \"x\""},
        {"group g = {\n}", "\ngroup g = {\n}"},
        // The brace may be missing at either end; a word beginning with "}" closes.
        {"group g = int a = 1 }", "\ngroup g = {\n    int a = 1\n}"},
        {"group g = { int a = 1", "\ngroup g = {\n    int a = 1\n}"},
        {"GROUP g = { group h = { bool b = true }x int c = 2 } trailing words",
         "\ngroup g = {\n    group h = {\n        bool b = true\n    }\n    int c = 2\n}"},
        // The name runs up to space, tab, line feed or "=": a carriage return belongs to it.
        {"int a\rb=1", "\nint a\rb = 1"},
    };
    for (const Case& c : cases) {
        Parsed parsed = Parse(c.text);
        ASSERT_TRUE(parsed.ok) << c.text;
        EXPECT_EQ(Print(*parsed.node), c.printed) << c.text;
    }
}

TEST(ValueTextParse, ParsedNodesHaveNoEntryIndex) {
    Parsed parsed = Parse("group g = { int a = 1 group h = { } }");
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.node->entryIndex, -1);
    ASSERT_EQ(parsed.node->members.size(), 2u);
    EXPECT_EQ(parsed.node->members[0]->entryIndex, -1);
    EXPECT_EQ(parsed.node->members[1]->entryIndex, -1);
}

TEST(ValueTextParse, RejectedFormsStopAtTheOffendingPart) {
    struct Case {
        const char* text;
        const char* rest;  // the text from where parsing stopped
    } cases[] = {
        {"", ""},
        {"   \r\n", ""},
        {"integer i = 1", "integer i = 1"},
        {"group g = { bool b = no\r\n}", "no\r\n}"},
        {"group g = { bool b = yes", "yes"},
        {"bool b =", ""},
        {"int = 1", "= 1"},
        {"int i 1", "1"},
        {"int i = x", "x"},
        {"int i = 2147483648", "2147483648"},
        {"int i = -2147483649", "-2147483649"},
        {"int i = 99999999999999999999999", "99999999999999999999999"},
        {"int i = -", "-"},
        {"float f = abc", "abc"},
        {"float f = --1", "--1"},
        {"float f = 1e99", "1e99"},
        {"string s = x\"", "x\""},
        {"string s = \"tab\there\"", "\there\""},
        {"string s = \"line\nbreak\"", "\nbreak\""},
        {"string s = \"open", ""},
        {"group g =   ", ""},
        {"group g = { int a = 1 bogus b = 2 }", "bogus b = 2 }"},
        // "%d" reads the 1, then the ".5" is taken for a keyword.
        {"group g = { int a = 1.5 }", ".5 }"},
    };
    for (const Case& c : cases) {
        Parsed parsed = Parse(c.text);
        EXPECT_FALSE(parsed.ok) << c.text;
        // A rejected number leaves the position at its first character: 2147483648 is one above
        // the int range, and stop is 8, where its digits begin. A bad character inside a string
        // stops the reader at that character instead. When the text runs out, stop equals its
        // length and substr gives an empty view.
        EXPECT_EQ(std::string_view(c.text).substr(parsed.stop), c.rest) << c.text;
    }
}

TEST(ValueTextParse, FirstWordGivenByTheCaller) {
    ValueTextReader reader("  Visible = true  next");
    ValueNode node;
    // The keyword is handed in separately, so the reader's text starts at the name.
    ASSERT_TRUE(ParseNode(reader, node, ValueTextWord{"bool", 0}));
    EXPECT_EQ(node.type, ValueTypeCode(ValueType::Bool));
    EXPECT_EQ(node.name, "Visible");
    EXPECT_TRUE(node.BoolValue());
    EXPECT_EQ(reader.Text().substr(reader.Position()), "  next");

    ValueTextReader bad("x = 1");
    ValueNode other;
    // An unknown keyword is refused with the reader still at the start of its text.
    EXPECT_FALSE(ParseNode(bad, other, ValueTextWord{"word", 0}));
    EXPECT_EQ(bad.Position(), 0u);
}

TEST(ValueTextParse, PrintedTreesReadBackTheSame) {
    auto top = ExampleGroup();
    ValueNode& inner = Add(*top, Node(ValueType::Group, "Inner"));
    Add(inner, Node(ValueType::Int, "Colour")).SetInt(0x7F00FF);
    Add(inner, Node(ValueType::Group, "Nothing"));
    Add(inner, Node(ValueType::Float, "Tiny")).SetFloat(-3.0e-6f);
    // The backslash and the percent sign must come through unchanged, taken neither as an escape
    // nor as a printf format.
    Add(inner, Node(ValueType::String, "Path")).stringValue = "data\\tex 100%.tga";
    Add(inner, Node(ValueType::String, "Mesh"));  // the empty text
    Add(*top, Node(ValueType::Float, "Big")).SetFloat(3.0e38f);

    const std::string once = Print(*top);
    EXPECT_THAT(once, ::testing::HasSubstr("\n        string Mesh = \"\"\n"));
    Parsed parsed = Parse(once);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(Print(*parsed.node), once);
    ASSERT_EQ(parsed.node->members[3]->members.size(), 5u);
    EXPECT_EQ(parsed.node->members[3]->members[4]->stringValue, "");
}

// Every float (but NaNs, which read back as the quiet NaN) prints as a text that reads back
// as the same 32 bits; a stride through all bit patterns covers every exponent and sign.
TEST(ValueTextParse, EveryFloatReadsBackAsTheSameBits) {
    size_t sixDecimals = 0, tried = 0;
    // The counter is 64 bits wide because a 32-bit one could never exceed 0xFFFFFFFF and the loop
    // would not end. The step gives about a million patterns, roughly 2049 for each exponent and
    // sign, which span 2^23 patterns.
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4093) {
        const uint32_t b = static_cast<uint32_t>(bits);
        float f;
        std::memcpy(&f, &b, sizeof f);
        if (std::isnan(f))
            continue;
        ++tried;
        const std::string text = FormatValueFloat(f);
        Parsed parsed = Parse("float v = " + text);
        ASSERT_TRUE(parsed.ok) << text;
        // Bits are compared rather than floats, because -0.0 and 0.0 compare equal as floats.
        ASSERT_EQ(parsed.node->scalar, b) << text;
        const size_t dot = text.find('.');
        // The dot and six digits make 7 characters, as in 0.500000, where the size is 8 and the
        // dot is at 1. The test for e is needed because a text such as 1.23e-07 also has 7
        // characters from the dot on.
        sixDecimals += dot != std::string::npos && text.size() - dot == 7 &&
                       text.find('e') == std::string::npos;
    }
    // Ordinary values keep the six decimals (large ones do: every float above 2^24 is whole).
    EXPECT_GT(sixDecimals, tried / 4);
    Parsed quiet = Parse("float v = " + FormatValueFloat(std::numeric_limits<float>::quiet_NaN()));
    ASSERT_TRUE(quiet.ok);
    EXPECT_TRUE(std::isnan(quiet.node->FloatValue()));
}

// Tens of thousands of nested groups neither overflow the stack when read, printed, copied
// or destroyed nor make the printout grow without bound.
TEST(ValueTextParse, DeepNestingNeedsNoDeepStack) {
    constexpr int kDepth = 200000;
    std::string text;
    // The groups are never closed here; the end of the text closes them all.
    for (int i = 0; i < kDepth; ++i)
        text += "group g = {\n";
    text += "int leaf = 1\n";
    Parsed parsed = Parse(text);
    ASSERT_TRUE(parsed.ok);

    const ValueNode* node = parsed.node.get();
    int depth = 0;
    while (!node->members.empty()) {
        node = node->members.front().get();
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(node->name, "leaf");

    ValueNode copy;
    AssignNode(copy, *parsed.node);
    std::string out;
    // The limit keeps this feasible: at four spaces per level, the opening lines alone would need
    // about 80 billion spaces of indent.
    PrintNode(copy, out, false, 0, 4096);
    EXPECT_EQ(out.size(), 4096u);
    EXPECT_EQ(out.substr(0, 28), "\ngroup g = {\n    group g = {");
}
