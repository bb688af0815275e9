// Form1's embedded window description as a typed view of its bytes.
#include "velmora/menu/form1_block.hpp"

extern "C" const std::uint8_t velmora_form1_block_begin[];
extern "C" const std::uint8_t velmora_form1_block_end[];

namespace velmora::menu {

std::span<const std::uint8_t> form1_block() {
    return {velmora_form1_block_begin, velmora_form1_block_end};
}

}  // namespace velmora::menu
