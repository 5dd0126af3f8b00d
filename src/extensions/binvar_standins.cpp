// Stand-in of binary-variable creation until binary variables are written.
#include "core/standin.h"
#include "extensions/binvar.h"

TextLine *binvar_create(const char *name, int capacity, int key)
{
    standin_called("binvar_create");
    return nullptr;
}
