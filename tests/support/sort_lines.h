// Text-line lists for the sort tests: built from texts (and tags), freed at the end of the
// test, read back as their texts in order.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/sort.h"
#include "core/textline.h"

struct SortLines {
    TextLine *head = nullptr;
    explicit SortLines(std::initializer_list<const char *> texts, std::initializer_list<intptr_t> tags = {})
    {
        auto tag = tags.begin();
        for (const char *t : texts)
            head = list_append(head, t, tag != tags.end() ? *tag++ : 0);
    }
    ~SortLines() { list_free(&head); }
    void sort(int type, void *context = nullptr) { head = list_sort_lines(head, type, context); }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> v;
        for (TextLine *n = head; n; n = n->next)
            v.push_back(n->text);
        return v;
    }
};
