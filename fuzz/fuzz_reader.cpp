// Any input: refused with a ReadError, or read; and what is read writes back to the
// very same bytes (the layout leaves no byte to choice).
#include <cstdint>
#include <vector>

#include "velmora/description/codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velmora::desc::Description d;
    try {
        d = velmora::desc::read({data, size});
    } catch (const velmora::desc::ReadError&) {
        return 0;
    }
    std::vector<std::uint8_t> again = velmora::desc::write(d);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
    return 0;
}
