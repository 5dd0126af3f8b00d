// A program the end-to-end tests start: writes its arguments (one line, joined with blanks),
// its working folder (second line) and how many arguments it got (third) to marker.out
// beside itself.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    char exe[MAX_PATH * 4] = {};
    GetModuleFileNameA(nullptr, exe, sizeof exe - 1);
    std::string out = exe;
    out = out.substr(0, out.find_last_of('\\') + 1) + "marker.out";
    std::string args;
    for (int i = 1; i < argc; i++)
        args += (i > 1 ? " " : "") + std::string(argv[i]);
    char cwd[MAX_PATH * 4] = {};
    GetCurrentDirectoryA(sizeof cwd - 1, cwd);
    FILE *f = fopen(out.c_str(), "w");
    if (!f)
        return 1;
    fprintf(f, "%s\n%s\n%d\n", args.c_str(), cwd, argc - 1);
    fclose(f);
    return 0;
}
