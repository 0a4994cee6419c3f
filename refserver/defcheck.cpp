// Build-time check of a definitions file: prints "FILE:LINE: message" for every line that
// cannot be used and fails, so a wrong definition stops the build instead of a user's scan.
//   defcheck FILE

#include "refserver/definitions.h"

#include <cstdio>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: defcheck FILE\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file)
    {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    std::ostringstream content;
    content << file.rdbuf();

    refdefs::Definitions definitions;
    std::vector<refdefs::DefinitionError> errors;
    if (refdefs::ParseDefinitions(content.str(), refdefs::VersionLine::Required, definitions, errors))
        return 0;
    for (const refdefs::DefinitionError& error : errors)
        std::fprintf(stderr, "%s:%d: %s\n", argv[1], error.line, error.message.c_str());
    return 1;
}
