// The comparisons that /if, /elseif and /while test.
#pragma once

#include "core/textline.h"

struct ServerConnection;

// 1 when the word is a comparison operator, optionally negated with "!".
int cond_is_operator(const char *word);
// 0 less, 1 equal, 2 greater, -1 not comparable; mode 0 ignores case, 1 keeps it, 2 tests
// whether right is a multiple of left (1 yes, 0 no).
int cond_compare_values(const char *left, const char *right, int mode, int left_empty, int right_empty);
// Tests evaluated tokens: left operand, the operator token (null: none, the tokens are one
// operand: the caller finds the operator before evaluation, so no value poses as one) and
// the right operand. 1 true, 0 false, -1 an operator without its operand, -2 unknown
// operator, -3 an operand too long. The joined operands go to left and right.
int cond_evaluate(TextLine *tokens, TextLine *op_token, ServerConnection *conn, char *left, char *right,
                  int *has_right);
// The same test of one operator between two evaluated operands (empty: a null value), the
// right one present: 1 true, 0 false, -2 unknown operator.
int cond_evaluate_words(const char *left, const char *op, const char *right, ServerConnection *conn);
// The operator of a word once looked up (-1 none) and *negated its "!", for a comparison
// tested again and again; cond_evaluate_operator then tests it as cond_evaluate_words does,
// or with index -1 tests left alone as a condition without an operator.
int cond_operator_index(const char *word, int *negated);
// right_number: the right operand's number when it was read beforehand (a literal read once).
struct CondNumber {
    int is = 0;  // the text is a number
    double value = 0;
};
CondNumber cond_read_number(const char *text);
// An operator tested between two operands that both read as numbers, as cond_evaluate_operator
// tests their texts: 1 with the truth in *v, 0 when the operator reads more than the numbers.
int cond_evaluate_numbers(int index, int negated, double left, double right, int *v);
int cond_evaluate_operator(int index, int negated, const char *left, const char *right, ServerConnection *conn,
                           const CondNumber *right_number = nullptr);
