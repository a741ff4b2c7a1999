/*
 * Tests the json:: helpers over cJSON in three groups: typed readers, parsing and building. The
 * readers answer with an optional that is empty when a field is absent, of the wrong type or out
 * of range, and the Or variants put a fallback in its place. Most reader tests share kDoc, and the
 * number table walks its keys through several readers at once. The builder test closes the circle
 * by printing a document, parsing it again and reading it back.
 */
#include "json/Json.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace {

// One document holding every shape the readers meet; each row names a key of it.
constexpr const char* kDoc = R"({
  "zero": 0, "one": 1, "i31": 2147483647, "p31": 2147483648, "u32max": 4294967295,
  "p32": 4294967296, "minus": -1, "i32min": -2147483648, "below": -2147483649,
  "half": 1.5, "tiny": 1e-9, "big": 1e300, "digits": "123", "negdigits": "-45",
  "mixed": "12a", "emptytext": "", "null": null, "yes": true, "no": false,
  "arr": [1, 2, 3], "obj": {"a": 1}, "Case": 7
})";

// What each reader must answer for one key of kDoc; an empty optional means the value is refused
// rather than clamped or converted.
struct Row {
    const char* key;
    std::optional<uint32_t> u32;
    std::optional<int32_t> i32;
    std::optional<int64_t> digits;  // asIntOrDigits over int32's range
};

// The rows sit on both sides of each limit. For example 2147483648 is one above the int32 maximum,
// so u32 accepts it while i32 and asIntOrDigits refuse it. Quoted digits such as "123" are read by
// asIntOrDigits alone, and "12a" is refused because the whole text must be a number.
const Row kRows[] = {
    {"zero", 0u, 0, 0},
    {"one", 1u, 1, 1},
    {"i31", 2147483647u, 2147483647, 2147483647},
    // A role id of 2^31 and above is a real unsigned id, never saturated to 2^31 - 1.
    {"p31", 2147483648u, std::nullopt, std::nullopt},
    {"u32max", 4294967295u, std::nullopt, std::nullopt},
    {"p32", std::nullopt, std::nullopt, std::nullopt},
    {"minus", std::nullopt, -1, -1},
    {"i32min", std::nullopt, std::numeric_limits<int32_t>::min(),
     std::numeric_limits<int32_t>::min()},
    {"below", std::nullopt, std::nullopt, std::nullopt},
    {"half", std::nullopt, std::nullopt, std::nullopt},
    {"tiny", std::nullopt, std::nullopt, std::nullopt},
    {"big", std::nullopt, std::nullopt, std::nullopt},
    {"digits", std::nullopt, std::nullopt, 123},
    {"negdigits", std::nullopt, std::nullopt, -45},
    {"mixed", std::nullopt, std::nullopt, std::nullopt},
    {"emptytext", std::nullopt, std::nullopt, std::nullopt},
    {"null", std::nullopt, std::nullopt, std::nullopt},
    {"yes", std::nullopt, std::nullopt, std::nullopt},
    {"arr", std::nullopt, std::nullopt, std::nullopt},
    {"obj", std::nullopt, std::nullopt, std::nullopt},
    {"absent", std::nullopt, std::nullopt, std::nullopt},
    {"case", std::nullopt, std::nullopt, std::nullopt},  // keys are exact
    {"Case", 7u, 7, 7},
};

TEST(JsonReaders, NumbersOnATableOfShapesAndEdges) {
    json::Ptr doc = json::parse(kDoc);
    ASSERT_TRUE(doc);
    for (const Row& r : kRows) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(json::u32(doc.get(), r.key), r.u32);
        EXPECT_EQ(json::i32(doc.get(), r.key), r.i32);
        // For a key that is not there, get() hands on a null item, which must also read as empty.
        EXPECT_EQ(json::asIntOrDigits(json::get(doc.get(), r.key), INT32_MIN, INT32_MAX), r.digits);
        // A key whose value is null still counts as present, so just the two names that kDoc lacks
        // give false.
        EXPECT_EQ(json::has(doc.get(), r.key),
                  std::string(r.key) != "absent" && std::string(r.key) != "case");
    }
}

