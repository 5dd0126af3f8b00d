/*
 * Checks matching of a wildcard mask against a text, matching of two masks against each other, and
 * the building of address masks from partial or full addresses. Tables of fixed cases pin the
 * rules one by one, while seeded random masks are compared with slow reference matchers:
 * naive_match serves the single-mask test directly, and brute_overlap calls it to judge pairs. The
 * address functions rewrite their buffer in place, so each call starts from a freshly copied
 * address unless a test shows that refused calls leave it alone.
 */
#include "core/match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/text.h"
#include "irc/services.h"

namespace {

// The expected value is compared exactly with the returned int, so a match must give 1 and not
// just any non-zero value.
struct WildCase {
    const char *mask, *text;
    int case_sensitive, expected;
};

TEST(TextMatchWild, Table)
{
    // An '&' stands for one non-empty word only when blanks or the ends of the mask bound it. "&
    // world" fails on " hello world" because the text starts with a blank, which leaves the word
    // empty, and "hi &" fails on "hi " for the same reason. In "a&b" or "&*" it touches another
    // character and must be found literally.
    const WildCase cases[] = {
        {"*!*@*.q.r", "nick!user@p.q.r", 0, 1},
        {"*!*@*.q.r", "nick!user@P.Q.r", 0, 1},
        {"*!*@*.q.r", "nick!user@P.Q.r", 1, 0},
        {"*!*@*.q.r", "nick!user@p.q.r.s", 0, 0},
        {"?", "", 0, 0},
        {"*", "", 0, 1},
        {"**", "", 0, 1},
        {"", "", 0, 1},
        {"", "a", 0, 0},
        {"a*", "a", 0, 1},
        {"*a", "", 0, 0},
        {"a?c", "abc", 0, 1},
        {"a?c", "ac", 0, 0},
        {"*b*", "abc", 0, 1},
        {"*x*", "abc", 0, 0},
        {"a*b*c", "aXbYbZc", 0, 1},
        {"a*b*c", "aXbYbZ", 0, 0},
        {"ABC", "abc", 0, 1},
        {"ABC", "abc", 1, 0},
        // The word wildcard.
        {"& world", "hello world", 0, 1},
        {"& world", " hello world", 0, 0},
        {"hi &", "hi there", 0, 1},
        {"hi &", "hi there you", 0, 0},
        {"hi &", "hi ", 0, 0},
        {"&", "word", 0, 1},
        {"& *", "word", 0, 1},
        {"& *", "word and more", 0, 1},
        {"& *", " word", 0, 0},
        {"& ", "word", 0, 0},
        {"& &", "two words", 0, 1},
        {"& &", "two", 0, 0},
        // '&' inside a word is a plain character.
        {"a&b", "a&b", 0, 1},
        {"a&b", "axb", 0, 0},
        {"&x", "&x", 0, 1},
        {"&*", "&abc", 0, 1},
        {"&*", "word", 0, 0},
        // After a '*' the word wildcard and '?' are not characters to look for.
        {"*& end", "the last end", 0, 1},
        {"*&x", "a&x", 0, 1},
        {"*?x", "abx", 0, 1},
        {"*X", "abx", 0, 1},
        {"*X", "abx", 1, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text_match_wild(c.mask, c.text, c.case_sensitive, 1), c.expected)
            << "mask '" << c.mask << "' text '" << c.text << "' cs " << c.case_sensitive;
}

// A null mask or text counts as no match, unlike two empty strings, which do match.
TEST(TextMatchWild, NullArgumentsDoNotMatch)
{
    EXPECT_EQ(text_match_wild(nullptr, "a", 0, 1), 0);
    EXPECT_EQ(text_match_wild("a", nullptr, 0, 1), 0);
}

// Plain full backtracking, the reference for masks without '&'.
int naive_match(const char *m, const char *t, int cs)
{
    // This test must come before the one for an ended text, or an empty mask would fail against an
    // empty text.
    if (!*m)
        return !*t;
    // A star either stands for nothing, so the mask moves on, or takes one character and stays for
    // more. It is handled before the end of the text is refused, so that "a*" still matches "a".
    // The check of *t keeps the second branch from stepping past the terminator.
    if (*m == '*')
        return naive_match(m + 1, t, cs) || (*t && naive_match(m, t + 1, cs));
    if (!*t)
        return 0;
    char a = *m, b = *t;
    // Both sides are folded, and only the ASCII letters: 'B' is 66 and becomes 98, which is 'b'.
    if (!cs) {
        a = (a >= 'A' && a <= 'Z') ? a + 32 : a;
        b = (b >= 'A' && b <= 'Z') ? b + 32 : b;
    }
    // The end of the text is already ruled out here, so '?' takes exactly one real character.
    return (*m == '?' || a == b) && naive_match(m + 1, t + 1, cs);
}

TEST(TextMatchWild, AgreesWithFullBacktracking)
{
    // A fixed seed gives the same masks and texts on every run, so a mismatch can be reproduced.
    std::mt19937 rng(12345);
    // No '&' may be added here, since naive_match would treat it as a plain character. The star
    // appears twice among the seven characters and is therefore drawn about twice as often as the
    // others.
    const char mask_chars[] = "abAB*?*";
    const char text_chars[] = "abAB";
    int checked = 0, matched = 0;
    for (int i = 0; i < 60000; i++) {
        std::string mask, text;
        // Masks have 0 to 8 characters and texts 0 to 10, which includes the empty ones and keeps
        // the exponential reference affordable.
        int ml = rng() % 9, tl = rng() % 11;
        for (int k = 0; k < ml; k++)
            mask += mask_chars[rng() % (sizeof mask_chars - 1)];
        for (int k = 0; k < tl; k++)
            text += text_chars[rng() % (sizeof text_chars - 1)];
        int cs = rng() % 2;
        int expected = naive_match(mask.c_str(), text.c_str(), cs);
        ASSERT_EQ(text_match_wild(mask.c_str(), text.c_str(), cs, 1), expected)
            << "mask '" << mask << "' text '" << text << "' cs " << cs;
        checked++;
        matched += expected;
    }
    // The random cases must exercise both answers.
    EXPECT_GT(matched, checked / 20);
    // With 60000 cases the two bounds require more than 3000 and fewer than 57000 matches.
    EXPECT_LT(matched, checked - checked / 20);
}

TEST(TextMatchWild, ManyStarsStayFast)
{
    // Full backtracking would take exponential time here; the depth bound keeps it linear.
    std::string mask = "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b";
    std::string text(4000, 'a');
    // The text holds no 'b', so every way of placing the stars fails at the last letter of the
    // mask.
    EXPECT_EQ(text_match_wild(mask.c_str(), text.c_str(), 0, 1), 0);
    // One final 'b' turns the same mask into a match, so the bound on the search must not give up
    // on a long text that does fit.
    text += "b";
    EXPECT_EQ(text_match_wild(mask.c_str(), text.c_str(), 0, 1), 1);
}

struct PairCase {
    const char *a, *b;
    int case_sensitive, expected;
};

TEST(TextMatchWildPair, Table)
{
    // Two masks match when at least one text fits both: "a?c" and "?b?" share "abc". An empty mask
    // fits only the empty text, so it meets "*" but not "?".
    const PairCase cases[] = {
        {"*!*@*.r", "nick!*@q.r", 0, 1},
        {"a*", "b*", 0, 0},
        {"*", "anything", 0, 1},
        {"abc", "ABC", 0, 1},
        {"abc", "ABC", 1, 0},
        {"a?c", "?b?", 0, 1},
        {"abc", "abd", 0, 0},
        {"abc", "ab", 0, 0},
        {"x*", "*y", 0, 1},   // "xy" matches both
        {"*x", "*y", 0, 0},   // must end in both x and y
        // A trailing '*' in either mask covers the other's remainder.
        {"abc", "abc*", 0, 1},
        {"abc*", "abc", 0, 1},
        {"ab", "a*", 0, 1},
        {"a*", "ab", 0, 1},
        {"", "", 0, 1},
        {"", "*", 0, 1},
        {"", "?", 0, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(text_match_wild_pair(c.a, c.b, c.case_sensitive), c.expected)
            << "'" << c.a << "' / '" << c.b << "' cs " << c.case_sensitive;
        // The relation is symmetric, so each row is also checked with its masks exchanged.
        EXPECT_EQ(text_match_wild_pair(c.b, c.a, c.case_sensitive), c.expected)
            << "swapped '" << c.b << "' / '" << c.a << "'";
    }
}

// Brute force: is there a text over {a, b, c} no longer than both masks together that
// matches both? ('c' stands for any letter neither mask names.)
int brute_overlap(const std::string &a, const std::string &b)
{
    // This length is enough: a character taken by a star in both masks can be dropped, so a
    // shortest common text needs no more characters than the masks have outside their stars.
    size_t max_len = a.size() + b.size();
    std::string text;
    for (size_t len = 0; len <= max_len; len++) {
        size_t combos = 1;
        for (size_t k = 0; k < len; k++)
            combos *= 3;
        // Each n is read as a number in base 3, lowest digit first, so every text of this length
        // comes up once. For len 2 there are 9 texts, and n = 5 gives digits 2 and 1, the text
        // "cb". Length 0 has one combination, the empty text.
        for (size_t n = 0; n < combos; n++) {
            text.clear();
            size_t v = n;
            for (size_t k = 0; k < len; k++, v /= 3)
                text += "abc"[v % 3];
            if (naive_match(a.c_str(), text.c_str(), 1) && naive_match(b.c_str(), text.c_str(), 1))
                return 1;
        }
    }
    return 0;
}

TEST(TextMatchWildPair, AgreesWithBruteForce)
{
    std::mt19937 rng(777);
    const char chars[] = "ab*?";
    int overlaps = 0;
    for (int i = 0; i < 1500; i++) {
        std::string a, b;
        // Masks stop at 4 characters because the cost triples with each one added: two full masks
        // mean texts of up to 8 characters, 9841 in all.
        int la = rng() % 5, lb = rng() % 5;
        for (int k = 0; k < la; k++)
            a += chars[rng() % 4];
        for (int k = 0; k < lb; k++)
            b += chars[rng() % 4];
        int expected = brute_overlap(a, b);
        ASSERT_EQ(text_match_wild_pair(a.c_str(), b.c_str(), 1), expected) << "'" << a << "' / '" << b << "'";
        overlaps += expected;
    }
    // Of the 1500 pairs, both overlapping and separate ones must occur often enough for the
    // comparison to mean something.
    EXPECT_GT(overlaps, 100);
    EXPECT_LT(overlaps, 1400);
}

TEST(TextMatchWildPair, ManyStarsStayFast)
{
    std::string a, b;
    for (int i = 0; i < 200; i++) {
        a += "*x";
        b += "*y";
    }
    // A text for the first mask ends in 'x' and one for the second in 'y', so none fits both. A
    // trailing star on each lifts that demand, and the 200 letters of each kind can then follow
    // one another in one text.
    EXPECT_EQ(text_match_wild_pair(a.c_str(), b.c_str(), 0), 0);
    EXPECT_EQ(text_match_wild_pair((a + "*").c_str(), (b + "*").c_str(), 0), 1);
}

TEST(MaskCompleteAddress, Table)
{
    // A word without '!' or '@' is taken as a host if it holds a dot and as a nick otherwise.
    // Missing or empty parts become '*', but an empty string stays empty.
    const struct { const char *in, *out; } cases[] = {
        {"nick", "nick!*@*"},
        {"q.r", "*!*@q.r"},
        {"!@", "*!*@*"},
        {"nick!user@host", "nick!user@host"},
        {"nick!@host", "nick!*@host"},
        {"!user@", "*!user@*"},
        {"nick!user", "nick!user@*"},
        {"nick!", "nick!*@*"},
        {"user@host", "*!user@host"},
        {"@host", "*!*@host"},
        {"", ""},
    };
    for (const auto &c : cases) {
        char buf[BUF_PATH];
        buf_copy(buf, c.in);
        mask_complete_address(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

TEST(MaskCompleteAddress, LongWordIsCutToThePathCapacity)
{
    char buf[BUF_PATH];
    std::string word(1024, 'n');
    buf_copy(buf, word.c_str());
    mask_complete_address(buf);
    // The result has exactly BUF_PATH_CAP characters, and the word is still intact at its start.
    EXPECT_EQ(strlen(buf), (size_t)BUF_PATH_CAP);
    EXPECT_EQ(std::string(buf, 5), "nnnnn");
}

struct MaskCase {
    const char *address;
    int type;
    const char *expected;
};

TEST(MaskFromAddress, AllTypes)
{
    const char *addr = "nick!~user@a.b.c.d";
    // The index is the type. Types 0 to 4 replace the nick with '*', and 5 to 9 keep it while
    // going through the same five forms of user and host: type 3 gives "*!*user@*.b.c.d" and type
    // 8 "nick!*user@*.b.c.d". Types 10 to 19 repeat this order.
    const char *expected[20] = {
        "*!~user@a.b.c.d",     "*!*user@a.b.c.d",     "*!*@a.b.c.d",       "*!*user@*.b.c.d",
        "*!*@*.b.c.d",         "nick!~user@a.b.c.d",  "nick!*user@a.b.c.d", "nick!*@a.b.c.d",
        "nick!*user@*.b.c.d",  "nick!*@*.b.c.d",
        // Types 10-19: no digits to hide, and no "*." generalisation of the host.
        "*!~user@a.b.c.d",     "*!*user@a.b.c.d",     "*!*@a.b.c.d",       "*!*user@a.b.c.d",
        "*!*@a.b.c.d",         "nick!~user@a.b.c.d",  "nick!*user@a.b.c.d", "nick!*@a.b.c.d",
        "nick!*user@a.b.c.d",  "nick!*@a.b.c.d",
    };
    for (int type = 0; type < 20; type++) {
        char buf[BUF_NAME];
        buf_copy(buf, addr);
        EXPECT_EQ(mask_from_address(buf, type, nullptr), 1) << type;
        EXPECT_STREQ(buf, expected[type]) << "type " << type;
    }
}

TEST(MaskFromAddress, HostsAndUsers)
{
    const MaskCase cases[] = {
        // Numeric hosts keep all but their last part.
        {"n!u@10.1.2.3", 4, "*!*@10.1.2.*"},
        {"n!u@10.1.2.3", 2, "*!*@10.1.2.3"},
        {"n!u@10.1.2.3", 14, "*!*@10.1.2.*"},
        {"n!u@10.1.2.3", 12, "*!*@10.1.2.3"},  // numeric: digits stay
        {"n!u@1234", 4, "*!*@1234"},
        // Digits hidden except in the last two labels.
        {"n!u@h12-3.p9.q.r", 14, "*!*@h?\?-?.p?.q.r"},
        {"n!u@h12-3.p9.q.r", 12, "*!*@h?\?-?.p?.q.r"},
        {"n!u@h12-3.p9.q.r", 15, "n!u@h?\?-?.p?.q.r"},
        {"n!u@a1.b2", 14, "*!*@a1.b2"},
        {"n!u@a1.b2.c3", 14, "*!*@a?.b2.c3"},
        // A host name with fewer than two dots is kept whole.
        {"n!u@q.r", 4, "*!*@q.r"},
        {"n!u@localhost", 4, "*!*@localhost"},
        // The label holding the first '=' becomes '*'.
        {"n!u@a.b=c.d.e", 4, "*!*@*.*.d.e"},
        {"n!u@a.b=c.d.e", 8, "n!*u@*.*.d.e"},
        {"n!u@a.b=c.d.e", 1, "*!*u@a.b=c.d.e"},
        {"n!u@x=1.d.e", 3, "*!*u@*.d.e"},
        {"n!u@x=1.d.e", 2, "*!*@x=1.d.e"},
        // Users: 12 characters keep 10, and 9 in the short forms.
        {"n!abcdefghijkl@h", 0, "*!cdefghijkl@h"},
        {"n!abcdefghijkl@h", 1, "*!*defghijkl@h"},
        {"n!~abcdefghijk@h", 1, "*!*cdefghijk@h"},
        {"n!~@h", 1, "*!*~@h"},       // a one-character user keeps its sign
        {"n!*@h", 1, "*!*@h"},        // a user of "*" is empty in the short forms
        {"n!*@h", 0, "*!*@h"},
        {"n!^u@h", 6, "n!*u@h"},
        {"n!^u@h", 7, "n!*@h"},
        {"n!^u@h", 5, "n!^u@h"},
        // Each part is cut at its first blank; the nick may be empty.
        {"nick x!user y@host z", 5, "nick!user@host"},
        {"!u@h", 5, "!u@h"},
    };
    for (const auto &c : cases) {
        char buf[BUF_NAME];
        buf_copy(buf, c.address);
        EXPECT_EQ(mask_from_address(buf, c.type, nullptr), 1) << c.address << " type " << c.type;
        EXPECT_STREQ(buf, c.expected) << c.address << " type " << c.type;
    }
}

TEST(MaskFromAddress, IrcxHostsHideTheirXxxLabel)
{
    ServerConnection *conn = new ServerConnection();
    const char *addr = "n!u@ab12XXX34.q.r.s";
    char buf[BUF_NAME];
    buf_copy(buf, addr);
    ASSERT_EQ(mask_from_address(buf, 4, conn), 1);
    EXPECT_STREQ(buf, "*!*@*.q.r.s");  // not IRCX: the ordinary generalisation
    // From here on the connection counts as IRCX. The buffer is filled again before each call
    // because the previous one left a mask in it.
    conn->server_type_bits = 32;
    buf_copy(buf, addr);
    ASSERT_EQ(mask_from_address(buf, 4, conn), 1);
    EXPECT_STREQ(buf, "*!*@*.q.r.s");
    buf_copy(buf, "n!u@ab12XXX34.r.s");
    ASSERT_EQ(mask_from_address(buf, 9, conn), 1);
    EXPECT_STREQ(buf, "n!*@*.r.s");
    buf_copy(buf, "n!u@ab12XXX34.r.s");
    ASSERT_EQ(mask_from_address(buf, 2, conn), 1);  // type 2 keeps the host
    EXPECT_STREQ(buf, "*!*@ab12XXX34.r.s");
    delete conn;
}

TEST(MaskFromAddress, BadAddressesAreRefusedAndLeftAlone)
{
    // An address needs '!' before '@' and a non-empty user and host. Cutting at the first blank
    // empties the user in "nick! x@host" and the host in "n!u@ h", so both are refused, whereas an
    // empty nick is accepted.
    const char *bad[] = {"nick", "nick!user", "user@host", "nick@user!host", "nick!@host", "nick!user@",
                         "nick! x@host", "n!u@ h", ""};
    for (const char *b : bad) {
        char buf[BUF_NAME];
        buf_copy(buf, b);
        EXPECT_EQ(mask_from_address(buf, 3, nullptr), 0) << b;
        EXPECT_STREQ(buf, b);
    }
    char buf[BUF_NAME];
    buf_copy(buf, "n!u@h");
    // The values 20 and -1 lie just outside the valid types 0 to 19. Both calls share one buffer,
    // and the comparison afterwards shows that neither changed it.
    EXPECT_EQ(mask_from_address(buf, 20, nullptr), 0);
    EXPECT_EQ(mask_from_address(buf, -1, nullptr), 0);
    EXPECT_STREQ(buf, "n!u@h");
    EXPECT_EQ(mask_from_address(nullptr, 1, nullptr), 0);
}

}  // namespace
