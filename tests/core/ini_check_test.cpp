// Where a directly read section ends, line by line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ini.h"
#include "core/textline.h"
#include "ini_temp.h"

TEST(ReadSectionCheck, SectionEndsAtTheFirstLineWithABracketAndNoEquals)
{
    struct Case {
        const char *after;  // the line after n0=a
        std::vector<std::string> want;
    } cases[] = {
        {"[next]", {"a"}},
        {"junk [x", {"a"}},
        {"  ]only[", {"a"}},
        {"n1=[x]", {"a", "[x]", "b"}},   // a bracket in a value is a value
        {"[k]=v", {"a", "v", "b"}},     // '=' keeps the line in the section
        {"; a comment", {"a", "b"}},    // neither: skipped
        {"n1=", {"a", "b"}},            // nothing after '=': skipped
        {"", {"a", "b"}},
    };
    for (const Case &c : cases) {
        IniTemp t{"inichk"};
        t.write("c.ini", std::string("[other]\r\nn0=x\r\n[IGNORE]\r\nn0=a\r\n") + c.after + "\r\nn2=b\r\n");
        TextLine *list = ini_file_read_section(t.path("c.ini").c_str(), "[ignore]", 0, 0);
        std::vector<std::string> got;
        for (TextLine *n = list; n; n = n->next)
            got.push_back(n->text);
        list_free(&list);
        EXPECT_EQ(got, c.want) << "line: " << c.after;
    }
}