TEST(JsonReaders, RangeCheckedIntegersAndPlainNumbers) {
    json::Ptr doc = json::parse(kDoc);
    EXPECT_EQ(json::integer(doc.get(), "one", 0, 3), 1);
    EXPECT_EQ(json::integer(doc.get(), "one", 2, 3), std::nullopt);
    // Both bounds are inclusive: a range from -1 to -1 still accepts -1.
    EXPECT_EQ(json::integer(doc.get(), "minus", -1, -1), -1);
    // 2^32 is too large for u32 and i32 but fits the 64-bit result.
    EXPECT_EQ(json::integer(doc.get(), "p32", 0, INT64_MAX), int64_t{4294967296});
    EXPECT_EQ(json::integer(doc.get(), "one", 3, 0), std::nullopt);  // an empty range
    EXPECT_EQ(json::number(doc.get(), "half"), 1.5);
    EXPECT_EQ(json::number(doc.get(), "digits"), std::nullopt);
    EXPECT_EQ(json::number(doc.get(), "null"), std::nullopt);
    // The range applies to quoted digits too: 123 is above 100.
    EXPECT_EQ(json::asIntOrDigits(json::get(doc.get(), "digits"), 0, 100), std::nullopt);
}

TEST(JsonReaders, TextBoolArraysObjectsAndFallbacks) {
    json::Ptr doc = json::parse(kDoc);
    const cJSON* d = doc.get();
    EXPECT_EQ(json::text(d, "digits"), "123");
    EXPECT_EQ(json::text(d, "emptytext"), "");
    EXPECT_EQ(json::text(d, "one"), std::nullopt);
    EXPECT_EQ(json::text(d, "null"), std::nullopt);
    EXPECT_EQ(json::boolean(d, "yes"), true);
    EXPECT_EQ(json::boolean(d, "no"), false);
    // The number 1 is not taken for true.
    EXPECT_EQ(json::boolean(d, "one"), std::nullopt);
    EXPECT_NE(json::array(d, "arr"), nullptr);
    EXPECT_EQ(json::array(d, "obj"), nullptr);
    EXPECT_NE(json::object(d, "obj"), nullptr);
    EXPECT_EQ(json::object(d, "arr"), nullptr);
    EXPECT_EQ(json::size(json::array(d, "arr")), 3);
    EXPECT_EQ(json::size(json::object(d, "obj")), 1);
    // A plain number has no elements, so its size is 0.
    EXPECT_EQ(json::size(json::get(d, "one")), 0);
    int sum = 0;
    // The fallback of 100 exposes an unreadable element: 1 + 2 + 3 gives 6, while a single failure
    // would push the sum past 100.
    for (const cJSON* e : json::items(json::array(d, "arr")))
        sum += json::asI32(e).value_or(100);
    EXPECT_EQ(sum, 6);
    // The fallback also covers a field that is present but unusable: here -1 does not fit an
    // unsigned value.
    EXPECT_EQ(json::u32Or(d, "minus", 9), 9u);
    EXPECT_EQ(json::i32Or(d, "absent", -3), -3);
    EXPECT_EQ(json::textOr(d, "one", "x"), "x");
    EXPECT_EQ(json::boolOr(d, "absent", true), true);
}

TEST(JsonReaders, NullAndNonObjectParentsHaveNoFields) {
    json::Ptr arr = json::parse("[1]");
    // The array does hold an element, but it has no named fields, so it must answer like a null
    // parent.
    for (const cJSON* parent :
         {static_cast<const cJSON*>(nullptr), static_cast<const cJSON*>(arr.get())}) {
        EXPECT_EQ(json::get(parent, "a"), nullptr);
        EXPECT_EQ(json::u32(parent, "a"), std::nullopt);
        EXPECT_EQ(json::textOr(parent, "a"), "");
    }
    EXPECT_EQ(json::get(nullptr, nullptr), nullptr);
    EXPECT_EQ(json::size(nullptr), 0);
    EXPECT_EQ(json::asU32(nullptr), std::nullopt);
}

