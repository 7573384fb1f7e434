/*
 * Pins the exact text of the contact mail link and of the two escaping functions, which differ in
 * how they write a space.
 */
#include <gtest/gtest.h>

#include "shell/ContactMail.h"

namespace {

TEST(ContactMail, IsBuiltFromAddressSubjectAndBodyEscapedAsFormData) {
    // Version and platform land in the body after two escaped line feeds, leaving room above them
    // for the user's text.
    EXPECT_EQ(ContactMailAddress("contact@moonfold.example", "1.0.3", "Android"),
              "mailto:contact@moonfold.example"
              "?subject=Moonfold%E3%81%8A%E5%95%8F%E3%81%84%E5%90%88%E3%82%8F%E3%81%9B"
              "&body=%0A%0Aversion_1.0.3%0APlatform_Android");
}

TEST(ContactMail, FormEscapingTurnsSpacesIntoPlusAndEscapesReservedBytes) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    // A space becomes "+", so a real "+" must become %2B to stay distinct. Bytes beyond ASCII are
    // escaped one by one: three bytes give three escapes.
    for (const Case& c : {Case{"", ""}, Case{"aZ09-._*", "aZ09-._*"}, Case{"a b", "a+b"},
                          Case{"a+b&c=d/e?f#g~h", "a%2Bb%26c%3Dd%2Fe%3Ff%23g%7Eh"}, Case{"\r\n", "%0D%0A"},
                          Case{"Mac OS X", "Mac+OS+X"}, Case{"\xE2\x80\xA6", "%E2%80%A6"}}) {
        EXPECT_EQ(FormEscape(c.text), c.escaped) << c.text;
    }
}

TEST(ContactMail, MailEscapingWritesSpacesAsPercentTwenty) {
    // Mail programs take "+" in a mailto subject literally.
    struct Case {
        const char* text;
        const char* escaped;
    };
    // "a+b c" shows both rules at once: the plus is still escaped, and the space becomes %20.
    for (const Case& c : {Case{"Moonfold enquiry", "Moonfold%20enquiry"}, Case{"a+b c", "a%2Bb%20c"},
                          Case{"\n\nversion_1.0", "%0A%0Aversion_1.0"}}) {
        EXPECT_EQ(MailEscape(c.text), c.escaped) << c.text;
    }
}

}  // namespace
