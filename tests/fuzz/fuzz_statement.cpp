// Fuzz target: the input is a statement and its bound values (see
// decodeStatement); it is parsed and run against small fixed tables.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    sklad::fuzz::restoreFixedTables();
    sklad::fuzz::runStatement(sklad::fuzz::decodeStatement(data, size));
    return 0;
}