TEST(JsonParse, RefusesWhatIsNotOneValue) {
    struct Case {
        const char* text;
        bool ok;
    };
    // White space around the value is accepted, but a second value or stray text after it is not.
    const Case cases[] = {{"{}", true},   {" {\"a\":1}\n", true}, {"[1,2]", true}, {"3", true},
                          {"", false},    {"{", false},           {"{} x", false}, {"{}{}", false},
                          {"nul", false}, {"{\"a\":}", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(static_cast<bool>(json::parse(c.text)), c.ok);
    }
    // A text cut out of a larger buffer is read only up to its length.
    std::string buffer = "{\"a\":1}garbage";
    // The first 7 characters are exactly {"a":1}. There is no terminator after them, so the parser
    // has to respect the view's length.
    EXPECT_TRUE(json::parse(std::string_view(buffer).substr(0, 7)));
}

TEST(JsonBuild, BuildersRoundTripThroughTheReaders) {
    json::Ptr doc = json::newObject();
    cJSON* d = doc.get();
    // The largest uint32 value, which would not survive a signed 32-bit parameter.
    json::addInt(d, "rid", 4294967295LL);
    json::addInt(d, "neg", -7);
    json::addNumber(d, "f", 0.25);
    json::addBool(d, "b", true);
    json::addText(d, "t", "a \"quoted\" line\n");
    json::addNull(d, "n");
    json::Ptr list = json::newArray();
    json::pushInt(list.get(), 1);
    json::pushText(list.get(), "two");
    json::pushNumber(list.get(), 3.5);
    json::pushItem(list.get(), json::newObject());
    // The move gives the array to the document, so list must not be used after this line.
    json::addItem(d, "list", std::move(list));
    // setItem replaces a member that exists, so neg goes from -7 to 8, and adds one that does not,
    // as with fresh below.
    json::setItem(d, "neg", json::parse("8"));
    json::setItem(d, "fresh", json::parse("\"new\""));
    json::addInt(d, "gone", 1);
    json::remove(d, "gone");

    json::Ptr back = json::parse(json::print(d));
    ASSERT_TRUE(back);
    EXPECT_EQ(json::u32(back.get(), "rid"), 4294967295u);
    EXPECT_EQ(json::i32(back.get(), "neg"), 8);
    EXPECT_EQ(json::number(back.get(), "f"), 0.25);
    EXPECT_EQ(json::boolean(back.get(), "b"), true);
    EXPECT_EQ(json::text(back.get(), "t"), "a \"quoted\" line\n");
    EXPECT_TRUE(json::has(back.get(), "n"));
    EXPECT_EQ(json::text(back.get(), "fresh"), "new");
    EXPECT_FALSE(json::has(back.get(), "gone"));
    EXPECT_EQ(json::size(json::array(back.get(), "list")), 4);
    // Printing the parsed copy must give the same text, so member order and number formatting
    // survive the round trip.
    EXPECT_EQ(json::print(back.get()), json::print(d));
    EXPECT_NE(json::printPretty(d).find('\n'), std::string::npos);
    // The clone is a temporary that lives until the end of the full expression, which keeps the
    // raw pointer valid while print() runs.
    EXPECT_EQ(json::print(json::clone(d).get()), json::print(d));
}

TEST(JsonBuild, NullTargetsAndItemsAddNothing) {
    EXPECT_EQ(json::addInt(nullptr, "a", 1), nullptr);
    EXPECT_EQ(json::pushInt(nullptr, 1), nullptr);
    json::Ptr doc = json::newObject();
    // A null item leaves the object untouched, which the empty "{}" printed below confirms.
    EXPECT_EQ(json::addItem(doc.get(), "a", nullptr), nullptr);
    EXPECT_EQ(json::setItem(doc.get(), "a", nullptr), nullptr);
    EXPECT_EQ(json::print(doc.get()), "{}");
    EXPECT_EQ(json::print(nullptr), "");
    EXPECT_FALSE(json::clone(nullptr));
}

}  // namespace
