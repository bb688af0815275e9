// Form1's window description, built from form1.toml and embedded in the program.
#pragma once

#include <cstdint>
#include <span>

namespace velmora::menu {

std::span<const std::uint8_t> form1_block();

}  // namespace velmora::menu
