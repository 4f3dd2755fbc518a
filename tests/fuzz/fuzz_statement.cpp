// Fuzz target: the input is a statement, its bound values and perhaps a
// hostile table (see decodeStatement); it is parsed and run against small
// fixed tables and the hostile one.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 8192)
        return 0;
    sklad::fuzz::restoreFixedTables();
    sklad::fuzz::runStatement(sklad::fuzz::decodeStatement(data, size));
    return 0;
}
